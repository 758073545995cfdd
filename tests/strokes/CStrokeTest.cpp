/*
 * These tests exercise CStroke's analysis of a pen stroke. Samples are resampled into input
 * points, corners and their vertex angles pick key points, and key points become coded segments
 * with hook, lead-in and tail attributes. The tests also cover corner marking, segment folding and
 * pressure simulated from a smoothed pen speed. That speed is process-wide state, so every test
 * starts and ends with it reset. Several tests fill a stage's inputs by hand and call one step,
 * such as BuildSegments or MarkCorners, to check it apart from the rest of the analysis.
 */
#include "strokes/CStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "strokes/StrokeSmoothedSpeed.h"
#include "tests/strokes/StrokeAnalysis.h"

namespace kelm {
namespace {

using testing::Analyse;
using testing::Polyline;

// Returns the stroke's long-segment codes as a fresh vector, so tests can compare them in one
// expression.
std::vector<std::int32_t> LongCodes(const CStroke& s) {
    std::vector<std::int32_t> codes;
    s.GetLongSegmentCodes(codes);
    return codes;
}

// The eight start and end attributes of a stroke, grouped so that one EXPECT_EQ compares them all
// through the defaulted equality.
struct Attributes {
    int startReverse, startTurn, startSide, endReverse, endTurn, endFlag3, endNone, endSide;
    friend bool operator==(const Attributes&, const Attributes&) = default;
};

Attributes AttributesOf(const CStroke& s) {
    return {s.startReverse, s.startTurn, s.startSide, s.endReverse, s.endTurn, s.endFlag3, s.endNone, s.endSide};
}

// A stroke with no lead-in and no tail: only endNone is set.
constexpr Attributes kPlain = {0, 0, 0, 0, 0, 0, 1, 0};

class CStrokeTest : public ::testing::Test {
protected:
    // The smoothed speed carries over between strokes. Resetting it on both sides keeps each test
    // independent of the order tests run in.
    void SetUp() override { ResetStrokeSmoothedSpeed(); }
    void TearDown() override { ResetStrokeSmoothedSpeed(); }
    CStroke stroke;
};

TEST_F(CStrokeTest, TapHasOnePointAndNoSegments) {
    Analyse(stroke, {{50, 50, 0}}, 40);
    EXPECT_EQ(stroke.inputPoints.size(), 1u);
    EXPECT_TRUE(stroke.corners.empty());
    EXPECT_TRUE(stroke.segments.empty());
    EXPECT_EQ(AttributesOf(stroke), kPlain);
    EXPECT_EQ(stroke.totalLength, 0.0f);
}

TEST_F(CStrokeTest, StraightLineIsOneLongSegment) {
    // The two cases are a horizontal line, which gets code 0, and a vertical line, which gets code
    // 2. Points are spaced 4 units apart.
    for (const auto& [end, code] : {std::pair{StrokeSample{200, 0, 0}, 0}, std::pair{StrokeSample{0, 200, 0}, 2}}) {
        Analyse(stroke, Polyline({{0, 0, 0}, end}, 4.0f), 40);
        ASSERT_EQ(stroke.corners.size(), 3u);
        // The middle corner is a midpoint between the ends with no input point, so its index is
        // -1.
        EXPECT_EQ(stroke.corners[1].inputIndex, -1);
        ASSERT_EQ(stroke.keyPoints.size(), 2u);
        EXPECT_EQ(stroke.keyPoints[0].inputIndex, 0);
        EXPECT_EQ(stroke.keyPoints[1].inputIndex, static_cast<int>(stroke.inputPoints.size()) - 1);
        ASSERT_EQ(stroke.segments.size(), 1u);
        EXPECT_EQ(stroke.segments[0].longFlag, 1);
        EXPECT_NEAR(stroke.segments[0].straightLength, 200.0, 1e-3);
        EXPECT_NEAR(stroke.segments[0].curveLength, 200.0, 1e-2);
        EXPECT_EQ(LongCodes(stroke), std::vector<std::int32_t>{code});
        EXPECT_EQ(AttributesOf(stroke), kPlain);
    }
}

// The pen's points (0, 0), (200, 0), (200, 200) at W = 40.
TEST_F(CStrokeTest, RightAngleBecomesTwoHookedSegments) {
    // Points are spaced 5 units apart, 40 per 200-unit leg. Two legs give 80 steps, so there are
    // 81 points and the turn falls exactly on index 40.
    Analyse(stroke, Polyline({{0, 0, 0}, {200, 0, 0}, {200, 200, 0}}), 40);
    ASSERT_EQ(stroke.inputPoints.size(), 81u);
    EXPECT_DOUBLE_EQ(stroke.inputPoints[1].x, 5.0);
    EXPECT_DOUBLE_EQ(stroke.inputPoints[39].x, 195.0);
    EXPECT_DOUBLE_EQ(stroke.inputPoints[40].x, 200.0);
    EXPECT_DOUBLE_EQ(stroke.inputPoints[40].y, 0.0);

    // The five corners are the two ends, the turn, and the midpoints of each leg at (100, 0) and
    // (200, 100). The midpoints carry index -1.
    ASSERT_EQ(stroke.corners.size(), 5u);
    const int cornerInputs[] = {0, -1, 40, -1, 80};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(stroke.corners[i].inputIndex, cornerInputs[i]) << i;
    EXPECT_DOUBLE_EQ(stroke.corners[1].x, 100.0);
    EXPECT_DOUBLE_EQ(stroke.corners[3].y, 100.0);
    // Only the turn has a vertex angle below 180. The ends and the straight midpoints read 180.
    EXPECT_NEAR(stroke.corners[2].vertexAngle, 90.0, 1e-9);
    EXPECT_EQ(stroke.corners[0].vertexAngle, 180.0);
    EXPECT_NEAR(stroke.corners[1].vertexAngle, 180.0, 1e-9);

    ASSERT_EQ(stroke.keyPoints.size(), 3u);
    EXPECT_EQ(stroke.keyPoints[1].inputIndex, 40);
    EXPECT_NEAR(stroke.keyPoints[1].inDirection, 180.0, 1e-9);
    EXPECT_NEAR(stroke.keyPoints[1].outDirection, 90.0, 1e-9);

    ASSERT_EQ(stroke.segments.size(), 2u);
    EXPECT_EQ(LongCodes(stroke), (std::vector<std::int32_t>{0, 2}));
    const StrokeSegment& first = stroke.segments[0];
    const StrokeSegment& second = stroke.segments[1];
    EXPECT_EQ(first.hookAtEnd, 1);
    EXPECT_EQ(first.hookAtStart, 0);
    EXPECT_EQ(second.hookAtStart, 1);
    EXPECT_EQ(second.hookAtEnd, 0);
    EXPECT_DOUBLE_EQ(first.hookAngleAtEnd, 15.0);
    EXPECT_DOUBLE_EQ(second.hookAngleAtStart, 15.0);
    // The total length is two legs of 200.
    EXPECT_NEAR(stroke.totalLength, 400.0f, 0.05f);
    EXPECT_EQ(AttributesOf(stroke), kPlain);
}

TEST_F(CStrokeTest, TurningTheOtherWayGivesTheNegativeHookAngle) {
    // Right, then up: a turn of -90.
    Analyse(stroke, Polyline({{0, 200, 0}, {200, 200, 0}, {200, 0, 0}}), 40);
    ASSERT_EQ(stroke.segments.size(), 2u);
    // The mirrored turn gives code 6 instead of 2, and its hook angles change sign.
    EXPECT_EQ(LongCodes(stroke), (std::vector<std::int32_t>{0, 6}));
    EXPECT_DOUBLE_EQ(stroke.segments[0].hookAngleAtEnd, -15.0);
    EXPECT_DOUBLE_EQ(stroke.segments[1].hookAngleAtStart, -15.0);
}

TEST_F(CStrokeTest, NoHookForAShallowOrAReversingTurnOrAShortFirstSegment) {
    // Each case fails one hook condition and still gives two segments.
    const std::vector<std::vector<StrokeSample>> cases = {
        {{0, 0, 0}, {200, 0, 0}, {340, 100, 0}},  // 35 degrees
        {{0, 0, 0}, {200, 0, 0}, {40, 20, 0}},    // almost straight back
        {{0, 0, 0}, {100, 0, 0}, {100, 200, 0}},  // first segment shorter than 3 W
    };
    for (const auto& corners : cases) {
        Analyse(stroke, Polyline(corners), 40);
        ASSERT_EQ(stroke.segments.size(), 2u);
        for (const StrokeSegment& s : stroke.segments) {
            EXPECT_EQ(s.hookAtStart, 0);
            EXPECT_EQ(s.hookAtEnd, 0);
        }
    }
}

TEST_F(CStrokeTest, ShortStrokeIsBothLeadAndTail) {
    Analyse(stroke, Polyline({{0, 0, 0}, {0, 30, 0}}, 3.0f), 40);
    ASSERT_EQ(stroke.segments.size(), 1u);
    EXPECT_EQ(stroke.segments[0].longFlag, 0);
    EXPECT_TRUE(LongCodes(stroke).empty());
    // One short, non-long segment serves as both the lead-in and the tail. Its start is a turn on
    // side -1, and its end reverses on side 1 instead of setting endNone.
    EXPECT_EQ(AttributesOf(stroke), (Attributes{0, 1, -1, 1, 0, 0, 0, 1}));
}

TEST_F(CStrokeTest, LeadInAndHookSetTheAttributes) {
    // A short stroke down-right into a long stroke right: a turning start
    // from side -1. A long stroke down ending in a short flick up-left: a
    // reversing end on side 1.
    Analyse(stroke, Polyline({{0, 0, 0}, {20, 20, 0}, {220, 20, 0}}), 40);
    EXPECT_EQ(LongCodes(stroke), std::vector<std::int32_t>{0});
    EXPECT_EQ(AttributesOf(stroke), (Attributes{0, 1, -1, 0, 0, 0, 1, 0}));

    Analyse(stroke, Polyline({{100, 0, 0}, {100, 200, 0}, {75, 180, 0}}), 40);
    EXPECT_EQ(LongCodes(stroke), std::vector<std::int32_t>{2});
    EXPECT_EQ(AttributesOf(stroke), (Attributes{0, 0, 0, 1, 0, 0, 0, 1}));

    // A lead-in going back against the long stroke: a reversing start.
    Analyse(stroke, Polyline({{30, 0, 0}, {0, 0, 0}, {0, 5, 0}, {200, 5, 0}}), 40);
    EXPECT_EQ(stroke.startReverse, 1);
    EXPECT_EQ(stroke.startTurn, 0);
}

TEST_F(CStrokeTest, SegmentsOfOneCodeAreFolded) {
    // Two sharp corners that keep the direction code: right, slightly down,
    // right again; the folded segment keeps the first code.
    stroke.inputPoints = {{0, 0, 0, 0}, {100, 0, 0, 0}, {200, 20, 0, 0}, {300, 60, 0, 0}};
    stroke.keyPoints = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    stroke.BuildSegments();
    ASSERT_EQ(stroke.segments.size(), 3u);
    EXPECT_EQ(stroke.segments[1].code, 0);
    EXPECT_EQ(stroke.segments[2].code, 1);
    // Dropping the last point to (300, 30) gives segment 2 a slope of 10 in 100. All three
    // segments then share code 0 and fold into one, spanning keys 0 to 3. Its straight length is
    // the chord from (0,0) to (300,30), about 301.5.
    stroke.inputPoints[3] = {300, 30, 0, 0};
    stroke.BuildSegments();
    stroke.MergeSegments();
    ASSERT_EQ(stroke.segments.size(), 1u);
    EXPECT_EQ(stroke.segments[0].startKey, 0);
    EXPECT_EQ(stroke.segments[0].endKey, 3);
    EXPECT_NEAR(stroke.segments[0].straightLength, std::sqrt(300.0 * 300 + 30 * 30), 1e-3);

    // Folding may move the direction into another sector; the code stays.
    stroke.inputPoints = {{0, 0, 0, 0}, {100, 26, 0, 0}, {110, 60, 0, 0}};
    stroke.keyPoints = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    stroke.BuildSegments();
    ASSERT_EQ(stroke.segments[0].code, 0);
    stroke.segments[1].code = 0;
    stroke.MergeSegments();
    ASSERT_EQ(stroke.segments.size(), 1u);
    EXPECT_EQ(stroke.segments[0].code, 0);
    EXPECT_GT(stroke.segments[0].direction, 15.0);
}

TEST_F(CStrokeTest, CoincidentCornersNeverStartOrEndARun) {
    // Corner 2 has no angle (it coincides with corner 1); without the NaN it
    // would be taken for the sharpest corner of the run.
    stroke.inputPoints.assign(6, StrokeInputPoint{});
    // Each corner lists x, y, input index, vertex angle and marked. The angle starts at 0 and is
    // filled in by ComputeVertexAngles.
    stroke.corners = {
        {0, 0, 0, 0, 0}, {10, 0, 1, 0, 0}, {10, 0, 2, 0, 0}, {20, 10, 3, 0, 0}, {30, 10, 4, 0, 0}, {40, 10, 5, 0, 0},
    };
    stroke.ComputeVertexAngles();
    EXPECT_TRUE(std::isnan(stroke.corners[1].vertexAngle));
    EXPECT_TRUE(std::isnan(stroke.corners[2].vertexAngle));
    // Corner 3 at (20,10) sits between (10,0) and (30,10), which gives 135 degrees.
    EXPECT_NEAR(stroke.corners[3].vertexAngle, 135.0, 1e-6);
    // Both thresholds are 160. The two ends are marked, and corner 3 is the only sharp corner that
    // gets marked.
    stroke.MarkCorners(160.0, 160.0);
    std::vector<int> marked;
    for (const StrokeCorner& c : stroke.corners) {
        if (c.marked) marked.push_back(c.inputIndex);
    }
    EXPECT_EQ(marked, (std::vector<int>{0, 3, 5}));

    // A run that meets a NaN angle goes on past it.
    stroke.corners = {{0, 0, 0, 180, 0}, {0, 0, 1, 150, 0}, {0, 0, 2, 0, 0}, {0, 0, 3, 120, 0},
                      {0, 0, 4, 170, 0}, {0, 0, 5, 180, 0}};
    stroke.corners[2].vertexAngle = std::numeric_limits<double>::quiet_NaN();
    stroke.MarkCorners(160.0, 160.0);
    marked.clear();
    for (const StrokeCorner& c : stroke.corners) {
        if (c.marked) marked.push_back(c.inputIndex);
    }
    EXPECT_EQ(marked, (std::vector<int>{0, 3, 5}));
}

TEST_F(CStrokeTest, RunsMarkTheirSharpestCornerAndALaterEqualOneWins) {
    stroke.inputPoints.assign(7, StrokeInputPoint{});
    const double angles[] = {180, 150, 120, 120, 165, 100, 180};
    stroke.corners.clear();
    // Corners 1 to 3 (150, 120, 120) run below the 160 threshold, and 165 ends the run. The tie at
    // 120 goes to the later corner. The ends at 0 and 6 are marked as well.
    for (int i = 0; i < 7; ++i) stroke.corners.push_back({0, 0, i, angles[i], 0});
    stroke.MarkCorners(160.0, 160.0);
    std::vector<int> marked;
    for (const StrokeCorner& c : stroke.corners) {
        if (c.marked) marked.push_back(c.inputIndex);
    }
    // Run 1..4 (ended by 165) marks 3; corner 4 starts nothing; 5 makes its own run.
    EXPECT_EQ(marked, (std::vector<int>{0, 3, 5, 6}));
}

TEST_F(CStrokeTest, SimulatedPressureFollowsTheSmoothedSpeed) {
    // The speed model: p = 0.5 at a smoothed speed of 45 unit lengths/s.
    stroke.unitLength = 10.0f;
    SetStrokeSmoothedSpeed(45.0f);
    stroke.inputPoints = {{0, 0, 0, 0}, {10, 0, 100, 0}, {20, 0, 200, 0}};
    stroke.SimulatePressure();
    EXPECT_NEAR(stroke.speedOffsetA, 16.444647f, 1e-5f);
    EXPECT_NEAR(stroke.speedScaleC, 0.92166972f, 1e-6f);
    EXPECT_NEAR(stroke.speedOffset, -3.2955620f, 1e-5f);
    EXPECT_NEAR(stroke.inputPoints[1].pressure, 0.5, 1e-5);
    // Speed 10 units/s pulls the smoothed speed down: e = exp(-0.1/0.08).
    const double e = std::exp(0.1 / -0.08);
    const double s1 = (1 - e) * (10 - 45) + 45;
    EXPECT_NEAR(GetStrokeSmoothedSpeed(), (1 - e) * (10 - s1) + s1, 1e-3);
    const double p2 = 0.92166972 * std::log(s1 + 16.444647) - 3.2955620;
    EXPECT_NEAR(stroke.inputPoints[2].pressure, std::max(0.0, p2), 1e-4);
    // The first point is extrapolated from the next two, unclamped.
    EXPECT_NEAR(stroke.inputPoints[0].pressure, 2 * stroke.inputPoints[1].pressure - stroke.inputPoints[2].pressure,
                1e-12);
}

TEST_F(CStrokeTest, SmoothingStepIsRoundedAsStated) {
    // 10 pixels in 6 ms at a unit length of 10: the step's time as a float,
    // its exponential in double, 1 - e rounded to float, the update in double.
    stroke.unitLength = 10.0f;
    SetStrokeSmoothedSpeed(45.0f);
    stroke.inputPoints = {{0, 0, 0, 0}, {10, 0, 6, 0}};
    stroke.SimulatePressure();
    const double dt = 6.0 / 1000.0;
    // The expected value repeats each rounding step, so the comparison can be exact. The speed is
    // 10 pixels / 0.006 s / 10 ≈ 166.7 units/s.
    const float keep = static_cast<float>(1.0 - std::exp(static_cast<double>(static_cast<float>(dt)) / -0.08));
    const double v = 10.0 / dt / 10.0;
    EXPECT_EQ(GetStrokeSmoothedSpeed(), static_cast<float>(keep * (v - 45.0) + 45.0));
}

TEST_F(CStrokeTest, EqualTimesRepeatThePressureAndLeaveTheSpeed) {
    stroke.unitLength = 10.0f;
    SetStrokeSmoothedSpeed(60.0f);
    stroke.inputPoints = {{0, 0, 0, 0}, {10, 0, 50, 0}, {20, 0, 50, 0}, {30, 0, 50, 0}};
    stroke.SimulatePressure();
    const float afterFirst = GetStrokeSmoothedSpeed();
    // A step of zero time copies the previous pressure and leaves the smoothed speed unchanged.
    // Only the first step, which takes 50 ms, moved it off 60.
    EXPECT_EQ(stroke.inputPoints[2].pressure, stroke.inputPoints[1].pressure);
    EXPECT_EQ(stroke.inputPoints[3].pressure, stroke.inputPoints[1].pressure);
    EXPECT_NE(afterFirst, 60.0f);

    // Two points: the first keeps 0.
    stroke.inputPoints = {{0, 0, 0, 0}, {10, 0, 50, 0}};
    stroke.SimulatePressure();
    EXPECT_EQ(stroke.inputPoints[0].pressure, 0.0);

    // A unit length of 0 gives no pressure at all.
    stroke.unitLength = 0.0f;
    stroke.inputPoints = {{0, 0, 0, 0}, {10, 0, 50, 0}, {20, 0, 60, 0}};
    stroke.SimulatePressure();
    for (const StrokeInputPoint& p : stroke.inputPoints) EXPECT_EQ(p.pressure, 0.0);
}

TEST_F(CStrokeTest, ResamplingFillsGapsEveryStep) {
    // A 100-unit gap at step 5 gives 20 steps, so 21 points, with time interpolated along with x.
    // A 12-unit gap gets one point at 5 plus the end point. A 7-unit gap gets its midpoint, 3.5 at
    // time 5.
    stroke.Resample(std::vector<StrokeSample>{{0, 0, 0}, {100, 0, 100}}, 1.0, 5);
    ASSERT_EQ(stroke.inputPoints.size(), 21u);
    EXPECT_DOUBLE_EQ(stroke.inputPoints[19].x, 95.0);
    EXPECT_DOUBLE_EQ(stroke.inputPoints[19].time, 95.0);
    stroke.Resample(std::vector<StrokeSample>{{0, 0, 0}, {12, 0, 10}}, 1.0, 5);
    ASSERT_EQ(stroke.inputPoints.size(), 3u);
    EXPECT_DOUBLE_EQ(stroke.inputPoints[1].x, 5.0);
    stroke.Resample(std::vector<StrokeSample>{{0, 0, 0}, {7, 0, 10}}, 1.0, 5);
    ASSERT_EQ(stroke.inputPoints.size(), 3u);
    EXPECT_DOUBLE_EQ(stroke.inputPoints[1].x, 3.5);
    EXPECT_DOUBLE_EQ(stroke.inputPoints[1].time, 5.0);
}

TEST_F(CStrokeTest, ZeroWidthStrokeIsAnalysedAtItsWrittenSize) {
    // A width of 0 still gives the three key points of the right angle, and each segment counts as
    // long.
    Analyse(stroke, Polyline({{0, 0, 0}, {200, 0, 0}, {200, 200, 0}}), 0.0f);
    EXPECT_EQ(stroke.keyPoints.size(), 3u);
    for (const StrokeSegment& s : stroke.segments) EXPECT_EQ(s.longFlag, 1);
}

// Copying a segment copies its fields but not its track. The copy constructor gives an empty
// track, the source keeps its one quad, and assignment clears the track the target already had.
TEST(StrokeSegment, CopyStartsWithAnEmptyTrack) {
    StrokeSegment a;
    a.code = 3;
    a.Track().MoveTo(0, 0);
    a.Track().AddQuadTo(1, 1, 2, 2);
    StrokeSegment b(a);
    EXPECT_EQ(b.code, 3);
    EXPECT_TRUE(b.Track().IsEmpty());
    EXPECT_EQ(a.Track().GetSegmentCount(), 1u);
    StrokeSegment c;
    c.Track().MoveTo(0, 0);
    c.Track().AddQuadTo(1, 1, 2, 2);
    c = a;
    EXPECT_TRUE(c.Track().IsEmpty());
    EXPECT_EQ(c.code, 3);
}

}  // namespace
}  // namespace kelm
