#include "pens/TemplateMask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>

#include <opencv2/imgproc.hpp>

namespace kelm {
namespace {

bool SamePixels(const gfx::Bitmap& a, const gfx::Bitmap& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    for (int y = 0; y < a.GetHeight(); ++y) {
        for (int x = 0; x < a.GetWidth(); ++x) {
            if (a.Row(y)[x] != b.Row(y)[x]) return false;
        }
    }
    return true;
}

// Random pixels that visit every case: transparent ones (of any colour),
// partly transparent, opaque, and greys at and around both thresholds.
std::unique_ptr<gfx::Bitmap> RandomImage(std::mt19937& rng, int width, int height) {
    auto image = gfx::Bitmap::Create(width, height);
    std::uniform_int_distribution<std::uint32_t> any;
    const std::uint8_t greys[] = {28, 29, 30, 31, 32, 228, 229, 230, 231, 232};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = any(rng);
            switch (p % 5) {
                case 0: p &= 0x00FFFFFFu; break;
                case 1: p |= 0xFF000000u; break;
                case 2: {
                    const std::uint32_t g = greys[(p >> 8) % 10];
                    p = (p & 0xFF000000u) | 0x01000000u | g * 0x010101u;
                    break;
                }
                default: break;
            }
            image->SetPixel(x, y, p);
        }
    }
    return image;
}

// The one-pass mask is the OpenCV pipeline's, byte for byte, for rows of
// every width (whole vectors and the pixels after them), with either flag,
// and when it is written into the previous mask.
TEST(TemplateMask, OnePassMaskIsTheOpenCvPipelines) {
    std::mt19937 rng(7);
    std::unique_ptr<gfx::Bitmap> reused;
    for (int width = 1; width <= 41; width += 4) {
        for (bool whiteOnDark : {false, true}) {
            const int height = 1 + width % 7;
            std::unique_ptr<gfx::Bitmap> image = RandomImage(rng, width, height);
            std::unique_ptr<gfx::Bitmap> expected = whiteOnDark ? BinarizeDark(image.get()) : BinarizeLight(image.get());
            ASSERT_NE(expected, nullptr);
            std::unique_ptr<gfx::Bitmap> fresh = BuildTemplateMask(*image, whiteOnDark);
            ASSERT_NE(fresh, nullptr);
            EXPECT_TRUE(SamePixels(*fresh, *expected)) << width << " " << whiteOnDark;
            reused = BuildTemplateMask(*image, whiteOnDark, std::move(reused));
            ASSERT_NE(reused, nullptr);
            EXPECT_TRUE(SamePixels(*reused, *expected)) << width << " " << whiteOnDark;
        }
    }
}

// Whether a colour is glyph depends on its grey level at the two thresholds:
// every opaque colour lands on the side cv::cvtColor's level puts it.
TEST(TemplateMask, EveryColourFallsOnTheSideOfOpenCvsGreyLevel) {
    constexpr int kWidth = 4096;
    constexpr int kRows = 256;  // 2^20 colours a block, 16 blocks
    auto image = gfx::Bitmap::Create(kWidth, kRows);
    ASSERT_NE(image, nullptr);
    cv::Mat bgr(kRows, kWidth, CV_8UC3);
    std::unique_ptr<gfx::Bitmap> dark, light;
    for (std::uint32_t block = 0; block < 16; ++block) {
        for (int y = 0; y < kRows; ++y) {
            gfx::ARGB* row = image->Row(y);
            std::uint8_t* out = bgr.ptr(y);
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t colour = (block << 20) | (static_cast<std::uint32_t>(y) << 12) | static_cast<std::uint32_t>(x);
                row[x] = 0xFF000000u | colour;
                out[3 * x] = static_cast<std::uint8_t>(colour);
                out[3 * x + 1] = static_cast<std::uint8_t>(colour >> 8);
                out[3 * x + 2] = static_cast<std::uint8_t>(colour >> 16);
            }
        }
        cv::Mat grey;
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        dark = BuildTemplateMask(*image, true, std::move(dark));
        light = BuildTemplateMask(*image, false, std::move(light));
        ASSERT_NE(dark, nullptr);
        ASSERT_NE(light, nullptr);
        int wrong = 0;
        for (int y = 0; y < kRows; ++y) {
            const std::uint8_t* level = grey.ptr(y);
            for (int x = 0; x < kWidth; ++x) {
                wrong += (dark->Row(y)[x] == 0xFFFFFFFFu) != (level[x] > 30);
                wrong += (light->Row(y)[x] == 0xFFFFFFFFu) != (level[x] <= 230);
            }
        }
        ASSERT_EQ(wrong, 0) << "block " << block;
    }
}

}  // namespace
}  // namespace kelm
