/*
 * Checks that FillAndComposite gives exactly the pixels of filling a rectangle with a colour and
 * then blending each placed layer, clipped to it, source-over, in array order. Random run images
 * serve both as layers and as the target's background. The expected picture is built by
 * ComposeOneAfterAnother on a clone of the same target, so pixels outside the rectangle are
 * compared too. Further tests cover a frame larger than the caches and the kMaxComposedLayers
 * limit.
 */
#include "platform/gfx/LayerComposer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "platform/gfx/Compositor.h"

namespace kelm::gfx {
namespace {

// Pixels in runs of one kind (transparent, opaque, translucent) of random
// lengths, so that every shortcut of the composer meets every neighbour.
std::unique_ptr<Bitmap> RunsImage(int width, int height, unsigned seed) {
    auto image = Bitmap::Create(width, height);
    // Seeded, so a given seed yields the same image on every run and both sides of a comparison
    // match.
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        int kind = 0, left = 0;
        for (int x = 0; x < width; ++x) {
            // Left starts at 0, so x = 0 always opens a run; a run lasts left + 1 pixels, e.g.
            // left = 2 covers x = 0..2 and x = 3 opens the next.
            if (left-- == 0) {
                kind = static_cast<int>(random() % 3);
                left = static_cast<int>(random() % 40);
            }
            const ARGB rgb = random() & 0xFFFFFF;
            // Kind 2 draws any alpha, so it may also land on 0 or 255.
            const ARGB alpha = kind == 0 ? 0 : kind == 1 ? 255 : random() & 0xFF;
            image->Row(y)[x] = (alpha << 24) | rgb;
        }
    }
    return image;
}

struct Case {
    const char* name;
    Rect rect;
    ARGB color;
    Point layerAt[2];
};

// The general path: fill, then each layer clipped to the rectangle and blended.
void ComposeOneAfterAnother(Bitmap& target, const Rect& rect, ARGB color, const PlacedLayer* layers, int count) {
    // The fill comes first and each later layer is blended over the earlier ones, so array order
    // decides what shows.
    FillSolid(target, rect.X, rect.Y, rect.Width, rect.Height, color);
    for (int i = 0; i < count; ++i) {
        const PlacedLayer& layer = layers[i];
        // Clipping the layer to the rectangle, e.g. rect {7, 9, 101, 43} with the 150 x 61 layer
        // at (-20, -10) gives left 7, top 9, right min(108, 130) = 108, bottom min(52, 51) = 51.
        const int left = std::max(rect.X, layer.left), top = std::max(rect.Y, layer.top);
        const int right = std::min(rect.X + rect.Width, layer.left + layer.bitmap->GetWidth());
        const int bottom = std::min(rect.Y + rect.Height, layer.top + layer.bitmap->GetHeight());
        // A layer wholly outside the rectangle adds nothing.
        if (right <= left || bottom <= top) continue;
        // The source starts at the clipped corner inside the layer, and its stride is the layer's
        // full width.
        CompositeStraight(target, left, top, right - left, bottom - top,
                          layer.bitmap->Row(top - layer.top) + (left - layer.left), layer.bitmap->GetWidth(),
                          CompositingMode::SourceOver);
    }
}

TEST(LayerComposer, GivesThePixelsOfFillingAndCompositingOneLayerAfterAnother) {
    auto under = RunsImage(150, 61, 3);
    auto over = RunsImage(171, 70, 4);
    const Case cases[] = {
        {"opaque colour, layers inside", {0, 0, 180, 80}, 0xFFF0E8D0, {{5, 3}, {1, 2}}},
        {"translucent colour", {0, 0, 180, 80}, 0x80FF0000, {{5, 3}, {1, 2}}},
        {"transparent colour", {0, 0, 180, 80}, 0x00FFFFFF, {{5, 3}, {1, 2}}},
        {"layers reaching out on every side", {7, 9, 101, 43}, 0xFF102030, {{-20, -10}, {50, 30}}},
        {"one column", {90, 0, 1, 80}, 0xFFFFFFFF, {{5, 3}, {1, 2}}},
        {"odd widths off the groups", {3, 1, 77, 13}, 0xFFFFFFFF, {{-1, 0}, {2, 5}}},
        {"layers outside the rectangle", {0, 0, 40, 40}, 0xFF00FF00, {{60, 60}, {-200, 0}}},
        {"layers meeting edge to edge", {0, 0, 180, 80}, 0xFFFFFFFF, {{0, 0}, {150, 0}}},
    };
    for (const Case& c : cases) {
        // Count 0 checks the fill alone; the layers past count are ignored.
        for (int count : {0, 1, 2}) {
            const PlacedLayer layers[2] = {{under.get(), c.layerAt[0].X, c.layerAt[0].Y},
                                           {over.get(), c.layerAt[1].X, c.layerAt[1].Y}};
            // The same seed gives both sides one background, and cloning keeps them equal outside
            // the rectangle.
            auto expected = RunsImage(180, 80, 9);
            auto got = expected->Clone();
            ComposeOneAfterAnother(*expected, c.rect, c.color, layers, count);
            FillAndComposite(*got, c.rect, c.color, std::span<const PlacedLayer>(layers, count));
            for (int y = 0; y < 80; ++y) {
                for (int x = 0; x < 180; ++x) {
                    ASSERT_EQ(got->Row(y)[x], expected->Row(y)[x]) << c.name << ", " << count << " layers, at " << x << "," << y;
                }
            }
        }
    }
}

TEST(LayerComposer, AFrameLargerThanTheCachesGivesTheSamePixels) {
    // Pictures this large are written past the caches.
    constexpr int kWidth = 2100, kHeight = 2000;
    auto under = RunsImage(kWidth - 300, 1500, 5);
    auto over = RunsImage(kWidth, kHeight, 6);
    const PlacedLayer layers[2] = {{under.get(), 150, 250}, {over.get(), 0, 0}};
    auto expected = Bitmap::Create(kWidth, kHeight);
    auto got = Bitmap::Create(kWidth, kHeight);
    // The rectangle starts at x = 1, so column 0 is never filled by either side.
    const Rect rect{1, 0, kWidth - 1, kHeight};
    ComposeOneAfterAnother(*expected, rect, 0xFFFFFFF0, layers, 2);
    FillAndComposite(*got, rect, 0xFFFFFFF0, layers);
    for (int y = 0; y < kHeight; ++y) {
        ASSERT_EQ(std::memcmp(got->Row(y), expected->Row(y), kWidth * 4), 0) << "row " << y;
    }
}

TEST(LayerComposer, ComposesUpToItsLimitAndRefusesMoreLeavingTheTargetAlone) {
    auto layer = RunsImage(20, 10, 7);
    PlacedLayer layers[kMaxComposedLayers + 1];
    for (std::size_t i = 0; i < std::size(layers); ++i) {
        // Each layer is shifted 3 right and 1 down from the last, starting at (-4, -2), so they
        // overlap and some cross the rectangle's edges.
        layers[i] = {layer.get(), 3 * static_cast<int>(i) - 4, static_cast<int>(i) - 2};
    }
    const Rect rect{0, 0, 24, 12};
    auto expected = RunsImage(24, 12, 8);
    auto got = expected->Clone();
    ComposeOneAfterAnother(*expected, rect, 0x80FFFFFF, layers, kMaxComposedLayers);
    EXPECT_TRUE(FillAndComposite(*got, rect, 0x80FFFFFF, std::span<const PlacedLayer>(layers, kMaxComposedLayers)));
    EXPECT_EQ(std::memcmp(got->Row(0), expected->Row(0), 24 * 12 * 4), 0);
    // One layer past the limit must be refused; the opaque black colour would show in the
    // comparison below if anything had been filled.
    EXPECT_FALSE(FillAndComposite(*got, rect, 0xFF000000, layers));
    EXPECT_EQ(std::memcmp(got->Row(0), expected->Row(0), 24 * 12 * 4), 0);
}

}  // namespace
}  // namespace kelm::gfx
