/*
 * Tests StrokeActionHistroy directly, as an ordered list of owned actions with an optional current
 * index. Describe prints every action's x with the current one in brackets, so each test checks
 * the list and the current index as one string. A counting change listener checks that listeners
 * are told once before each real change and not at all when nothing changes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "recording/ActionMove.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroyChangeListener.h"

namespace kelm {
namespace {

struct CountingChangeListener : StrokeActionHistroyChangeListener {
    void BeforeHistoryChange() override { ++calls; }
    int calls = 0;
};

// The x is the only field that varies, and Describe uses it to tell the actions apart.
std::unique_ptr<IAction> NewMove(int x) { return std::make_unique<ActionMove>(0, 0, x, 0); }

// The x of every action, with the current one in brackets: "0 [1] 2".
std::string Describe(const StrokeActionHistroy& history) {
    std::string text;
    for (std::size_t i = 0; i < history.GetCount(); ++i) {
        // The current index is optional, so when none is set the comparison is always false and no
        // brackets are printed.
        const bool current = history.GetCurrentIndex() == i;
        text += (i ? " " : "");
        text += current ? "[" : "";
        // The cast relies on every action being an ActionMove, as NewMove makes them.
        text += std::to_string(static_cast<const ActionMove*>(history.GetAction(i))->GetX());
        text += current ? "]" : "";
    }
    return text;
}

TEST(StrokeActionHistroy, AppendCutsTheRedoTailAndMakesTheActionCurrent) {
    StrokeActionHistroy history;
    for (int x = 0; x < 4; ++x) {
        auto action = NewMove(x);
        ASSERT_TRUE(history.AppendAsCurrent(action));
        // On success, AppendAsCurrent takes ownership and empties the caller's pointer.
        EXPECT_EQ(action, nullptr);
    }
    EXPECT_EQ(Describe(history), "0 1 2 [3]");
    history.SetCurrentIndex(1);
    EXPECT_EQ(Describe(history), "0 [1] 2 3");
    auto action = NewMove(9);
    ASSERT_TRUE(history.AppendAsCurrent(action));
    // With index 1 current, the actions with x 2 and 3 are dropped before 9 is appended.
    EXPECT_EQ(Describe(history), "0 1 [9]");
    history.SetCurrentIndex(std::nullopt);
    action = NewMove(7);
    ASSERT_TRUE(history.AppendAsCurrent(action));
    // With no current index, appending drops every earlier action.
    EXPECT_EQ(Describe(history), "[7]");
}

TEST(StrokeActionHistroy, ReadsByPositionAndFindsItsOwnActionsOnly) {
    StrokeActionHistroy history;
    EXPECT_EQ(history.GetFirst(), nullptr);
    EXPECT_EQ(history.GetLast(), nullptr);
    EXPECT_EQ(history.GetCurrent(), nullptr);
    for (int x = 0; x < 3; ++x) {
        auto action = NewMove(x);
        history.AppendAsCurrent(action);
    }
    EXPECT_EQ(history.GetAction(3), nullptr);
    EXPECT_EQ(history.IndexOf(history.GetAction(2)), 2u);
    ActionMove stranger(0, 0, 0, 0);
    // IndexOf gives nullopt for an action the history does not hold, and for null.
    EXPECT_EQ(history.IndexOf(&stranger), std::nullopt);
    EXPECT_EQ(history.IndexOf(nullptr), std::nullopt);
    // An index past the end reads as no current action, so the truncate that follows empties the
    // list.
    history.SetCurrentIndex(7);  // past the end: none
    EXPECT_EQ(history.GetCurrent(), nullptr);
    history.TruncateAfterCurrent();
    EXPECT_EQ(history.GetCount(), 0u);
}

TEST(StrokeActionHistroy, TellsChangeListenersOnceBeforeEachChangeAndNeverForNoChange) {
    StrokeActionHistroy history;
    CountingChangeListener listener;
    history.AddChangeListener(&listener);
    // Duplicate registration is ignored, and clearing, truncating or unsetting the index of an
    // empty history changes nothing, so the count stays 0.
    history.AddChangeListener(&listener);  // once is enough
    history.Clear();
    history.TruncateAfterCurrent();
    history.SetCurrentIndex(std::nullopt);
    EXPECT_EQ(listener.calls, 0);

    for (int x = 0; x < 3; ++x) {
        auto action = NewMove(x);
        history.AppendAsCurrent(action);
    }
    EXPECT_EQ(listener.calls, 3);
    history.SetCurrentIndex(0);
    // Setting the same index a second time is no change and does not count.
    history.SetCurrentIndex(0);
    EXPECT_EQ(listener.calls, 4);
    auto action = NewMove(5);
    // The tail cut and the append count as a single change.
    history.AppendAsCurrent(action);  // cuts the tail in the same change
    EXPECT_EQ(listener.calls, 5);
    history.SetCurrentIndex(std::nullopt);
    history.TruncateAfterCurrent();
    // Unsetting the index counts as change 6, and truncating the remaining actions counts as
    // change 7.
    EXPECT_EQ(listener.calls, 7);
    // PrepareForChange notifies even though nothing changes.
    history.PrepareForChange();
    EXPECT_EQ(listener.calls, 8);

    history.RemoveChangeListener(&listener);
    action = NewMove(2);
    history.AppendAsCurrent(action);
    history.Clear();
    EXPECT_EQ(listener.calls, 8);
}

}  // namespace
}  // namespace kelm
