/*
 * Checks the recorded action kinds on their own, without any history. Each action takes an id from
 * the global ActionIdCounter when it is constructed, so tests that compare ids reset the counter
 * first. The tests cover the type numbers and stored fields of every kind, the type-checked
 * ActionAs conversion, id wraparound, ActionStroke's point storage with its separate pen-pressure
 * overrides, and ActionDrawImage's ownership of its image.
 */
#include <gtest/gtest.h>

#include <memory>

#include "recording/ActionChangePen.h"
#include "recording/ActionDrawImage.h"
#include "recording/ActionFillColor.h"
#include "recording/ActionIdCounter.h"
#include "recording/ActionMove.h"
#include "recording/ActionSetPen.h"
#include "recording/ActionStroke.h"
#include "recording/ActionZoom.h"

namespace kelm {
namespace {

TEST(IAction, EachKindCarriesItsTypeNumberTimesAndData) {
    // Ids follow construction order, so the seven actions below get 100 through 106.
    ActionIdCounter::ResetForTests(100);
    // For most kinds the first two arguments are the start and the duration; ActionStroke takes
    // its cursor id first.
    ActionMove move(10, 1, -3, 7);
    ActionZoom zoom(20, 2, 1.5f);
    ActionChangePen change(30, 3, 999);
    ActionSetPen setPen(40, 4, "W=12;");
    ActionStroke stroke(2, 50, 5);
    ActionFillColor fill(60, 6, 4, 5, 0x80FF0000u);
    // A start wider than 32 bits is kept whole, as the check of GetStart below shows.
    ActionDrawImage image(0xFFFFFFFFFFull, 7, nullptr, 1, 2, 3, 4, 5, 6);

    const IAction* all[] = {&move, &zoom, &change, &setPen, &stroke, &fill, &image};
    for (int i = 0; i < 7; ++i) {
        // Type numbers run 1 to 7 in the order of the array.
        EXPECT_EQ(all[i]->GetType(), i + 1);
        EXPECT_EQ(all[i]->GetId(), 100 + i);
        EXPECT_EQ(all[i]->GetDuration(), static_cast<std::uint32_t>(i + 1));
    }
    EXPECT_EQ(image.GetStart(), 0xFFFFFFFFFFull);
    EXPECT_EQ(move.GetX(), -3);
    EXPECT_EQ(move.GetY(), 7);
    EXPECT_EQ(zoom.GetZoom(), 1.5f);
    EXPECT_EQ(change.GetPenType(), 999);
    EXPECT_EQ(setPen.GetText(), "W=12;");
    EXPECT_EQ(stroke.GetCursorId(), 2);
    EXPECT_EQ(fill.GetColor(), 0x80FF0000u);
    EXPECT_EQ(image.GetSrcWidth(), 5);
    EXPECT_EQ(image.GetSrcHeight(), 6);
}

TEST(IAction, ConversionChecksTheTypeFirst) {
    ActionMove move(0, 0, 1, 2);
    IAction* action = &move;
    // ActionAs returns the action only when its type matches, and null for another type or a null
    // input.
    EXPECT_EQ(ActionAs<ActionMove>(action), &move);
    EXPECT_EQ(ActionAs<ActionZoom>(action), nullptr);
    EXPECT_EQ(ActionAs<ActionStroke>(static_cast<IAction*>(nullptr)), nullptr);
}

TEST(ActionIdCounter, ConsecutiveActionsDifferByOneAndTheCounterWrapsWithoutFault) {
    ActionIdCounter::ResetForTests(0x7FFFFFFF);
    ActionMove a(0, 0, 0, 0);
    ActionMove b(0, 0, 0, 0);
    EXPECT_EQ(a.GetId(), 0x7FFFFFFF);
    // After the largest int32 id the next id is the smallest int32, with no overflow fault.
    EXPECT_EQ(b.GetId(), static_cast<std::int32_t>(0x80000000u));
    ActionIdCounter::ResetForTests();
    // ResetForTests without an argument starts again at 0.
    EXPECT_EQ(ActionIdCounter::Peek(), 0);
    ActionZoom c(0, 0, 1.0f);
    ActionZoom d(0, 0, 1.0f);
    EXPECT_EQ(d.GetId() - c.GetId(), 1);
}

TEST(ActionStroke, AppendsAndReadsPointsByPositionAndClearsThem) {
    ActionStroke stroke(1, 5000, 0);
    EXPECT_EQ(stroke.GetPointCount(), 0u);
    // Reading past the last point gives null, whether the stroke is empty or has 1000 points.
    EXPECT_EQ(stroke.GetPoint(0), nullptr);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(stroke.AddPoint({float(i), float(-i), 0.5f, 0.0f, 0.0f, 5000u + i}));
    }
    ASSERT_EQ(stroke.GetPointCount(), 1000u);
    EXPECT_EQ(*stroke.GetPoint(999), (StrokePoint{999.0f, -999.0f, 0.5f, 0.0f, 0.0f, 5999u}));
    EXPECT_EQ(stroke.GetPoint(1000), nullptr);
    stroke.ClearPoints();
    EXPECT_EQ(stroke.GetPointCount(), 0u);
    EXPECT_EQ(stroke.GetPoint(0), nullptr);
}

TEST(ActionStroke, ReservesAndAppendsPointsInBulkAfterThoseItHas) {
    ActionStroke stroke(1, 0, 0);
    ASSERT_TRUE(stroke.AddPoint({1, 1, 1, 0, 0, 1}));
    ASSERT_TRUE(stroke.ReservePoints(3));
    const StrokePoint more[] = {{2, 2, 1, 0, 0, 2}, {3, 3, 1, 0, 0, 3}};
    ASSERT_TRUE(stroke.AddPoints(more));
    // An empty list appends nothing and still succeeds.
    ASSERT_TRUE(stroke.AddPoints({}));
    ASSERT_EQ(stroke.GetPointCount(), 3u);
    EXPECT_EQ(stroke.GetPoint(0)->time, 1u);
    EXPECT_EQ(*stroke.GetPoint(2), more[1]);
    // A request no memory can satisfy fails and leaves the points as they were.
    EXPECT_FALSE(stroke.ReservePoints(std::size_t{1} << 62));
    EXPECT_EQ(stroke.GetPointCount(), 3u);
}

TEST(ActionStroke, KeepsThePensPressuresOnlyWhereOneDiffersFromTheRecordedOne) {
    ActionStroke stroke(1, 0, 0);
    for (float p : {0.2f, 0.4f, -1.0f}) {
        stroke.AddPoint({0, 0, p, 0, 0, 0});
    }
    // An override equal to the recorded pressure succeeds but stores nothing.
    EXPECT_TRUE(stroke.SetPenPressure(1, 0.4f));  // the same: nothing kept
    EXPECT_FALSE(stroke.HasPenPressures());
    // Index 3 is past the three points, so the call fails.
    EXPECT_FALSE(stroke.SetPenPressure(3, 0.5f));  // no such point
    EXPECT_TRUE(stroke.SetPenPressure(1, 0.7f));
    ASSERT_TRUE(stroke.HasPenPressures());
    stroke.AddPoint({0, 0, 0.9f, 0, 0, 0});
    const StrokePoint more[] = {{0, 0, 0.3f, 0, 0, 0}};
    stroke.AddPoints(more);
    // Points added after overrides exist report their own recorded pressures (0.9, 0.3), while
    // point 1 keeps its override of 0.7.
    const float expected[] = {0.2f, 0.7f, -1.0f, 0.9f, 0.3f};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(stroke.GetPenPressure(i), expected[i]) << i;
    }
    stroke.ClearPoints();
    // ClearPoints drops the overrides along with the points.
    EXPECT_FALSE(stroke.HasPenPressures());
    EXPECT_EQ(stroke.GetReplayState(), nullptr);
}

