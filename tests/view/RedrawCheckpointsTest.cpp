/*
 * Checks that RedrawCheckpoints copies a layer's pixels into a RedrawCheckpoint and that
 * PastePixels gives them back exactly, for every size tried. TakePixels takes the layer, an
 * optional earlier checkpoint, the checkpoint to fill and an optional per-tile written mask. When
 * an earlier checkpoint is given, tiles whose pixels did not change keep the earlier checkpoint's
 * tile pointers. PastePixels is static, works from the checkpoint alone and refuses a target of
 * another size.
 */
#include "view/RedrawCheckpoints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/gfx/Bitmap.h"

namespace kelm {
namespace {

// The clear pixel has zero alpha and white colour bits; a layer made only of it yields null tiles
// and adds no bytes to the store.
constexpr std::uint32_t kClear = 0x00FFFFFFu;

// The default fill is the clear pixel, so a fresh layer counts as blank; paste targets pass
// another fill so that any pixel the paste misses still shows.
std::unique_ptr<gfx::Bitmap> Layer(int width, int height, std::uint32_t fill = kClear) {
    auto layer = gfx::Bitmap::Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            layer->Row(y)[x] = fill;
        }
    }
    return layer;
}

// Sizes must match first, then width × height × 4 bytes from the start of the pixel data are
// compared.
bool SamePixels(const gfx::Bitmap& a, const gfx::Bitmap& b) {
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.Scan0(), b.Scan0(), static_cast<std::size_t>(a.GetWidth()) * a.GetHeight() * 4) == 0;
}

// Content that codes every way: long runs, short runs, lone pixels, noise.
void Paint(gfx::Bitmap& layer, unsigned seed) {
    std::mt19937 random(seed);
    for (int y = 0; y < layer.GetHeight(); ++y) {
        for (int x = 0; x < layer.GetWidth(); ++x) {
            // The band cycles 0 to 4 along diagonal strips 7 pixels wide. For example, x=10, y=1
            // gives (10+3)/7 = 1, so opaque black; band 0 stays clear.
            const int band = (x + y * 3) / 7 % 5;
            std::uint32_t pixel = kClear;
            if (band == 1) {
                pixel = 0xFF000000u;
            } else if (band == 2) {
                pixel = static_cast<std::uint32_t>(random());
            } else if (band == 3) {
                pixel = x % 2 == 0 ? 0x80102030u : 0x80102031u;
            } else if (band == 4) {
                pixel = (x / 2) % 2 == 0 ? 0xFF0000FFu : 0xFF00FF00u;
            }
            layer.Row(y)[x] = pixel;
        }
    }
}

// Sizes with tiles cut short at the right and the bottom.
TEST(RedrawCheckpoints, PastedPixelsEqualTheTakenOnesForEveryContentAndSize) {
    RedrawCheckpoints store;
    // Only 32×32 is a whole number of 32-pixel tiles; 65×33 leaves one-pixel edge tiles and 1×1 is
    // a single short tile.
    for (const auto& [width, height] : {std::pair{32, 32}, {65, 33}, {100, 7}, {1, 1}, {97, 130}}) {
        auto layer = Layer(width, height);
        Paint(*layer, static_cast<unsigned>(width * 1000 + height));
        RedrawCheckpoint checkpoint;
        store.TakePixels(*layer, nullptr, &checkpoint);
        // The target starts filled with a colour unlike the painted bands.
        auto pasted = Layer(width, height, 0x12345678u);
        ASSERT_TRUE(RedrawCheckpoints::PastePixels(checkpoint, pasted.get()));
        EXPECT_TRUE(SamePixels(*layer, *pasted)) << width << "x" << height;
        auto otherSize = Layer(width + 1, height);
        // One column wider must be refused, even though the height matches.
        EXPECT_FALSE(RedrawCheckpoints::PastePixels(checkpoint, otherSize.get()));
    }
}

TEST(RedrawCheckpoints, UnchangedTilesAreSharedAndClearOnesCostNothing) {
    RedrawCheckpoints store;
    store.SetBudget(1ull << 30);
    // With 32-pixel tiles this is 3 columns by 2 rows, numbered 0 to 5 row by row.
    auto layer = Layer(96, 64);  // 3 x 2 tiles
    RedrawCheckpoint blank;
    store.TakePixels(*layer, nullptr, &blank);
    for (const auto& tile : blank.tiles) {
        EXPECT_EQ(tile, nullptr);
    }
    EXPECT_EQ(store.GetBytes(), 0u);

    Paint(*layer, 1);
    auto first = std::make_shared<RedrawCheckpoint>();
    store.TakePixels(*layer, nullptr, first.get());
    // Pixel (70, 40) is in tile column 70/32 = 2 and row 40/32 = 1, so index 1×3+2 = 5. Flipping
    // one bit changes only that tile.
    layer->Row(40)[70] ^= 1;  // in the last tile
    // The loop runs once without a mask and once with a mask that marks only tile 5 as written.
    // Either way, tiles 0 to 4 must be the very pointers held by first.
    for (const bool masked : {false, true}) {
        std::vector<std::uint8_t> written(6, 0);
        written[5] = 1;
        RedrawCheckpoint next;
        store.TakePixels(*layer, first.get(), &next, masked ? &written : nullptr);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(next.tiles[i], first->tiles[i]) << i;
        }
        // Tile 5 changed, so it must not share first's storage.
        EXPECT_NE(next.tiles[5], first->tiles[5]);
        auto pasted = Layer(96, 64);
        ASSERT_TRUE(RedrawCheckpoints::PastePixels(next, pasted.get()));
        EXPECT_TRUE(SamePixels(*layer, *pasted));
    }
}

}  // namespace
}  // namespace kelm
