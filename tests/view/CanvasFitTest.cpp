#include "view/CanvasFit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/gfx/PictureLimits.h"

namespace kelm {
namespace {

std::string Text(const std::optional<CanvasSize>& size) {
    return size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "none";
}

TEST(CanvasFit, TheCanvasHoldsWhatItMustAndGrowsTowardWhatItMayWithinTheLimits) {
    const struct {
        CanvasSize need;
        CanvasSize want;
        const char* fitted;
    } cases[] = {
        {{800, 600}, {1024, 768}, "1024x768"},
        {{800, 600}, {400, 300}, "800x600"},
        {{600, 32767}, {8192, 600}, "8192x32767"},  // 256 Mpixel to the pixel: fits
        // A view one pixel too wide for a tall canvas: the width gives way.
        {{600, 32767}, {8193, 32767}, "8192x32767"},
        {{32767, 800}, {32767, 8200}, "32767x8192"},
        // Neither side held: they share the budget as the wanted sides do.
        {{800, 600}, {32767, 32767}, "16384x16384"},
        {{64, 64}, {32767, 8200}, "32751x8196"},
        // No side past the longest a picture has.
        {{100, 100}, {40000, 100}, "32767x100"},
        // What must be held is itself past the limits.
        {{32768, 64}, {32768, 64}, "none"},
        {{16385, 16384}, {16385, 16384}, "none"},
        {{0, 600}, {800, 600}, "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(FitCanvasSize(c.need, c.want)), c.fitted)
            << Text(c.need) << " toward " << Text(c.want);
    }
}

// Over random sizes: each side between what must be held and what is
// wanted, the whole within the limits, and no room left to grow the height.
TEST(CanvasFit, AFittedCanvasIsWithinItsBoundsAndUsesTheBudget) {
    std::mt19937 random(41);
    const auto side = [&] {
        return std::uniform_int_distribution<int>(0, 2)(random) == 0
                   ? std::uniform_int_distribution<int>(1, 200)(random)
                   : std::uniform_int_distribution<int>(1, 40000)(random);
    };
    int squeezed = 0;
    for (int i = 0; i < 20000; ++i) {
        const CanvasSize need{side(), side()}, want{side(), side()};
        const std::optional<CanvasSize> fitted = FitCanvasSize(need, want);
        SCOPED_TRACE(Text(need) + " toward " + Text(want) + ": " + Text(fitted));
        ASSERT_EQ(fitted.has_value(), gfx::IsPictureSizeAllowed(need.width, need.height));
        if (!fitted) continue;
        ASSERT_TRUE(gfx::IsPictureSizeAllowed(fitted->width, fitted->height));
        ASSERT_GE(fitted->width, need.width);
        ASSERT_GE(fitted->height, need.height);
        ASSERT_LE(fitted->width, std::max<int>(need.width, std::min<int>(want.width, gfx::kMaxPictureSide)));
        ASSERT_LE(fitted->height, std::max<int>(need.height, std::min<int>(want.height, gfx::kMaxPictureSide)));
        const int wantedHeight = std::max<int>(need.height, std::min<int>(want.height, gfx::kMaxPictureSide));
        if (fitted->height < wantedHeight) {
            ++squeezed;
            ASSERT_GT(std::uint64_t(fitted->width) * std::uint64_t(fitted->height + 1), gfx::kMaxPicturePixels);
        }
    }
    EXPECT_GT(squeezed, 100);
}

}  // namespace
}  // namespace kelm
