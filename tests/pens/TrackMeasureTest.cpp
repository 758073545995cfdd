#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "pens/QuadLength.h"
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

// The walk from the head that the queries stand for: the total as the float
// sum of the piece lengths in order, and the piece that holds a target as the
// first one whose running sum reaches it.
struct WalkResult {
    bool found = false;
    gfx::PointF point{-7, -7};
    gfx::PointF tangent{-7, -7};
    float length = 0.0f;
};

WalkResult WalkFromTheHead(const TouchTrack& track, float s) {
    WalkResult r;
    std::vector<float> lengths;
    for (const TrackSegment& piece : track.Segments()) lengths.push_back(QuadLength(piece, 0.0f));
    for (float len : lengths) r.length = len + r.length;
    if (lengths.empty() || r.length == 0.0f) return r;
    float d = s;
    if (s < 0.0f) {
        d = 0.0f;
    } else if (r.length < s) {
        d = r.length;
    }
    float acc = 0.0f;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const float len = lengths[i];
        if (acc + len >= d) {
            const TrackSegment& piece = track.GetSegment(i);
            const float t = len > 0.0f ? (d - acc) / len : 0.0f;
            const gfx::PointF p0 = piece.Start(), c = piece.Control(), p1 = piece.End();
            const float ax = p1.X - 2.0f * c.X + p0.X, ay = p1.Y - 2.0f * c.Y + p0.Y;
            r.point = {(ax * t + 2.0f * (c.X - p0.X)) * t + p0.X, (ay * t + 2.0f * (c.Y - p0.Y)) * t + p0.Y};
            const float dx = 2.0f * (ax * t + (c.X - p0.X)), dy = 2.0f * (ay * t + (c.Y - p0.Y));
            const float w = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
            if (!(w > 0.0f)) return r;
            r.tangent = {dx / w, dy / w};
            r.found = true;
            return r;
        }
        acc = acc + len;
    }
    return r;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

float WalkedLength(const TouchTrack& track) { return WalkFromTheHead(track, 0.0f).length; }

// Every answer, bit for bit, is the walk's: the pens' ink depends on these
// floats. Targets go forwards, backwards, onto piece ends, past both ends.
TEST(TrackMeasure, AnswersAreTheWalkFromTheHeadBitForBit) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> step(-6.0f, 6.0f);
    TouchTrack track;
    TrackMeasure measure(&track);
    float x = 900.0f, y = 500.0f, lastX = x, lastY = y;
    track.MoveTo(x, y);
    int checked = 0;
    for (int i = 0; i < 3000; ++i) {
        if (i % 97 == 0) {
            track.AddQuadTo(lastX, lastY, lastX, lastY);  // a piece of length 0 now and then
        } else {
            x += step(rng);
            y += step(rng);
            track.AddQuadTo(lastX, lastY, (lastX + x) / 2.0f, (lastY + y) / 2.0f);
            lastX = x;
            lastY = y;
        }
        if (i % 50 != 0 && i < 2900) continue;
        const float total = measure.GetLength();
        std::vector<float> targets = {0.0f, -1.0f, total, total + 1.0f, total * 0.5f, total - 0.001f,
                                      std::numeric_limits<float>::infinity()};
        for (std::size_t k = 0; k < track.GetSegmentCount(); k += 37) {
            float end = 0.0f;
            for (std::size_t j = 0; j <= k; ++j) end = track.GetSegment(j).Length() + end;
            targets.push_back(end);
            targets.push_back(std::nextafter(end, 0.0f));
        }
        for (int k = 0; k < 20; ++k) targets.push_back(std::uniform_real_distribution<float>(0.0f, total)(rng));
        for (float s : targets) {
            const WalkResult want = WalkFromTheHead(track, s);
            gfx::PointF point{-7, -7}, tangent{-7, -7};
            const bool found = measure.GetPointAt(s, &point, &tangent);
            ASSERT_EQ(found, want.found) << s;
            ASSERT_TRUE(SameBits(point.X, want.point.X) && SameBits(point.Y, want.point.Y)) << s;
            ASSERT_TRUE(SameBits(tangent.X, want.tangent.X) && SameBits(tangent.Y, want.tangent.Y)) << s;
            ++checked;
        }
        ASSERT_TRUE(SameBits(total, WalkedLength(track)));
    }
    EXPECT_GT(checked, 3000);
}

// A piece that measures as NaN (geometry no pen lets in) ends what a walk can
// reach: targets before it are found, targets after it are not.
TEST(TrackMeasure, NaNPieceEndsTheReachableTrackAsTheWalkDoes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    TouchTrack track;
    track.MoveTo(0, 0);
    track.AddQuadTo(5, 0, 10, 0);
    track.AddQuadTo(15, 0, 20, 0);
    track.AddQuadTo(25, 0, nan, 0);
    track.AddQuadTo(35, 0, 40, 0);
    TrackMeasure measure(&track);
    EXPECT_TRUE(std::isnan(measure.GetLength()));
    for (float s : {-1.0f, 0.0f, 5.0f, 10.0f, 19.0f, 20.0f, 25.0f, 40.0f, 100.0f, inf, nan}) {
        const WalkResult want = WalkFromTheHead(track, s);
        gfx::PointF point{-7, -7}, tangent{-7, -7};
        EXPECT_EQ(measure.GetPointAt(s, &point, &tangent), want.found) << s;
        EXPECT_TRUE(SameBits(point.X, want.point.X) && SameBits(point.Y, want.point.Y)) << s;
    }
}

}  // namespace
}  // namespace kelm
