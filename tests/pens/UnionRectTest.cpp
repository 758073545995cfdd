/*
 * Checks UnionRect on {X, Y, Width, Height} rectangles: the bounds of both operands, where an
 * empty one still counts as its corner point, and a return that tells whether the union has area.
 */
#include <gtest/gtest.h>

#include "pens/UnionRect.h"

namespace kelm {
namespace {

struct UnionCase {
    gfx::Rect a;
    gfx::Rect b;
    gfx::Rect expected;
    bool nonEmpty;
};

TEST(UnionRect, CoversBothOperandsAndCountsAnEmptyOneAsItsCorner) {
    // In the last case the right edge 2147483640 less the left edge -100 exceeds INT_MAX, so the
    // width is held at 2147483647.
    const UnionCase cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {0, 0, 15, 15}, true},
        {{0, 0, 0, 0}, {10, 10, 5, 5}, {0, 0, 15, 15}, true},       // empty pulls to the origin
        {{10, 10, 5, 5}, {0, 0, 0, 0}, {0, 0, 15, 15}, true},
        {{-5, -5, 2, 2}, {3, 3, 1, 1}, {-5, -5, 9, 9}, true},
        {{7, 7, 0, 0}, {7, 7, 0, 0}, {7, 7, 0, 0}, false},
        {{0, 0, 10, 0}, {0, 0, 5, 0}, {0, 0, 10, 0}, false},
        {{2147483600, 0, 40, 1}, {-100, 0, 1, 1}, {-100, 0, 2147483647, 1}, true},  // saturates, no overflow
    };
    for (const UnionCase& c : cases) {
        gfx::Rect out;
        EXPECT_EQ(UnionRect(&out, c.a, c.b), c.nonEmpty);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(UnionRect, OutMayAliasAnOperand) {
    gfx::Rect a{1, 2, 3, 4};
    EXPECT_TRUE(UnionRect(&a, a, gfx::Rect{0, 0, 1, 1}));
    EXPECT_EQ(a, (gfx::Rect{0, 0, 4, 6}));
}

}  // namespace
}  // namespace kelm
