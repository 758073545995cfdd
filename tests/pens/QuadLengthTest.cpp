#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "pens/QuadLength.h"
#include "pens/TrackSegment.h"

namespace kelm {
namespace {

// Arc length by fine polyline, as a reference for bent pieces.
double PolylineLength(gfx::PointF p0, gfx::PointF c, gfx::PointF p1) {
    double length = 0.0;
    double px = p0.X;
    double py = p0.Y;
    const int n = 100000;
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double x = (1 - t) * (1 - t) * p0.X + 2 * t * (1 - t) * c.X + t * t * p1.X;
        const double y = (1 - t) * (1 - t) * p0.Y + 2 * t * (1 - t) * c.Y + t * t * p1.Y;
        length += std::hypot(x - px, y - py);
        px = x;
        py = y;
    }
    return length;
}

TEST(QuadLength, FlatPiecesMeasureTheirChordInOneStep) {
    struct Case {
        gfx::PointF p0, c, p1;
        float sum;
        float expected;
    };
    const Case cases[] = {
        {{0, 0}, {5, 0}, {10, 0}, 0.0f, 10.0f},
        {{0, 0}, {1.5f, 2}, {3, 4}, 0.0f, 5.0f},
        {{0, 0}, {5, 0}, {10, 0}, 3.0f, 13.0f},     // the running sum is added
        {{4, 4}, {4, 4}, {4, 4}, 0.0f, 0.0f},       // all points equal
        {{0, 0}, {5, 1}, {10, 0}, 0.0f, 10.0f},     // bent by exactly 0.5: not split
        {{0, 0}, {2.0f, 2.0f}, {3, 4}, 0.0f, 5.0f},     // the control point does not enter a chord
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(QuadLength(c.p0, c.c, c.p1, c.sum), c.expected);
    }
}

TEST(QuadLength, BentPiecesApproachTheirArcLength) {
    struct Case {
        gfx::PointF p0, c, p1;
    };
    const Case cases[] = {
        {{0, 0}, {5, 1.01f}, {10, 0}},  // just over the flatness limit: split
        {{0, 0}, {50, 100}, {100, 0}},
        {{0, 0}, {300, 0}, {0, 1}},     // nearly folded back on itself
        {{-20, 7}, {80, -60}, {15, 90}},
    };
    for (const Case& c : cases) {
        const double reference = PolylineLength(c.p0, c.c, c.p1);
        const float measured = QuadLength(c.p0, c.c, c.p1, 0.0f);
        EXPECT_NEAR(measured, reference, reference * 0.01) << c.c.X << "," << c.c.Y;
        EXPECT_LE(measured, reference + 1e-3);  // chords never exceed the arc
    }
    EXPECT_GT(QuadLength({0, 0}, {5, 1.01f}, {10, 0}, 0.0f), 10.0f);
}

TEST(QuadLength, SegmentOverloadMeasuresTheSamePiece) {
    const TrackSegment piece({1, 2}, {40, 70}, {90, -3});
    EXPECT_EQ(QuadLength(piece, 2.0f), QuadLength({1, 2}, {40, 70}, {90, -3}, 2.0f));
}

TEST(QuadLength, HostilePiecesFinishQuickly) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = 16777216.0f;  // 2^24: halving stops shrinking the bend in float
    struct Case {
        gfx::PointF p0, c, p1;
    };
    const Case cases[] = {
        {{big, big}, {big + 2, big + 40}, {big + 4, big}},
        {{big, 0}, {big + 6, 3}, {big, 0}},
        {{0, 0}, {3e38f, -3e38f}, {1, 1}},
        {{0, 0}, {inf, 0}, {1, 1}},
        {{0, 0}, {-inf, inf}, {inf, -inf}},
        {{nan, 0}, {5, 5}, {1, 1}},
        {{0, 0}, {1e30f, 1e30f}, {-1e30f, 1e30f}},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) (void)QuadLength(c.p0, c.c, c.p1, 0.0f);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);  // a hang guard; unbounded halving would never return
    EXPECT_TRUE(std::isfinite(QuadLength(cases[0].p0, cases[0].c, cases[0].p1, 0.0f)));
    EXPECT_GT(QuadLength(cases[0].p0, cases[0].c, cases[0].p1, 0.0f), 39.0f);
}

}  // namespace
}  // namespace kelm
