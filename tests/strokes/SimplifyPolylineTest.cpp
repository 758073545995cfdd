#include "strokes/SimplifyPolyline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelm {
namespace {

using Points = std::vector<gfx::PointF>;

TEST(SimplifyPolyline, FewerThanThreePointsAreAllKept) {
    EXPECT_TRUE(SimplifyPolyline(Points{}, 1.0).empty());
    EXPECT_EQ(SimplifyPolyline(Points{{1, 1}}, 1.0), (std::vector<int>{0}));
    EXPECT_EQ(SimplifyPolyline(Points{{1, 1}, {1, 1}}, 1.0), (std::vector<int>{0, 1}));
}

TEST(SimplifyPolyline, KeepsPointsFurtherThanTheToleranceFromTheChord) {
    // A corner 100 away from the chord survives; a wobble of 0.5 does not.
    const Points l = {{0, 0}, {50, 0.5f}, {100, 0}, {100, 50}, {100, 100}};
    EXPECT_EQ(SimplifyPolyline(l, 1.0), (std::vector<int>{0, 2, 4}));
    // Exactly at the tolerance is not beyond it.
    const Points bump = {{0, 0}, {5, 2}, {10, 0}};
    EXPECT_EQ(SimplifyPolyline(bump, 2.0), (std::vector<int>{0, 2}));
    EXPECT_EQ(SimplifyPolyline(bump, 1.999), (std::vector<int>{0, 1, 2}));
}

TEST(SimplifyPolyline, TrailingCopiesOfTheFirstPointAreNotTheEnd) {
    // A closed loop: the chord runs to the last point that differs from the
    // first, and the final copy stays kept.
    const Points loop = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {0, 0}};
    const std::vector<int> kept = SimplifyPolyline(loop, 1.0);
    EXPECT_EQ(kept.front(), 0);
    EXPECT_EQ(kept.back(), 5);
    EXPECT_NE(std::find(kept.begin(), kept.end(), 1), kept.end());
}

TEST(SimplifyPolyline, ZeroChordKeepsNothingInside) {
    const Points same = {{3, 3}, {9, 9}, {3, 3}};
    // The last point equals the first: the walk stops before it, and the
    // range (0, 1) has no inner point.
    EXPECT_EQ(SimplifyPolyline(same, 1.0), (std::vector<int>{0, 2}));
    std::vector<int> kept;
    SimplifyPolylineStep(same, 0, 2, kept, 1.0);
    EXPECT_TRUE(kept.empty());
}

TEST(SimplifyPolyline, LongSpiralNeedsNoDeepRecursion) {
    Points spiral;
    for (int i = 0; i < 20000; ++i) {
        const float a = static_cast<float>(i) * 0.01f;
        spiral.push_back({a * 10.0f * std::cos(a), a * 10.0f * std::sin(a)});
    }
    const std::vector<int> kept = SimplifyPolyline(spiral, 0.5);
    EXPECT_GT(kept.size(), 100u);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
}

}  // namespace
}  // namespace kelm
