/*
 * Checks the angle StrokeDirection gives a vector and the sector code StrokeDirectionCode gives an
 * angle, both through tables of cases.
 */
#include "strokes/StrokeDirection.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(StrokeDirection, AxesDiagonalsAndTheZeroVector) {
    const struct {
        double dx, dy, degrees;
    } cases[] = {
        {1, 0, 0},   {0, 1, 90},   {-1, 0, 180},  {0, -1, 270}, {0, 0, 90},
        {1, 1, 45},  {-1, 1, 135}, {-1, -1, 225}, {1, -1, 315},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(StrokeDirection(c.dx, c.dy), c.degrees, 1e-4) << c.dx << "," << c.dy;
    }
    // Rounded to single precision.
    const double d = StrokeDirection(3, 1);
    // The equality holds only when d carries no bits beyond single precision.
    EXPECT_EQ(d, static_cast<double>(static_cast<float>(d)));
}

TEST(StrokeDirection, SectorCodes) {
    const struct {
        double degrees;
        int code;
    } cases[] = {
        {0, 0},   {14.99, 0}, {15, 1},  {74.9, 1},  {75, 2},  {104.9, 2}, {105, 3},  {165, 4},
        {194, 4}, {195, 5},   {255, 6}, {284.9, 6}, {285, 7}, {344.9, 7}, {345, 0}, {359.9, 0},
    };
    // The boundaries fall at 15, 75, 105, 165, 195, 255, 285 and 345 degrees, and code 0 wraps
    // round from 345 to 15.
    for (const auto& c : cases) EXPECT_EQ(StrokeDirectionCode(c.degrees), c.code) << c.degrees;
}

}  // namespace
}  // namespace kelm
