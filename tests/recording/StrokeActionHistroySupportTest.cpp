/*
 * Tests that StrokeActionHistroySupport builds each kind of action, asks its listener before and
 * tells it after appending the action to a StrokeActionHistroy, and moves the current action on
 * undo and redo. LogListener writes every callback as a letter plus the action id, and its public
 * fields let a test refuse adds, fail AfterAdd or stop a replay at a chosen call. The fixture
 * resets the shared id counter in SetUp so that ids start at 0, and each test compares the log
 * string with the history's count and current id.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "recording/ActionChangePen.h"
#include "recording/ActionDrawImage.h"
#include "recording/ActionFillColor.h"
#include "recording/ActionIdCounter.h"
#include "recording/ActionMove.h"
#include "recording/ActionSetPen.h"
#include "recording/ActionStroke.h"
#include "recording/ActionZoom.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroyListener.h"
#include "recording/StrokeActionHistroySupport.h"

namespace kelm {
namespace {

// Logs every callback as a short word: "b5 a5 u r p5".
class LogListener : public StrokeActionHistroyListener {
public:
    // The returned value decides whether the action enters the history: false makes the Add call
    // return nullptr and leaves the history as it was.
    bool BeforeAdd(IAction* action) override {
        Log("b", action);
        if (ActionDrawImage* image = ActionAs<ActionDrawImage>(action)) {
            // Only a weak reference is kept, so the listener never keeps the image alive; a test
            // checks that it expires together with a refused action.
            lastImage = image->GetSharedImage();
        }
        return acceptAdds;
    }
    bool AfterAdd(IAction* action) override {
        Log("a", action);
        // False makes the Add call return nullptr, although the action has already been appended
        // and made current.
        return afterAddResult;
    }
    void OnUndo() override { log += "u "; }
    void OnRedo() override { log += "r "; }
    bool OnReplay(IAction* action) override {
        Log("p", action);
        // The pre-increment counts this call, so with stopReplayAt 3 the third call returns false
        // and the replay ends after p2. The default of -1 never matches, so the replay runs to the
        // current action.
        return ++replays != stopReplayAt;
    }

    std::string log;
    bool acceptAdds = true;
    bool afterAddResult = true;
    int replays = 0;
    int stopReplayAt = -1;
    std::weak_ptr<gfx::Image> lastImage;

private:
    // For example, BeforeAdd on id 5 appends "b5 ", and every entry ends in a space.
    void Log(const char* what, IAction* action) { log += what + std::to_string(action->GetId()) + " "; }
};

class StrokeActionHistroySupportTest : public ::testing::Test {
protected:
    // Ids come from a shared counter, and logs such as "b0 a0 " depend on the first action of each
    // test getting id 0.
    void SetUp() override { ActionIdCounter::ResetForTests(); }

    // Adds moves whose x is their position, with ids 0, 1, 2, ...
    void AddMoves(int count) {
        for (int i = 0; i < count; ++i) {
            // The x is the count before the add, so after the reset counter the nth move has both
            // x and id equal to n. The log is then cleared so that tests see only their own
            // callbacks.
            support.AddMove(0, 0, static_cast<int>(history.GetCount()), 0);
        }
        listener.log.clear();
    }
    std::int32_t CurrentId() const {
        // -1 stands for no current action, as after undoing past the first one.
        return history.GetCurrent() != nullptr ? history.GetCurrent()->GetId() : -1;
    }

    StrokeActionHistroy history;
    LogListener listener;
    // Members are initialised in declaration order, so history and listener exist before support
    // is built from them.
    StrokeActionHistroySupport support{&history, &listener};
};

// A true flag calls OnUndo or OnRedo even when nothing moves, while Undo(false) logs nothing. On
// an empty history, ReplayToCurrent returns true without calling OnReplay.
TEST_F(StrokeActionHistroySupportTest, AnEmptyHistoryCannotMoveButStillNotifiesAndReplaysNothing) {
    EXPECT_FALSE(support.CanUndo());
    EXPECT_FALSE(support.CanRedo());
    support.Undo(true);
    support.Redo(true);
    support.Undo(false);
    EXPECT_TRUE(support.ReplayToCurrent());
    EXPECT_EQ(listener.log, "u r ");
    EXPECT_EQ(support.GetCurrentAction(), nullptr);
}

TEST_F(StrokeActionHistroySupportTest, AddAsksThenAppendsThenTells) {
    ActionMove* move = support.AddMove(100, 0, 3, 4);
    ASSERT_NE(move, nullptr);
    // Both callbacks run for the same action, Before first, each with id 0.
    EXPECT_EQ(listener.log, "b0 a0 ");
    EXPECT_EQ(support.GetCurrentAction(), move);
    EXPECT_EQ(move->GetStart(), 100u);
    ActionSetPen* setPen = support.AddSetPen(200, 0, "C=1;");
    ASSERT_NE(setPen, nullptr);
    EXPECT_EQ(setPen->GetText(), "C=1;");
    EXPECT_EQ(support.AddStroke(7, 300, 0)->GetCursorId(), 7);
    EXPECT_EQ(support.AddZoom(0, 0, 2.0f)->GetType(), kActionTypeZoom);
    EXPECT_EQ(support.AddChangePen(0, 0, 12)->GetType(), kActionTypeChangePen);
    EXPECT_EQ(support.AddFillColor(0, 0, 1, 2, 3)->GetType(), kActionTypeFillColor);
    EXPECT_EQ(history.GetCount(), 6u);
}

// Three moves give ids 0 to 2 with 2 current. Two undos reach id 0, a third reaches no current
// action, and a redo from there goes to the first action.
TEST_F(StrokeActionHistroySupportTest, UndoAndRedoMoveTheCurrentActionAcrossBothEnds) {
    AddMoves(3);
    support.Undo(false);
    support.Undo(false);
    EXPECT_EQ(CurrentId(), 0);
    support.Undo(true);
    EXPECT_EQ(CurrentId(), -1);
    EXPECT_FALSE(support.CanUndo());
    EXPECT_TRUE(support.CanRedo());
    support.Redo(false);
    EXPECT_EQ(CurrentId(), 0);

    int redos = 0;
    while (support.CanRedo()) {
        support.Redo(true);
        ++redos;
    }
    EXPECT_EQ(redos, 2);
    EXPECT_EQ(CurrentId(), 2);
    support.Redo(true);  // at the last action nothing moves
    EXPECT_EQ(CurrentId(), 2);
    // There is one entry per call with true, including the final redo that moved nothing.
    EXPECT_EQ(listener.log, "u r r r ");
}

TEST_F(StrokeActionHistroySupportTest, AddingAfterUndoDeletesTheUndoneActions) {
    // After four moves and two undos id 1 is current, so the add drops ids 2 and 3 and leaves a
    // count of 3.
    AddMoves(4);
    support.Undo(false);
    support.Undo(false);
    support.AddMove(0, 0, 9, 0);
    ASSERT_EQ(history.GetCount(), 3u);
    EXPECT_EQ(ActionAs<ActionMove>(history.GetLast())->GetX(), 9);
    EXPECT_FALSE(support.CanRedo());

    while (support.CanUndo()) {
        support.Undo(false);
    }
    // With nothing current, adding removes every earlier action.
    support.AddMove(0, 0, 8, 0);
    ASSERT_EQ(history.GetCount(), 1u);
    EXPECT_EQ(ActionAs<ActionMove>(history.GetCurrent())->GetX(), 8);
}

TEST_F(StrokeActionHistroySupportTest, ARefusedActionLeavesTheHistoryAsItWasAndUsesUpItsId) {
    AddMoves(2);
    support.Undo(false);
    listener.acceptAdds = false;
    EXPECT_EQ(support.AddMove(0, 0, 5, 5), nullptr);
    auto image = gfx::Bitmap::Create(2, 2);
    ASSERT_NE(image, nullptr);
    // The image is moved into the action even though that action is refused.
    EXPECT_EQ(support.AddDrawImage(0, 0, std::move(image), 0, 0, 0, 0, 2, 2), nullptr);
    EXPECT_EQ(image, nullptr);                   // taken...
    EXPECT_TRUE(listener.lastImage.expired());  // ...and deleted with the refused action
    EXPECT_EQ(history.GetCount(), 2u);
    EXPECT_EQ(CurrentId(), 0);
    // Refused adds never reach AfterAdd, yet ids 2 and 3 are used up, so the next accepted action
    // gets id 4.
    EXPECT_EQ(listener.log, "b2 b3 ");

    listener.acceptAdds = true;
    EXPECT_EQ(support.AddMove(0, 0, 0, 0)->GetId(), 4);
}

TEST_F(StrokeActionHistroySupportTest, AnActionWhoseAfterAddFailsStaysInTheHistory) {
    listener.afterAddResult = false;
    EXPECT_EQ(support.AddMove(0, 0, 1, 1), nullptr);
    ASSERT_EQ(history.GetCount(), 1u);
    EXPECT_EQ(CurrentId(), 0);
}

// Five moves and two undos leave id 2 current, so the replay hands out ids 0 to 2 and returns
// true.
TEST_F(StrokeActionHistroySupportTest, ReplayHandsOutFirstThroughCurrentAndStopsWhenTold) {
    AddMoves(5);
    support.Undo(false);
    support.Undo(false);
    EXPECT_TRUE(support.ReplayToCurrent());
    EXPECT_EQ(listener.log, "p0 p1 p2 ");

    listener.log.clear();
    listener.replays = 0;
    listener.stopReplayAt = 3;
    support.Redo(false);
    support.Redo(false);
    // After two redos id 4 is current, but the third OnReplay returns false, so the replay stops
    // after p2 and reports false.
    EXPECT_FALSE(support.ReplayToCurrent());
    EXPECT_EQ(listener.log, "p0 p1 p2 ");

    support.SetListener(nullptr);
    EXPECT_EQ(support.GetListener(), nullptr);
    // With no listener, the replay runs through and returns true.
    EXPECT_TRUE(support.ReplayToCurrent());
}

TEST_F(StrokeActionHistroySupportTest, ClearDeletesEverythingWithoutTellingTheListener) {
    AddMoves(3);
    support.Clear();
    EXPECT_EQ(history.GetCount(), 0u);
    EXPECT_EQ(support.GetCurrentAction(), nullptr);
    // Clear calls none of the listener's callbacks.
    EXPECT_EQ(listener.log, "");
}

// With a null history, the Add calls return nullptr before they construct an action, so the id
// counter stays put and the image remains with the caller. ReplayToCurrent returns false here,
// whereas an empty history gives true.
TEST(StrokeActionHistroySupport, WithoutAHistoryNothingIsMadeAndTheImageStaysWithTheCaller) {
    LogListener listener;
    StrokeActionHistroySupport support(nullptr, &listener);
    const std::int32_t nextId = ActionIdCounter::Peek();
    EXPECT_EQ(support.AddMove(0, 0, 0, 0), nullptr);
    EXPECT_EQ(support.AddStroke(0, 0, 0), nullptr);
    EXPECT_EQ(support.AddSetPen(0, 0, "x"), nullptr);
    auto image = gfx::Bitmap::Create(1, 1);
    EXPECT_EQ(support.AddDrawImage(0, 0, std::move(image), 0, 0, 0, 0, 1, 1), nullptr);
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(ActionIdCounter::Peek(), nextId);  // nothing was constructed

    support.Undo(true);
    support.Redo(true);
    support.Clear();
    EXPECT_FALSE(support.CanUndo());
    EXPECT_FALSE(support.CanRedo());
    EXPECT_FALSE(support.ReplayToCurrent());
    EXPECT_EQ(support.GetCurrentAction(), nullptr);
    EXPECT_EQ(listener.log, "");
}

// The support does not own the history: the actions outlive it, and a second support on the same
// history can undo them.
TEST(StrokeActionHistroySupport, DestroyingASupportLeavesTheHistoryAlone) {
    StrokeActionHistroy history;
    {
        StrokeActionHistroySupport support(&history);
        support.AddMove(0, 0, 1, 2);
        support.AddMove(0, 0, 3, 4);
    }
    EXPECT_EQ(history.GetCount(), 2u);
    StrokeActionHistroySupport another(&history);
    EXPECT_TRUE(another.CanUndo());
}

}  // namespace
}  // namespace kelm
