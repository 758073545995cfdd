/*
 * Checks how a touch track chains quadratic pieces. MoveTo only sets the end point, and each
 * AddQuadTo starts at the current end and moves it. New pieces carry a negative cached length,
 * meaning not yet measured, and clearing the pieces keeps the end point.
 */
#include <gtest/gtest.h>

#include "pens/TouchTrack.h"

namespace kelm {
namespace {

TEST(TouchTrack, NewTrackIsEmptyWithItsEndAtTheOrigin) {
    TouchTrack track;
    EXPECT_TRUE(track.IsEmpty());
    EXPECT_EQ(track.GetEndPoint(), (gfx::PointF{0, 0}));
    track.AddQuadTo(1, 1, 2, 2);  // a piece before any MoveTo starts at a defined point
    EXPECT_EQ(track.GetSegment(0).Start(), (gfx::PointF{0, 0}));
}

TEST(TouchTrack, PiecesChainFromTheEndPointAndStartUnmeasured) {
    TouchTrack track;
    track.MoveTo(10, 20);
    EXPECT_TRUE(track.IsEmpty());
    track.AddQuadTo(11, 21, 12, 22);
    track.AddQuadTo(5, 5, 5, 5);
    track.AddQuadTo(5, 5, 5, 5);  // degenerate pieces are kept like any other
    ASSERT_EQ(track.GetSegmentCount(), 3u);
    EXPECT_EQ(track.GetSegment(0).Start(), (gfx::PointF{10, 20}));
    EXPECT_EQ(track.GetSegment(0).Control(), (gfx::PointF{11, 21}));
    EXPECT_EQ(track.GetSegment(0).End(), (gfx::PointF{12, 22}));
    EXPECT_EQ(track.GetSegment(1).Start(), (gfx::PointF{12, 22}));
    // The zero-length piece still moves the end to (5, 5), so the next piece starts there.
    EXPECT_EQ(track.GetSegment(2).Start(), (gfx::PointF{5, 5}));
    EXPECT_EQ(track.GetEndPoint(), (gfx::PointF{5, 5}));
    for (const TrackSegment& piece : track.Segments()) EXPECT_LT(piece.CachedLength(), 0.0f);
}

TEST(TouchTrack, ClearingKeepsTheEndPoint) {
    TouchTrack track;
    track.MoveTo(1, 2);
    track.AddQuadTo(3, 4, 5, 6);
    track.ClearSegments();
    EXPECT_TRUE(track.IsEmpty());
    EXPECT_EQ(track.GetEndPoint(), (gfx::PointF{5, 6}));
    // The piece after a clear continues from the last end, not from a fresh MoveTo.
    track.AddQuadTo(7, 7, 8, 8);
    EXPECT_EQ(track.GetSegment(0).Start(), (gfx::PointF{5, 6}));
}

}  // namespace
}  // namespace kelm
