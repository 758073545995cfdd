/*
 * Tests ActionTimeCalculator over a history that is filled through a support object: the total
 * play time it computes and the action it finds after a given time. Undoing shows that only the
 * first through the current action count.
 */
#include <gtest/gtest.h>

#include "recording/ActionMove.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroySupport.h"
#include "recording/playback/ActionTimeCalculator.h"

namespace kelm {
namespace {

class ActionTimeCalculatorTest : public ::testing::Test {
protected:
    StrokeActionHistroy history;
    StrokeActionHistroySupport support{&history};
    ActionTimeCalculator calculator{&history};
};

// The total is the latest start plus that action's duration, minus the earliest start. With starts
// 5000, 7000 (duration 300), 6000 and 7000 (duration 50) this gives 7300 - 5000 = 2300, and adding
// a start of 4000 gives 3300.
TEST_F(ActionTimeCalculatorTest, TotalRunsFromTheEarliestStartToTheLatestStartsEnd) {
    EXPECT_EQ(calculator.GetTotalTime(), 0u);
    support.AddMove(5000, 0, 0, 0);
    EXPECT_EQ(calculator.GetTotalTime(), 0u);  // one recorded action: its duration
    support.AddMove(7000, 300, 0, 0);
    support.AddMove(6000, 5000, 0, 0);  // ends later but starts earlier: not the latest
    support.AddMove(7000, 50, 0, 0);    // equal start: the earlier action stays
    EXPECT_EQ(calculator.GetTotalTime(), 2300u);
    support.AddMove(4000, 0, 0, 0);
    EXPECT_EQ(calculator.GetTotalTime(), 3300u);
}

TEST_F(ActionTimeCalculatorTest, OnlyTheFirstThroughTheCurrentActionCount) {
    support.AddMove(1000, 0, 0, 0);
    support.AddMove(2000, 0, 0, 0);
    support.AddMove(9000, 0, 0, 0);
    support.Undo(false);
    // After one undo, only the starts 1000 and 2000 count, which gives 1000.
    EXPECT_EQ(calculator.GetTotalTime(), 1000u);
    support.Undo(false);
    support.Undo(false);
    EXPECT_EQ(calculator.GetTotalTime(), 0u);
}

TEST_F(ActionTimeCalculatorTest, AStartOfZeroIsARealStart) {
    support.AddMove(0, 0, 0, 0);  // loaded files may count from 0
    support.AddMove(100, 0, 0, 0);
    support.AddMove(200, 0, 0, 0);
    // 0 is taken as the earliest start, so the total is 200 - 0 = 200.
    EXPECT_EQ(calculator.GetTotalTime(), 200u);
}

TEST_F(ActionTimeCalculatorTest, FindsTheFirstActionThatStartsAfterTheTarget) {
    support.AddMove(5000, 0, 1, 0);
    IAction* later = support.AddMove(7000, 0, 2, 0);
    support.AddMove(6000, 0, 3, 0);
    // In history order the move at 7000 comes before the one at 6000, so it is the one returned
    // for 5500.
    EXPECT_EQ(calculator.FindActionAfter(5500), later);
    EXPECT_EQ(calculator.FindActionAfter(4000), history.GetFirst());
    // The comparison is strict, so nothing starts after 7000.
    EXPECT_EQ(calculator.FindActionAfter(7000), nullptr);
    EXPECT_EQ(calculator.FindActionAfter(0), nullptr);
    EXPECT_EQ(calculator.GetListener(), nullptr);  // left at none after each use
}

}  // namespace
}  // namespace kelm
