/*
 * Tests the player's at-once redraws (RedrawAll, RedrawUpTo, StopAndRedraw, StopAndReset) and
 * seeking while stopped. The canvas messages are sent from the window's own thread, so the log is
 * complete when each call returns and no pumping is needed.
 */
#include <gtest/gtest.h>

#include "recording/ActionMove.h"
#include "tests/recording/playback/PlayerTestRig.h"

namespace kelm {
namespace {

// At-once redraws run on the calling thread: no worker is involved here.
class AtOnceRedrawTest : public ::testing::Test {
protected:
    // Drops whatever the rig's setup logged, so each test's first Take holds only its own calls.
    AtOnceRedrawTest() { rig.log.Take(); }

    PlayerRig rig;
};

TEST_F(AtOnceRedrawTest, RedrawAllClearsAndDrawsFirstThroughCurrent) {
    rig.player.RedrawAll();
    EXPECT_EQ(rig.log.Take(), "redraw{ clear }redraw");

    rig.support.AddMove(0, 0, 1, 2);
    rig.AddStroke(10, 3, 5);
    rig.support.AddFillColor(20, 0, 3, 4, 5);
    rig.player.RedrawAll();
    // Between enable0 and enable1 the actions are replayed in history order; the 3-point stroke
    // from 10 with 5 ms spacing gives B10 M15 E20.
    EXPECT_EQ(rig.log.Take(), "redraw{ clear enable0 move(1,2) B10 M15 E20 fill(3,4,5) enable1 refresh }redraw");

    rig.support.Undo(false);
    rig.player.RedrawAll();
    // After the undo the redraw stops at the history's current action, so the fill is left out.
    EXPECT_EQ(rig.log.Take(), "redraw{ clear enable0 move(1,2) B10 M15 E20 enable1 refresh }redraw");
    EXPECT_EQ(rig.player.GetContext()->GetActionBeingRedrawnId(), rig.history.GetCurrent()->GetId());

    rig.support.Undo(false);
    rig.support.Undo(false);
    rig.player.RedrawAll();
    // With the stroke and move also undone, only the frame of the redraw remains.
    EXPECT_EQ(rig.log.Take(), "redraw{ clear enable0 enable1 refresh }redraw");
}

// A limit of 3 on a 10-point stroke sends the begin and three moves, B100 to M103, and no end; a
// limit of 0 clears first and sends only B100.
TEST_F(AtOnceRedrawTest, AnEndStrokeLimitedToThreePointsSendsFourWithoutEnd) {
    rig.support.AddMove(0, 0, 0, 0);
    ActionStroke* stroke = rig.AddStroke(100, 10, 1);
    rig.player.RedrawUpTo(nullptr, stroke, 3);
    // No start and a limit above 0: the canvas is not cleared first.
    EXPECT_EQ(rig.log.Take(), "redraw{ enable0 move(0,0) B100 M101 M102 M103 enable1 refresh }redraw");
    rig.player.RedrawUpTo(nullptr, stroke, 0);
    EXPECT_EQ(rig.log.Take(), "redraw{ clear enable0 move(0,0) B100 enable1 refresh }redraw");
}

TEST_F(AtOnceRedrawTest, DrawsFromAStartActionAndNothingForOneNotInTheHistory) {
    rig.support.AddMove(0, 0, 1, 0);
    IAction* second = rig.support.AddMove(0, 0, 2, 0);
    rig.support.AddMove(0, 0, 3, 0);
    // Starting at the second move draws it and everything after, without clearing.
    rig.player.RedrawUpTo(second, nullptr, -1);
    EXPECT_EQ(rig.log.Take(), "redraw{ enable0 move(2,0) move(3,0) enable1 refresh }redraw");

    ActionMove stranger(0, 0, 9, 9);
    // A start action absent from the history draws nothing between the brackets.
    rig.player.RedrawUpTo(&stranger, nullptr, -1);
    EXPECT_EQ(rig.log.Take(), "redraw{ }redraw");
}

// Five zooms report 0, 25, 50, 75 and 100, each step 100/4; starting at the last action reports
// 100 at once.
TEST_F(AtOnceRedrawTest, ReportsProgressByActionIdBetweenStartAndEnd) {
    rig.log.logProgress = true;
    for (int i = 0; i < 5; ++i) {
        rig.support.AddZoom(0, 0, 1.0f);
    }
    rig.player.RedrawAll();
    EXPECT_EQ(rig.log.Take(),
              "redraw{ clear enable0 zoom1 rp0 zoom1 rp25 zoom1 rp50 zoom1 rp75 zoom1 rp100 enable1 refresh }redraw");
    rig.player.RedrawUpTo(rig.history.GetLast(), nullptr, -1);
    EXPECT_EQ(rig.log.Take(), "redraw{ enable0 zoom1 rp100 enable1 refresh }redraw");
}

TEST_F(AtOnceRedrawTest, StopAndRedrawLeavesACanvasAloneThatShowsTheHistory) {
    rig.AddStroke(10, 2, 5);
    rig.player.StopAndRedraw();  // nothing was drawn yet by this player
    EXPECT_EQ(rig.log.Take(), "redraw{ clear enable0 B10 E15 enable1 refresh }redraw");
    // The second StopAndRedraw and the StopAndReset log nothing, and the reset clears the id of
    // the action being redrawn.
    rig.player.StopAndRedraw();  // the canvas shows the history: drawing it again would double the ink
    rig.player.StopAndReset();
    EXPECT_EQ(rig.log.Take(), "");
    EXPECT_EQ(rig.player.GetContext()->GetActionBeingRedrawnId(), std::nullopt);

    // After this partial redraw, StopAndRedraw again clears and draws the full history.
    rig.player.RedrawUpTo(nullptr, rig.history.GetCurrent(), 0);  // a partial redraw
    rig.log.Take();
    rig.player.StopAndRedraw();
    EXPECT_EQ(rig.log.Take(), "redraw{ clear enable0 B10 E15 enable1 refresh }redraw");
}

TEST_F(AtOnceRedrawTest, WithoutAHistoryOrCanvasNothingHappens) {
    // With no history nothing is logged, not even the brackets; with no canvas only the brackets
    // arrive.
    PenTrackPlayer orphan(nullptr, &rig.playerCanvas);
    orphan.SetListener(&rig.playerListener);
    orphan.RedrawAll();
    orphan.RedrawUpTo(nullptr, nullptr, -1);
    EXPECT_EQ(rig.log.Take(), "");
    PenTrackPlayer blind(&rig.history, nullptr);
    blind.SetListener(&rig.playerListener);
    rig.support.AddMove(0, 0, 0, 0);
    blind.RedrawAll();
    EXPECT_EQ(rig.log.Take(), "redraw{ }redraw");
}

TEST_F(AtOnceRedrawTest, SeekingWhileStoppedDoesNothing) {
    rig.support.AddMove(1000, 0, 0, 0);
    rig.support.AddMove(9000, 0, 0, 0);
    // While stopped, none of these moves the position or next index off 0.
    rig.player.SeekTo(500);
    rig.player.SkipTo(0.5f);
    rig.player.NextFrame();
    rig.player.PrevFrame();
    EXPECT_EQ(rig.player.GetPosition(), 0u);
    EXPECT_EQ(rig.player.GetNextIndex(), 0u);
    EXPECT_EQ(rig.log.Take(), "");
}

}  // namespace
}  // namespace kelm
