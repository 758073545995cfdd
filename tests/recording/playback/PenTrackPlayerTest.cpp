#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recording/ActionDrawImage.h"
#include "tests/recording/playback/PlayerTestRig.h"

namespace kelm {
namespace {

// The worker runs tick by tick on the test's clock; every tick's canvas
// calls are performed on the test's thread before the next tick.

TEST(PenTrackPlayer, PointsArriveInBurstsOncePerTickAsTheyComeDue) {
    PlayerRig rig;
    rig.AddStroke(10000, 11, 50);
    rig.player.Play();
    EXPECT_EQ(rig.log.Take(), "");  // the worker reports its own start, through the window's queue
    rig.clock.WaitForSleepers(1);
    win::PumpMessages();
    EXPECT_EQ(rig.log.Take(), "status1");
    EXPECT_EQ(rig.player.GetState(), PlayerStatus::Playing);
    EXPECT_EQ(rig.Tick(), "clear");
    EXPECT_EQ(rig.Tick(), "B10000 M10050 M10100");
    EXPECT_EQ(rig.Tick(), "M10150 M10200");
    EXPECT_EQ(rig.Tick(), "M10250 M10300");
    EXPECT_EQ(rig.Tick(), "M10350 M10400");
    EXPECT_EQ(rig.Tick(), "M10450 E10500");
    EXPECT_EQ(rig.PlayToEnd(), "status0");
    EXPECT_EQ(rig.player.GetLastWorkerResult(), PenTrackPlayer::kResultFinished);
    EXPECT_EQ(rig.player.GetState(), PlayerStatus::Stopped);
}

TEST(PenTrackPlayer, OneStrokeOfFiftyPointsReportsOnlyFullProgress) {
    PlayerRig rig;
    rig.log.logProgress = true;
    rig.AddStroke(10000, 50, 16);
    rig.Play();
    rig.PlayToEnd();
    EXPECT_EQ(rig.log.Count("B"), 1u);
    EXPECT_EQ(rig.log.Count("M"), 48u);
    EXPECT_EQ(rig.log.Count("E"), 1u);
    EXPECT_GT(rig.log.Count("progress"), 5u);
    EXPECT_EQ(rig.log.Count("progress"), rig.log.Count("progress100"));
}

TEST(PenTrackPlayer, ActionsAreHandedOnWhenThePlayClockReachesThem) {
    PlayerRig rig;
    rig.log.logProgress = true;
    rig.support.AddMove(10000, 0, 1, 0);
    rig.support.AddMove(10300, 0, 2, 0);
    rig.support.AddMove(11000, 0, 3, 0);
    rig.Play();
    rig.log.Take();
    EXPECT_EQ(rig.Tick(), "clear move(1,0) progress0");
    EXPECT_EQ(rig.Tick(), "");
    EXPECT_EQ(rig.Tick(), "");
    EXPECT_EQ(rig.Tick(), "move(2,0) progress30");  // position 300
    rig.Ticks(6);
    EXPECT_EQ(rig.log.Take(), "");
    EXPECT_EQ(rig.Tick(), "move(3,0) progress100");  // position 1000
    EXPECT_EQ(rig.PlayToEnd(), "progress100 status0");
}

TEST(PenTrackPlayer, ATwoSecondPauseKeepsTheSpacingOfTheRemainingPoints) {
    PlayerRig rig;
    rig.AddStroke(10000, 8, 100);
    rig.Play();
    rig.log.Take();
    EXPECT_EQ(rig.Tick(), "clear");
    EXPECT_EQ(rig.Tick(), "B10000 M10100");
    EXPECT_EQ(rig.Tick(), "M10200");
    rig.player.Pause();
    EXPECT_EQ(rig.log.Take(), "status2");  // reported before Pause returned
    EXPECT_TRUE(rig.player.IsPaused());
    rig.Ticks(20);
    EXPECT_EQ(rig.log.Take(), "");
    EXPECT_EQ(rig.player.GetPosition(), 200u);
    rig.player.Play();
    EXPECT_EQ(rig.log.Take(), "");  // resuming reports nothing
    EXPECT_EQ(rig.player.GetState(), PlayerStatus::Playing);
    EXPECT_EQ(rig.Tick(), "M10300");
    EXPECT_EQ(rig.Tick(), "M10400");
    EXPECT_EQ(rig.Tick(), "M10500");
}

TEST(PenTrackPlayer, APauseMadeBeforeTheWorkersFirstStepsHolds) {
    PlayerRig rig;
    rig.AddStroke(10000, 5, 100);
    rig.player.Play();
    rig.player.Pause();  // the worker may not even run yet, or may have reported its start
    rig.clock.WaitForSleepers(1);
    rig.Ticks(10);
    // The host heard "paused" at once. Whether the worker saw the pause
    // before its first step or reported its start first, nothing was pumped
    // before the pause, so no "playing" is heard after it.
    EXPECT_EQ(rig.log.Take(), "status2 clear B10000");
    EXPECT_EQ(rig.player.GetState(), PlayerStatus::Paused);
    EXPECT_EQ(rig.player.GetPosition(), 0u);
    rig.player.Play();
    rig.Ticks(2);
    EXPECT_EQ(rig.log.Take(), "M10100 M10200");
}

TEST(PenTrackPlayer, AStartReportStillQueuedWhenThePlayerPausesIsNeverHeard) {
    PlayerRig rig;
    rig.AddStroke(10000, 5, 100);
    rig.player.Play();
    rig.clock.WaitForSleepers(1);  // the worker's start report waits in the queue
    rig.player.Pause();
    EXPECT_EQ(rig.log.Take(), "status2");
    rig.Ticks(3);
    EXPECT_EQ(rig.log.Take(), "clear B10000");
    EXPECT_EQ(rig.player.GetState(), PlayerStatus::Paused);
    // Resuming reports nothing; the end is heard as ever.
    rig.player.Play();
    EXPECT_EQ(rig.PlayToEnd(), "M10100 M10200 M10300 E10400 status0");
}

TEST(PenTrackPlayer, PrevFrameAtThirtyPercentClearsAndDispatchesAgainFromTheFirstAction) {
    PlayerRig rig;
    for (int i = 0; i <= 5; ++i) {
        rig.support.AddMove(10000 + 2000 * i, 0, i, 0);  // a 10 s history
    }
    rig.Play();
    while (rig.player.GetPosition() < 3000) {
        rig.Ticks(1);
    }
    ASSERT_EQ(rig.player.GetPosition(), 3000u);
    EXPECT_EQ(rig.log.Take(), "status1 clear move(0,0) move(1,0)");
    rig.player.PrevFrame();
    EXPECT_EQ(rig.player.GetPosition(), 2000u);
    EXPECT_EQ(rig.player.GetNextIndex(), 0u);
    // The waiting worker starts again at the first action, catching up one
    // action per tick.
    EXPECT_EQ(rig.Tick(), "");
    EXPECT_EQ(rig.Tick(), "clear move(0,0)");
    EXPECT_EQ(rig.Tick(), "move(1,0)");
    EXPECT_EQ(rig.Tick(), "");
    rig.player.NextFrame();  // 2.4 s + 1 s
    EXPECT_EQ(rig.player.GetPosition(), 3400u);
    EXPECT_EQ(rig.Tick(), "");
    rig.Ticks(7);  // position 4000: the third action is due
    EXPECT_EQ(rig.log.Take(), "move(2,0)");
}

TEST(PenTrackPlayer, SkipToOutsideZeroToOneIsIgnored) {
    PlayerRig rig;
    rig.support.AddMove(10000, 0, 0, 0);
    rig.support.AddMove(20000, 0, 1, 0);
    rig.Play();
    rig.Ticks(5);
    const std::uint64_t position = rig.player.GetPosition();
    for (float fraction : {1.5f, -0.1f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()}) {
        rig.player.SkipTo(fraction);
        EXPECT_EQ(rig.player.GetPosition(), position);
    }
    rig.player.SkipTo(0.5f);
    EXPECT_EQ(rig.player.GetPosition(), 5000u);
    rig.player.SkipTo(1.0f);
    EXPECT_EQ(rig.player.GetPosition(), 10000u);
    rig.player.SeekTo(999999);  // clamped to the total
    EXPECT_EQ(rig.player.GetPosition(), 10000u);
}

TEST(PenTrackPlayer, StoppingWhilePausedReportsStoppedAndRedrawsTheHistoryAtOnce) {
    PlayerRig rig;
    rig.support.AddMove(10000, 0, 5, 6);
    rig.AddStroke(10100, 3, 100);
    rig.support.AddFillColor(20000, 0, 1, 1, 7);
    rig.Play();
    rig.Ticks(4);
    rig.player.Pause();
    rig.Ticks(2);
    rig.log.Take();
    rig.player.StopAndRedraw();
    EXPECT_EQ(rig.player.GetState(), PlayerStatus::Stopped);
    EXPECT_FALSE(rig.player.HasWorker());
    EXPECT_EQ(rig.log.Take(),
              "redraw{ clear enable0 move(5,6) B10100 M10200 E10300 fill(1,1,7) enable1 refresh }redraw");
    win::PumpMessages();
    EXPECT_EQ(rig.log.Take(), "status0");
    EXPECT_EQ(rig.player.GetLastWorkerResult(), PenTrackPlayer::kResultStopped);
}

TEST(PenTrackPlayer, PlayingWithNothingCurrentDrawsNothing) {
    PlayerRig rig;
    rig.support.AddMove(10000, 0, 0, 0);
    rig.support.Undo(false);
    rig.Play();
    EXPECT_EQ(rig.PlayToEnd(), "status1 status0");
    EXPECT_EQ(rig.player.GetLastWorkerResult(), PenTrackPlayer::kResultFinished);
}

TEST(PenTrackPlayer, WithoutCanvasOrHistoryTheWorkerEndsAtOnce) {
    PlayerRig rig;
    PenTrackPlayer blind(&rig.history, nullptr);
    blind.SetListener(&rig.playerListener);
    blind.Play();
    while (blind.GetLastWorkerResult() < 0) {
        rig.clock.AdvanceAndSettle(100);
    }
    EXPECT_EQ(blind.GetLastWorkerResult(), PenTrackPlayer::kResultStopped);
    win::PumpMessages();
    EXPECT_EQ(rig.log.Take(), "status0");  // it never played

    PenTrackPlayer orphan(nullptr, &rig.playerCanvas);
    orphan.SetListener(&rig.playerListener);
    orphan.Play();
    while (orphan.GetLastWorkerResult() < 0) {
        rig.clock.AdvanceAndSettle(100);
    }
    EXPECT_EQ(orphan.GetLastWorkerResult(), PenTrackPlayer::kResultNoHistory);
    win::PumpMessages();
    EXPECT_EQ(rig.log.Take(), "status1 status0");
}

TEST(PenTrackPlayer, AStopAmongManyDueActionsEndsBeforeTheNextDispatch) {
    PlayerRig rig;
    for (int i = 0; i < 10000; ++i) {
        rig.support.AddZoom(10000 + 10 * i, 0, 1.0f);
    }
    rig.Play();
    rig.Ticks(1);
    rig.player.SkipTo(1.0f);  // every action is due now
    rig.Ticks(3);             // one action per tick
    EXPECT_EQ(rig.player.GetNextIndex(), 4u);
    rig.player.StopAndRedraw();
    EXPECT_LE(rig.player.GetNextIndex(), 5u);
    EXPECT_EQ(rig.log.Count("zoom"), 4u + 10000u);  // the played ones, then the redraw
}

TEST(PenTrackPlayer, AHistoryChangeStopsThePlaybackFirst) {
    PlayerRig rig;
    rig.AddStroke(10000, 30, 100);
    rig.Play();
    rig.Ticks(3);
    rig.support.AddMove(0, 0, 1, 1);  // the history must not change under the worker
    EXPECT_EQ(rig.player.GetState(), PlayerStatus::Stopped);
    EXPECT_FALSE(rig.player.HasWorker());
    rig.log.Take();
    win::PumpMessages();
    EXPECT_EQ(rig.log.Take(), "status0");
    EXPECT_EQ(rig.history.GetCount(), 2u);

    rig.Play();
    rig.Ticks(3);
    rig.support.Undo(false);
    EXPECT_FALSE(rig.player.HasWorker());
    rig.Play();
    rig.Ticks(3);
    rig.support.Clear();
    EXPECT_FALSE(rig.player.HasWorker());
    win::PumpMessages();
}

TEST(PenTrackPlayer, AQueuedImageCallNeverReachesAFreedImageNorLandsAfterTheStop) {
    PlayerRig rig;
    rig.support.AddMove(10000, 0, 0, 0);
    rig.support.AddDrawImage(10000, 0, gfx::Bitmap::Create(4, 4), 1, 2, 0, 0, 4, 4);
    std::weak_ptr<gfx::Image> image = ActionAs<ActionDrawImage>(rig.history.GetLast())->GetSharedImage();
    rig.Play();
    rig.clock.AdvanceAndSettle(100);
    rig.clock.AdvanceAndSettle(100);  // clear, move and image are queued, not yet performed
    rig.log.Take();
    rig.support.Clear();  // stops the worker, then deletes the actions
    EXPECT_FALSE(image.expired());  // the queued call still holds it
    win::PumpMessages();
    EXPECT_TRUE(image.expired());
    EXPECT_EQ(rig.log.Take(), "status0");  // the stopped playback's calls were dropped
}

// Every way a playback ends with its end report still queued when the next
// one starts.
void StopOnTheUserInterfaceThread(PlayerRig& rig) { rig.player.StopAndRedraw(); }
void ChangeTheHistory(PlayerRig& rig) { rig.support.AddMove(0, 0, 1, 1); }
void PlayToTheEndUnheard(PlayerRig& rig) {
    while (rig.player.GetLastWorkerResult() < 0) {
        rig.clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
    }
}
constexpr void (*kEndings[])(PlayerRig&) = {StopOnTheUserInterfaceThread, ChangeTheHistory, PlayToTheEndUnheard};

// Plays a stroke, its start heard, and ends the playback that way.
void PlayAndEnd(PlayerRig& rig, void (*end)(PlayerRig&)) {
    rig.AddStroke(10000, 30, 100);
    rig.Play();
    rig.Ticks(2);
    end(rig);
}

TEST(PenTrackPlayer, APlaybacksEndIsHeardBeforeTheNextOnesStart) {
    for (auto end : kEndings) {
        PlayerRig rig;
        PlayAndEnd(rig, end);
        rig.player.Play();
        rig.clock.WaitForSleepers(1);
        win::PumpMessages();
        EXPECT_EQ(rig.log.Count("status"), 3u);
        EXPECT_EQ(rig.log.Entries()[0], "status1");
        const std::string log = rig.log.Take();
        EXPECT_EQ(log.substr(log.size() - 15), "status0 status1");
        EXPECT_EQ(rig.player.GetState(), PlayerStatus::Playing);
    }
}

// A pause reports at once, after whatever an ended playback still has
// queued; the queued start of the paused one is never heard.
TEST(PenTrackPlayer, APauseHandsOnTheEndStillQueuedBeforeItsOwnReport) {
    for (auto end : kEndings) {
        PlayerRig rig;
        PlayAndEnd(rig, end);
        rig.log.Take();
        rig.player.Play();
        rig.clock.WaitForSleepers(1);  // the new start report waits in the queue, behind the old end
        rig.player.Pause();
        EXPECT_EQ(rig.log.Take(), "status0 status2");
        rig.Ticks(2);
        EXPECT_EQ(rig.log.Count("status"), 3u);
        EXPECT_EQ(rig.player.GetState(), PlayerStatus::Paused);
        rig.player.Play();
        const std::string log = rig.PlayToEnd();
        EXPECT_EQ(log.substr(log.size() - 7), "status0");
        EXPECT_EQ(rig.log.Count("status"), 4u);
    }
}

// A listener that stops and restarts the player while a pause hands on an
// old end: the pause applies to the playback that runs afterwards, and the
// end of the one it stopped is heard before it.
TEST(PenTrackPlayer, AListenerThatRestartsThePlayerDuringAPauseKeepsTheOrder) {
    PlayerRig rig;
    rig.AddStroke(10000, 30, 100);
    rig.Play();
    rig.player.StopAndRedraw();
    rig.player.Play();
    rig.log.Take();
    rig.log.onStatus = [&](std::int32_t status) {
        if (status == 0) {
            rig.log.onStatus = nullptr;
            rig.player.StopAndRedraw();
            rig.player.Play();
        }
    };
    rig.player.Pause();
    const std::string log = rig.log.Take();
    EXPECT_EQ(log.substr(0, 8), "status0 ");
    EXPECT_EQ(log.substr(log.size() - 15), "status0 status2");
    EXPECT_EQ(rig.log.Count("status"), 4u);  // with the first start
    EXPECT_EQ(rig.player.GetState(), PlayerStatus::Paused);
    rig.clock.WaitForSleepers(1);
    win::PumpMessages();
    EXPECT_EQ(rig.log.Count("status"), 4u);  // the new start was superseded
}

}  // namespace
}  // namespace kelm
