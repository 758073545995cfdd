#include <gtest/gtest.h>

#include <cmath>

#include "pens/TouchTrack.h"
#include "pens/TrackMeasure.h"

namespace kelm {
namespace {

// Two straight pieces: 3 along +x from the origin, then 4 along +y.
void MakeCorner(TouchTrack& track) {
    track.MoveTo(0, 0);
    track.AddQuadTo(1.5f, 0, 3, 0);
    track.AddQuadTo(3, 2, 3, 4);
}

TEST(TrackMeasure, EmptyOrMissingTrackHasNoLengthAndNoPoints) {
    TouchTrack track;
    TrackMeasure measure(&track);
    gfx::PointF point, tangent;
    EXPECT_EQ(measure.GetLength(), 0.0f);
    EXPECT_FALSE(measure.GetPointAt(0, &point, &tangent));

    TrackMeasure none(nullptr);
    EXPECT_EQ(none.GetLength(), 0.0f);
    EXPECT_FALSE(none.GetPointAt(0, &point, &tangent));

    MakeCorner(track);
    EXPECT_FALSE(measure.GetPointAt(1, nullptr, &tangent));
    EXPECT_FALSE(measure.GetPointAt(1, &point, nullptr));

    TouchTrack still;  // pieces, but a total of 0
    still.MoveTo(2, 2);
    still.AddQuadTo(2, 2, 2, 2);
    TrackMeasure stillMeasure(&still);
    EXPECT_FALSE(stillMeasure.GetPointAt(0, &point, &tangent));
}

TEST(TrackMeasure, PointsAndTangentsAtArcLengths) {
    TouchTrack track;
    MakeCorner(track);
    TrackMeasure measure(&track);
    EXPECT_FLOAT_EQ(measure.GetLength(), 7.0f);

    struct Case {
        float s;
        gfx::PointF point;
        gfx::PointF tangent;
    };
    const Case cases[] = {
        {0.0f, {0, 0}, {1, 0}},
        {1.5f, {1.5f, 0}, {1, 0}},
        {3.0f, {3, 0}, {1, 0}},      // the first piece's end (t = 1), not the second's start
        {3.5f, {3, 0.5f}, {0, 1}},   // second piece at t = 0.125
        {-1.0f, {0, 0}, {1, 0}},     // clamped to the start
        {100.0f, {3, 4}, {0, 1}},    // clamped to the end
        {7.0f, {3, 4}, {0, 1}},
    };
    for (const Case& c : cases) {
        gfx::PointF point, tangent;
        ASSERT_TRUE(measure.GetPointAt(c.s, &point, &tangent)) << c.s;
        EXPECT_FLOAT_EQ(point.X, c.point.X) << c.s;
        EXPECT_FLOAT_EQ(point.Y, c.point.Y) << c.s;
        EXPECT_FLOAT_EQ(tangent.X, c.tangent.X) << c.s;
        EXPECT_FLOAT_EQ(tangent.Y, c.tangent.Y) << c.s;
    }
}

TEST(TrackMeasure, ParameterRunsLinearlyWithArcLengthWithinAPiece) {
    TouchTrack track;
    track.MoveTo(0, 0);
    track.AddQuadTo(50, 100, 100, 0);
    TrackMeasure measure(&track);
    gfx::PointF point, tangent;
    ASSERT_TRUE(measure.GetPointAt(measure.GetLength() / 2, &point, &tangent));
    EXPECT_FLOAT_EQ(point.X, 50.0f);  // t = 0.5: the apex of the symmetric arch
    EXPECT_FLOAT_EQ(point.Y, 50.0f);
    EXPECT_FLOAT_EQ(tangent.X, 1.0f);
    EXPECT_NEAR(tangent.Y, 0.0f, 1e-6);
    EXPECT_NEAR(std::hypot(tangent.X, tangent.Y), 1.0, 1e-6);
}

TEST(TrackMeasure, ZeroLengthPiecesAreSteppedOver) {
    TouchTrack track;
    track.MoveTo(0, 0);
    track.AddQuadTo(5, 0, 10, 0);
    track.AddQuadTo(10, 0, 10, 0);
    track.AddQuadTo(15, 0, 20, 0);
    track.AddQuadTo(20, 0, 20, 0);
    TrackMeasure measure(&track);
    gfx::PointF point, tangent;
    ASSERT_TRUE(measure.GetPointAt(10.0f, &point, &tangent));  // the first piece's end
    EXPECT_EQ(point, (gfx::PointF{10, 0}));
    EXPECT_EQ(tangent, (gfx::PointF{1, 0}));
    ASSERT_TRUE(measure.GetPointAt(20.0f, &point, &tangent));  // the third piece's end
    EXPECT_EQ(point, (gfx::PointF{20, 0}));
    EXPECT_EQ(tangent, (gfx::PointF{1, 0}));
}

TEST(TrackMeasure, ZeroDirectionWritesThePointButNotTheTangent) {
    // A closing piece whose control point is its end has no direction at t = 1.
    TouchTrack track;
    track.MoveTo(0, 0);
    track.AddQuadTo(0, 10, 0, 10);
    TrackMeasure measure(&track);
    gfx::PointF point{-1, -1};
    gfx::PointF tangent{7, 7};
    EXPECT_FALSE(measure.GetPointAt(100.0f, &point, &tangent));
    EXPECT_EQ(point, (gfx::PointF{0, 10}));
    EXPECT_EQ(tangent, (gfx::PointF{7, 7}));
}

TEST(TrackMeasure, PieceLengthsAreMeasuredOnce) {
    TouchTrack track;
    MakeCorner(track);
    TrackMeasure measure(&track);
    const float first = measure.GetLength();
    EXPECT_FLOAT_EQ(track.GetSegment(0).CachedLength(), 3.0f);
    EXPECT_FLOAT_EQ(track.GetSegment(1).CachedLength(), 4.0f);
    EXPECT_EQ(measure.GetLength(), first);
    track.AddQuadTo(3, 6, 3, 8);
    EXPECT_LT(track.GetSegment(2).CachedLength(), 0.0f);
    EXPECT_FLOAT_EQ(measure.GetLength(), 11.0f);
}

}  // namespace
}  // namespace kelm
