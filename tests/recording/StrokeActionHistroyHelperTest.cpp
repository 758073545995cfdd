/*
 * Checks StrokeActionHistroyHelper, which records actions into a StrokeActionHistroy. Start stamps
 * come from the active ManualClock, truncated to 32 bits, and carry no duration. A stroke stays
 * open per cursor id until it is ended, replaced, cleared or removed from the history, and points
 * go only to the open stroke of their cursor. Each point's stored time is the stroke's start plus
 * the point's distance from the stroke's first point. The last tests cover a missing history, a
 * listener that refuses additions, and AddStroke, which opens a stroke with a given start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/win/ManualClock.h"
#include "recording/ActionChangePen.h"
#include "recording/ActionDrawImage.h"
#include "recording/ActionFillColor.h"
#include "recording/ActionZoom.h"
#include "recording/ActionMove.h"
#include "recording/ActionSetPen.h"
#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/StrokeActionHistroyListener.h"

namespace kelm {
namespace {

class StrokeActionHistroyHelperTest : public ::testing::Test {
protected:
    // Point times of a stroke, in order.
    static std::vector<std::uint64_t> Times(const ActionStroke* stroke) {
        std::vector<std::uint64_t> times;
        for (std::size_t i = 0; i < stroke->GetPointCount(); ++i) {
            times.push_back(stroke->GetPoint(i)->time);
        }
        return times;
    }

    // Members are built in declaration order, so the clock exists before anything records.
    win::ManualClock clock{5000};
    StrokeActionHistroy history;
    StrokeActionHistroyHelper recorder{&history};
};

TEST_F(StrokeActionHistroyHelperTest, StampsActionsWithTheLow32BitsOfTheClockAndNoDuration) {
    ActionMove* move = recorder.RecordMove(3, 4);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->GetStart(), 5000u);
    EXPECT_EQ(move->GetDuration(), 0u);
    // The clock now reads 5000 + 2^32, whose low 32 bits are 5000 again.
    clock.Advance(0x100000000ull);  // past 2^32 ms the stamps wrap
    EXPECT_EQ(recorder.RecordSetPen("W=1;")->GetStart(), 5000u);
    EXPECT_EQ(recorder.RecordZoom(2.0f)->GetStart(), 5000u);
    EXPECT_EQ(recorder.RecordChangePen(1)->GetStart(), 5000u);
    EXPECT_EQ(recorder.RecordFillColor(1, 2, 3)->GetStart(), 5000u);
    ActionDrawImage* image = recorder.RecordDrawImage(gfx::Bitmap::Create(2, 2), 1, 2, 0, 0, 2, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->GetImage(), nullptr);
    // Each of the six Record calls added one action.
    EXPECT_EQ(history.GetCount(), 6u);
}

TEST_F(StrokeActionHistroyHelperTest, PointsKeepTheirSpacingFromTheStrokesStart) {
    struct Case {
        std::vector<std::uint64_t> pointTimes;
        std::vector<std::uint64_t> stored;
    };
    // Stored time is start + (point time − first point time): 1016 is 16 after 1000, giving 5016;
    // 990 gives 4990; 0x100000010 is 32 after 0xFFFFFFF0, giving 5032; equal times give 5000.
    const Case cases[] = {
        {{1000, 1016, 1050}, {5000, 5016, 5050}},
        {{1000, 990}, {5000, 4990}},                    // earlier than the first point
        {{0xFFFFFFF0ull, 0x100000010ull}, {5000, 5032}},  // the caller's clock wrapped
        {{9000, 9000}, {5000, 5000}},
    };
    for (const Case& c : cases) {
        // Each case opens a fresh stroke for cursor 1 after the previous one was ended.
        ActionStroke* stroke = recorder.RecordStroke(1);
        ASSERT_NE(stroke, nullptr);
        EXPECT_EQ(stroke->GetStart(), 5000u);
        for (std::uint64_t t : c.pointTimes) {
            recorder.AddStrokePoint(1, 1.0f, 2.0f, 0.5f, 0.0f, 0.0f, t);
        }
        recorder.EndStroke(1);
        EXPECT_EQ(Times(stroke), c.stored);
    }
}

TEST_F(StrokeActionHistroyHelperTest, AStartNearTheWrapStoresTimesBelowTwoToThe32) {
    win::ManualClock late(0xFFFFFFF0ull);
    ActionStroke* stroke = recorder.RecordStroke(1);
    recorder.AddStrokePoint(1, 0, 0, 1, 0, 0, 100);
    recorder.AddStrokePoint(1, 0, 0, 1, 0, 0, 132);
    // The stroke starts at the later clock's 0xFFFFFFF0; the second point is 32 ms on,
    // 0x100000010, which is stored as 0x10.
    EXPECT_EQ(Times(stroke), (std::vector<std::uint64_t>{0xFFFFFFF0ull, 0x10ull}));
}

TEST_F(StrokeActionHistroyHelperTest, TwoCursorsDrawingAtOnceFillTheirOwnStrokes) {
    ActionStroke* first = recorder.RecordStroke(1);
    ActionStroke* second = recorder.RecordStroke(2);
    recorder.AddStrokePoint(1, 1, 0, 1, 0, 0, 10);
    recorder.AddStrokePoint(2, 2, 0, 1, 0, 0, 11);
    recorder.AddStrokePoint(1, 3, 0, 1, 0, 0, 12);
    // Cursor 3 has no open stroke, so its point is dropped.
    recorder.AddStrokePoint(3, 9, 9, 1, 0, 0, 12);  // no open stroke: dropped
    ASSERT_EQ(first->GetPointCount(), 2u);
    EXPECT_EQ(first->GetPoint(1)->x, 3.0f);
    ASSERT_EQ(second->GetPointCount(), 1u);
    EXPECT_EQ(second->GetPoint(0)->x, 2.0f);
    EXPECT_EQ(first->GetPoint(0)->pressure, 1.0f);  // stored as given
}

TEST_F(StrokeActionHistroyHelperTest, ANewStrokeOfACursorReplacesItsUnendedOne) {
    ActionStroke* old = recorder.RecordStroke(1);
    recorder.AddStrokePoint(1, 0, 0, 1, 0, 0, 1);
    ActionStroke* fresh = recorder.RecordStroke(1);
    recorder.AddStrokePoint(1, 0, 0, 1, 0, 0, 2);
    recorder.AddStrokePoint(1, 0, 0, 1, 0, 0, 3);
    // The replaced stroke keeps its points but receives no more, and only one stroke stays open.
    EXPECT_EQ(old->GetPointCount(), 1u);
    EXPECT_EQ(fresh->GetPointCount(), 2u);
    EXPECT_EQ(recorder.GetOpenStrokeCount(), 1u);
    recorder.EndStroke(1);
    recorder.EndStroke(1);  // the second end does nothing
    // After EndStroke, cursor 1 has no open stroke and its points are dropped; both strokes remain
    // in the history.
    recorder.AddStrokePoint(1, 0, 0, 1, 0, 0, 4);
    EXPECT_EQ(fresh->GetPointCount(), 2u);
    EXPECT_EQ(history.GetCount(), 2u);
}

TEST_F(StrokeActionHistroyHelperTest, ClearForgetsOpenStrokesUntilTheNextStroke) {
    recorder.RecordStroke(1);
    // Clear empties the history and the open strokes, so a point for cursor 1 is dropped until a
    // new stroke opens.
    recorder.Clear();
    EXPECT_EQ(history.GetCount(), 0u);
    EXPECT_EQ(recorder.GetOpenStrokeCount(), 0u);
    recorder.AddStrokePoint(1, 0, 0, 1, 0, 0, 1);
    EXPECT_EQ(history.GetCount(), 0u);
    ActionStroke* next = recorder.RecordStroke(1);
    recorder.AddStrokePoint(1, 0, 0, 1, 0, 0, 1);
    EXPECT_EQ(next->GetPointCount(), 1u);
}

TEST_F(StrokeActionHistroyHelperTest, AnOpenStrokeDeletedByUndoAndAddGetsNoMorePoints) {
    recorder.RecordStroke(1);  // cursor 1 is drawing...
    recorder.AddStrokePoint(1, 0, 0, 1, 0, 0, 1);
    recorder.Undo(false);  // ...the host undoes it...
    ActionStroke* other = recorder.RecordStroke(2);  // ...and another cursor's stroke cuts it away
    // Only the new stroke remains in the history, while the undone one is gone.
    ASSERT_EQ(history.GetCount(), 1u);
    recorder.AddStrokePoint(1, 5, 5, 1, 0, 0, 2);  // must not reach the deleted stroke
    EXPECT_EQ(recorder.GetOpenStrokeCount(), 1u);
    // Cursor 2's stroke is untouched, because the point belonged to cursor 1.
    EXPECT_EQ(other->GetPointCount(), 0u);
}

TEST_F(StrokeActionHistroyHelperTest, NonFiniteOrHugeValuesAreRefused) {
    ActionStroke* stroke = recorder.RecordStroke(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A NaN or infinity in any of the five float values rejects the point, as does an x of 3e7.
    recorder.AddStrokePoint(1, nan, 0, 1, 0, 0, 1);
    recorder.AddStrokePoint(1, 0, inf, 1, 0, 0, 1);
    recorder.AddStrokePoint(1, 0, 0, nan, 0, 0, 1);
    recorder.AddStrokePoint(1, 0, 0, 1, -inf, 0, 1);
    recorder.AddStrokePoint(1, 0, 0, 1, 0, nan, 1);
    recorder.AddStrokePoint(1, 3e7f, 0, 1, 0, 0, 1);
    EXPECT_EQ(stroke->GetPointCount(), 0u);
    // Coordinates of magnitude 16777216 and a pressure of -1 are still accepted.
    recorder.AddStrokePoint(1, -16777216.0f, 16777216.0f, -1.0f, 0, 0, 1);
    EXPECT_EQ(stroke->GetPointCount(), 1u);
}

TEST(StrokeActionHistroyHelper, WithoutAHistoryOrWithARefusingListenerNothingOpens) {
    win::ManualClock clock(0);
    StrokeActionHistroyHelper orphan(nullptr);
    // With no history nothing is recorded or opened.
    EXPECT_EQ(orphan.RecordStroke(1), nullptr);
    orphan.AddStrokePoint(1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(orphan.GetOpenStrokeCount(), 0u);
    auto image = gfx::Bitmap::Create(1, 1);
    EXPECT_EQ(orphan.RecordDrawImage(std::move(image), 0, 0, 0, 0, 1, 1), nullptr);
    // The refused image is not consumed: the caller's pointer still holds it after the move.
    EXPECT_NE(image, nullptr);

    struct Refuser : StrokeActionHistroyListener {
        bool BeforeAdd(IAction*) override { return false; }
        bool AfterAdd(IAction*) override { return true; }
        void OnUndo() override {}
        void OnRedo() override {}
        bool OnReplay(IAction*) override { return true; }
    } refuser;
    StrokeActionHistroy history;
    StrokeActionHistroyHelper recorder(&history, &refuser);
    // When BeforeAdd refuses, both RecordStroke and AddStroke return null and nothing opens.
    EXPECT_EQ(recorder.RecordStroke(1), nullptr);
    EXPECT_EQ(recorder.AddStroke(1, 0, 0), nullptr);
    EXPECT_EQ(recorder.GetOpenStrokeCount(), 0u);
}

TEST(StrokeActionHistroyHelper, TheLoadersAddStrokeOpensTheStrokeWithItsOwnStart) {
    StrokeActionHistroy history;
    StrokeActionHistroyHelper recorder(&history);
    // The start is passed in rather than read from a clock, and no ManualClock exists in this
    // test.
    ActionStroke* stroke = recorder.AddStroke(4, 123456789012ull, 0);
    ASSERT_NE(stroke, nullptr);
    recorder.AddStrokePoint(4, 0, 0, 1, 0, 0, 123456789012ull);
    recorder.AddStrokePoint(4, 0, 0, 1, 0, 0, 123456789112ull);
    // Point times keep only the low 32 bits of the start.
    EXPECT_EQ(stroke->GetPoint(0)->time, 123456789012ull & 0xFFFFFFFFull);
    // The second point is 100 ms after the first, so it is stored 100 above the truncated start.
    EXPECT_EQ(stroke->GetPoint(1)->time, (123456789012ull & 0xFFFFFFFFull) + 100);
}

}  // namespace
}  // namespace kelm