TEST(ActionStroke, PointsAddedOneByOneKeepTheirValuesAndPenPressuresAsTheStrokeGrows) {
    ActionStroke stroke(1, 0, 0);
    for (int i = 0; i < 1000; ++i) {
        const float x = static_cast<float>(i);
        ASSERT_TRUE(stroke.AddPoint({x, -x, 0.5f, 0, 0, static_cast<std::uint64_t>(i)}));
        if (i == 3) {
            ASSERT_TRUE(stroke.SetPenPressure(2, 0.25f));
        } else if (i > 3) {
            // Each new point is overridden right after it is added, so the overrides must keep up
            // as storage grows. At i = 500 the new value 0.5 equals the recorded one, so nothing
            // is stored and the point still reads 0.5.
            ASSERT_TRUE(stroke.SetPenPressure(static_cast<std::size_t>(i), x / 1000.0f));
        }
    }
    ASSERT_EQ(stroke.GetPointCount(), 1000u);
    for (std::size_t i = 0; i < 1000; ++i) {
        const float x = static_cast<float>(i);
        ASSERT_EQ(*stroke.GetPoint(i), (StrokePoint{x, -x, 0.5f, 0, 0, i})) << i;
        // Points 0, 1 and 3 are never overridden and read their recorded 0.5.
        const float pen = i == 2 ? 0.25f : i > 3 ? x / 1000.0f : 0.5f;
        ASSERT_EQ(stroke.GetPenPressure(i), pen) << i;
    }
}

TEST(ActionDrawImage, OwnsItsImageAndFreesItWithTheAction) {
    std::weak_ptr<gfx::Image> watch;
    {
        ActionDrawImage action(0, 0, gfx::Bitmap::Create(4, 3), 0, 0, 0, 0, 4, 3);
        ASSERT_NE(action.GetImage(), nullptr);
        EXPECT_EQ(action.GetImage()->GetWidth(), 4);
        // The weak pointer expires once the action is gone, so the action held the only shared
        // owner.
        watch = action.GetSharedImage();
    }
    EXPECT_TRUE(watch.expired());
    // Without an image there is nothing to free.
    ActionDrawImage empty(0, 0, nullptr, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(empty.GetImage(), nullptr);
}

}  // namespace
}  // namespace kelm
