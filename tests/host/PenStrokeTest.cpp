/*
 * Checks MakePenSamples, which turns host.pen's points into ink samples for one cursor: a Down at
 * the first point, a Move for each later one and an Up in the last place, all timed by the running
 * sum of the delays. A pressure of -1 means none given; other pressures are scaled. Bad points and
 * empty input are refused with a message naming the point, and the output vector is left as it
 * was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/PenStroke.h"

namespace kelm::host {
namespace {

using ink::InkSampleKind;

TEST(PenStroke, DownMovesAndUpAtTheRunningSumOfTheDelays) {
    const PenPoint points[] = {{10, 20, -1, 5}, {11, 21, 0.5, 8}, {12, 22, 1, 0}, {13, 23, 0, 7.4}};
    std::vector<ink::InkSample> samples;
    std::string message;
    ASSERT_TRUE(MakePenSamples(points, 3, &samples, &message)) << message;
    ASSERT_EQ(samples.size(), 5u);
    const InkSampleKind kinds[] = {InkSampleKind::Down, InkSampleKind::Move, InkSampleKind::Move, InkSampleKind::Move,
                                   InkSampleKind::Up};
    // The running sums are 5, 13, 13 and 20.4. The third point's zero delay shares the second's
    // time, and the Up takes the last point's time, rounded to 20.
    const std::uint64_t times[] = {5, 13, 13, 20, 20};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(samples[i].kind, kinds[i]) << i;
        EXPECT_EQ(samples[i].timeMs, times[i]) << i;
        EXPECT_EQ(samples[i].cursorId, 3);
        // The Up is checked against the last point's x, hence the index clamped at 3.
        EXPECT_EQ(samples[i].x, static_cast<float>(points[std::min<std::size_t>(i, 3)].x));
    }
    // Pressure -1 gives no pressure, while 0.5, 1 and 0 map to 512, the maximum and 0.
    EXPECT_FALSE(samples[0].hasPressure);
    EXPECT_TRUE(samples[1].hasPressure);
    EXPECT_EQ(samples[1].pressure, 512);
    EXPECT_EQ(samples[2].pressure, kPenPressureMaximum);
    EXPECT_EQ(samples[3].pressure, 0);
}

TEST(PenStroke, SamplesKeepTheirRateWhenTheDelayIsNoWholeMillisecond) {
    // 240 Hz: 4.17 ms apart, delivered 4, 4, 5, 4, ... ms apart and never drifting.
    std::vector<PenPoint> points(1000, PenPoint{1, 1, -1, 4.17});
    points[0].dtMs = 0;
    std::vector<ink::InkSample> samples;
    std::string message;
    ASSERT_TRUE(MakePenSamples(points, 1, &samples, &message)) << message;
    // 1000 points give 1000 samples, plus the Up at the end.
    ASSERT_EQ(samples.size(), 1001u);
    // Each time is the rounded running total, not a sum of rounded delays. At i = 3 the total
    // 12.51 gives 13, so the steps run 4, 4, 5.
    const std::uint64_t first[] = {0, 4, 8, 13, 17, 21, 25, 29, 33, 38};
    for (std::size_t i = 0; i < std::size(first); ++i) EXPECT_EQ(samples[i].timeMs, first[i]) << i;
    for (std::size_t i = 0; i < points.size(); ++i) {
        ASSERT_LE(std::fabs(static_cast<double>(samples[i].timeMs) - 4.17 * static_cast<double>(i)), 0.5) << i;
    }
    EXPECT_EQ(samples.back().timeMs, 4166u);  // 999 x 4.17 = 4165.83
}

TEST(PenStroke, OnePointIsADownAndAnUpInOnePlace) {
    const PenPoint point[] = {{5, 6, -1, 0}};
    std::vector<ink::InkSample> samples;
    std::string message;
    ASSERT_TRUE(MakePenSamples(point, 1, &samples, &message));
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].kind, InkSampleKind::Down);
    EXPECT_EQ(samples[1].kind, InkSampleKind::Up);
    EXPECT_EQ(samples[1].x, 5.0f);
}

TEST(PenStroke, BadPointsAreRefusedWithAMessage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each bad value in turn: a coordinate that is non-finite or far off, a pressure outside 0 to
    // 1 other than -1, and a delay that is negative, NaN or huge.
    const PenPoint bad[] = {
        {nan, 0, -1, 0}, {0, inf, -1, 0}, {2e6, 0, -1, 0}, {0, 0, 1.5, 0},
        {0, 0, -0.5, 0}, {0, 0, -1, -1}, {0, 0, -1, nan}, {0, 0, -1, 1e9},
    };
    for (const PenPoint& p : bad) {
        const PenPoint points[] = {{1, 1, -1, 0}, p};
        std::vector<ink::InkSample> samples(1);
        std::string message;
        EXPECT_FALSE(MakePenSamples(points, 1, &samples, &message)) << p.x << " " << p.y << " " << p.pressure;
        // The message names the bad point by its zero-based index, here the second.
        EXPECT_NE(message.find("point 1"), std::string::npos) << message;
        EXPECT_EQ(samples.size(), 1u) << "left as it was";
    }
    std::vector<ink::InkSample> samples;
    std::string message;
    // No points at all are refused too.
    EXPECT_FALSE(MakePenSamples({}, 1, &samples, &message));
}

}  // namespace
}  // namespace kelm::host
