/*
 * Checks that the sampler's fast path for axis-aligned draws gives exactly the general path's
 * pixels, and that bilinear sampling mixes premultiplied colours. The comparison draws one random
 * image onto two fresh targets for every transform, clip, draw and compositing mode, with the fast
 * path off and then on, and compares every pixel. It runs with 8 and then 4 lanes. A hand-built
 * SourceMapping then checks SampleBilinear at known points, and checks that AxisAlignedSampler's
 * row matches it pixel by pixel.
 */
#include "platform/gfx/ImageSampler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/gfx/Graphics.h"

namespace kelm::gfx {
namespace {

// A quarter of the pixels are fully transparent, a quarter opaque and half of random alpha. The
// colour bits are random whatever the alpha, so transparent pixels can still carry colour. The
// seed makes each run draw the same image.
std::unique_ptr<Bitmap> RandomImage(int width, int height, unsigned seed) {
    auto image = Bitmap::Create(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t alphaPick = random() % 4;
            const std::uint32_t alpha = alphaPick == 0 ? 0 : alphaPick == 1 ? 255 : random() & 0xFF;
            image->Row(y)[x] = (alpha << 24) | (random() & 0xFFFFFF);
        }
    }
    return image;
}

// A target with opaque, transparent and partly transparent areas.
std::unique_ptr<Bitmap> Target(int width, int height) {
    auto target = Bitmap::Create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            target->Row(y)[x] = y < height / 3 ? 0xFF204060u : y < 2 * height / 3 ? 0x00FFFFFFu : 0x80A0B0C0u + x;
    return target;
}

// Each is applied to the Graphics as TranslateTransform(moveX, moveY) followed by
// ScaleTransform(scaleX, scaleY).
struct Transform {
    const char* name;
    float scaleX, scaleY, moveX, moveY;
};

// dest is in target coordinates and the source rectangle is in image pixels. It may reach past the
// image's 30 x 20, as in "reaching outside", or differ in size from dest.
struct Draw {
    const char* name;
    RectF dest;
    float srcX, srcY, srcWidth, srcHeight;
};

void ExpectFastPathGivesTheGeneralPathsPixels(const char* form) {
    const Transform transforms[] = {
        {"zoom 2", 2, 2, 0, 0},          {"zoom 2 moved", 2, 2, -13, 7},  {"zoom 2 quarter", 2, 2, 0.25f, -0.75f},
        {"zoom 1.5", 1.5f, 1.5f, 3.3f, 1.1f}, {"zoom 3", 3, 3, -7.3f, 2.6f}, {"zoom 0.5", 0.5f, 0.5f, 1, 2},
        {"zoom 0.3", 0.3f, 0.3f, 0.4f, 0.9f}, {"half-pixel move", 1, 1, 0.5f, 0.5f}, {"2 by 3", 2, 3, 1, 1},
        {"zoom 7.9", 7.9f, 7.9f, -100, -50},  {"mirrored", -2, 2, 90, 0},
        // Far down: only the taps of each device column are read.
        {"zoom 0.1", 0.1f, 0.1f, 0.3f, 0.2f}, {"zoom 0.07 mirrored", -0.07f, 0.07f, 20, 1},
        {"0.05 by 1", 0.05f, 1, 2, 3},
    };
    const Rect clips[] = {{0, 0, 96, 80}, {10, 12, 64, 50}, {40, 30, 1, 1}, {-5, 70, 30, 30}, {0, 0, 7, 80}};
    const Draw draws[] = {
        {"whole", {2, 3, 30, 20}, 0, 0, 30, 20},
        {"part", {1.5f, 2.25f, 17.5f, 11}, 4.5f, 3.25f, 17.5f, 11},
        {"reaching outside", {-3, -2, 40, 30}, -3, -2, 40, 30},
        {"stretched", {0, 0, 41, 9}, 2, 2, 10, 15},
        {"one column", {5, 5, 4, 10}, 12, 3, 1, 10},
        {"squeezed", {1, 1, 3.5f, 2.5f}, 0, 0, 30, 20},
    };
    auto image = RandomImage(30, 20, 5);
    for (const Transform& t : transforms) {
        for (const Rect& clip : clips) {
            for (const Draw& d : draws) {
                for (const CompositingMode mode : {CompositingMode::SourceOver, CompositingMode::SourceCopy}) {
                    // results[0] is drawn by the general path and results[1] by the fast path.
                    // Each starts from its own new Target, so only the path differs.
                    std::unique_ptr<Bitmap> results[2];
                    for (int fast = 0; fast < 2; ++fast) {
                        results[fast] = Target(96, 80);
                        auto graphics = Graphics::FromImage(results[fast].get());
                        graphics->SetImageFastPath(fast == 1);
                        graphics->SetCompositingMode(mode);
                        graphics->SetClip(clip);
                        graphics->TranslateTransform(t.moveX, t.moveY);
                        graphics->ScaleTransform(t.scaleX, t.scaleY);
                        ASSERT_EQ(graphics->DrawImage(*image, d.dest, d.srcX, d.srcY, d.srcWidth, d.srcHeight), Status::Ok);
                    }
                    for (int y = 0; y < 80; ++y) {
                        for (int x = 0; x < 96; ++x) {
                            ASSERT_EQ(results[1]->Row(y)[x], results[0]->Row(y)[x])
                                << form << ", " << t.name << ", clip " << clip.X << "," << clip.Y << " " << clip.Width << "x" << clip.Height
                                << ", " << d.name << (mode == CompositingMode::SourceCopy ? ", copy" : ", over") << " at "
                                << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

TEST(ImageSampler, FastPathGivesTheGeneralPathsPixels) {
    for (int lanes : {8, 4}) {
        AxisAlignedSampler::LimitLanes(lanes);
        ExpectFastPathGivesTheGeneralPathsPixels(lanes == 8 ? "avx2" : "sse2");
    }
    // Leaves the lane limit at 8 after the loop, since the loop's last pass set it to 4.
    AxisAlignedSampler::LimitLanes(8);
}

TEST(ImageSampler, SamplesAreBilinearOnPremultipliedColours) {
    // Two pixels: opaque red and transparent green. Half-way between them the
    // colour is red at half alpha; the transparent green does not bleed in.
    auto image = Bitmap::Create(2, 1);
    image->SetPixel(0, 0, 0xFFFF0000);
    image->SetPixel(1, 0, 0x0000FF00);
    SourceMapping mapping;
    mapping.right = 2;
    mapping.bottom = 1;
    // Device pixel 2 (centre 2.5) lands half-way between the image's pixel centres.
    mapping.xx = 0.25;
    // x0 = 1 - 0.625 = 0.375. Device centre 2.5 maps to 0.375 + 0.25 * 2.5 = 1.0, half-way between
    // the centres 0.5 and 1.5.
    mapping.x0 = 1.0 - 0.25 * 2.5;
    // Mixing premultiplied (255, 255, 0, 0) and (0, 0, 0, 0) half and half gives about (128, 128,
    // 0, 0). The green has zero alpha, so it adds nothing.
    EXPECT_EQ(SampleBilinear(*image, mapping, 2, 0), 0x80800000u);
    EXPECT_EQ(SampleBilinear(*image, mapping, -100, 0), 0xFFFF0000u);  // beyond the edge: the edge pixel
    // Device 100 maps to 0.375 + 25.125 = 25.5, past the right edge, so it takes pixel 1. That
    // pixel is transparent green, which is all zero once premultiplied.
    EXPECT_EQ(SampleBilinear(*image, mapping, 100, 0), 0x00000000u);

    // The rectangle spans device x from -1 to 3, so row[i] holds device column i - 1.
    AxisAlignedSampler sampler(*image, mapping, Rect{-1, 0, 5, 1});
    const std::uint32_t* row = sampler.SampleRow(0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(row[i], SampleBilinear(*image, mapping, i - 1, 0)) << i;
}

}  // namespace
}  // namespace kelm::gfx
