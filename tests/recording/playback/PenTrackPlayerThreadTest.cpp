/*
 * Tests PenTrackPlayer's worker thread with the rig from PlayerTestRig.h, whose canvas and
 * listener send messages to a window on the test thread; the log is read after win::PumpMessages
 * performs them. The cases are destroying a playing player, stopping while drawing is queued, two
 * players with separate histories and windows, and a mix of control calls from the test thread.
 * After SetAutoAdvance(true) the clock no longer waits for the test, so the checks are counts and
 * orderings that hold under any interleaving.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "tests/recording/playback/PlayerTestRig.h"

namespace kelm {
namespace {

// Workers run free here (the test clock advances by itself), so these check
// what must hold whatever the timing.

void AddStrokes(PlayerRig& rig, int strokes, int points) {
    for (int s = 0; s < strokes; ++s) {
        // Strokes start 1000 ms apart from 10000 with points 10 ms apart, and cursor ids cycle 0,
        // 1, 2; stroke 4, for example, starts at 14000 with cursor 1.
        rig.AddStroke(10000 + 1000 * static_cast<std::uint64_t>(s), points, 10, s % 3);
    }
}

TEST(PenTrackPlayerThreads, DestroyingAPlayingPlayerEndsItsWorkerFirst) {
    PlayerRig rig;
    AddStrokes(rig, 50, 20);
    auto player = std::make_unique<PenTrackPlayer>(&rig.history, &rig.playerCanvas);
    player->SetListener(&rig.playerListener);
    player->Play();
    // The worker must be parked on the clock before Ticks, or the advances could pass before it
    // sleeps.
    rig.clock.WaitForSleepers(1);
    rig.Ticks(30);
    player.reset();  // kills, joins, and only then returns
    win::PumpMessages();
    const std::string log = rig.log.Take();
    // "status0" is seven characters long, so the last performed entry must be the stop report:
    // nothing the killed worker queued is performed after it.
    EXPECT_EQ(log.substr(log.size() - 7), "status0");
    EXPECT_EQ(rig.log.Count("status0"), 1u);

    // The same while the worker runs at full speed.
    rig.clock.SetAutoAdvance(true);
    for (int i = 0; i < 20; ++i) {
        auto racing = std::make_unique<PenTrackPlayer>(&rig.history, &rig.playerCanvas);
        racing->SetListener(&rig.playerListener);
        racing->Play();
        std::this_thread::yield();
        racing.reset();
    }
    win::PumpMessages();
    // Twenty-one is the first player plus the twenty racing ones: each Play reports status1 and
    // each destruction reports status0, even when it follows Play at once.
    EXPECT_EQ(rig.log.Count("status1"), 21u);
    EXPECT_EQ(rig.log.Count("status0"), 21u);
}

TEST(PenTrackPlayerThreads, NothingIsDrawnAfterAStop) {
    PlayerRig rig;
    AddStrokes(rig, 200, 30);
    rig.clock.SetAutoAdvance(true);
    for (int round = 0; round < 5; ++round) {
        rig.player.Play();
        // Waits until at least 50 × (round + 1) messages are queued, for example 150 in round 2,
        // so the stop always meets a busy queue.
        while (win::QueuedMessageCount() < 50u * (round + 1)) {
            std::this_thread::yield();
        }
        // Drops what was performed so far, so the next Take holds only what StopAndRedraw logged.
        rig.log.Take();
        rig.player.StopAndRedraw();
        const std::string redraw = rig.log.Take();
        EXPECT_EQ(redraw.rfind("redraw{ clear", 0), 0u);
        // Counted over the whole log: every stroke begun was also ended.
        EXPECT_EQ(rig.log.Count("B"), rig.log.Count("E"));
        win::PumpMessages();
        // Of everything the stopped playback had queued, only its status reports arrive.
        EXPECT_EQ(rig.log.Take(), "status1 status0");
    }
}

TEST(PenTrackPlayerThreads, TwoPlayersAreIndependent) {
    PlayerRig rig;
    AddStrokes(rig, 5, 200);
    // One stroke of 500 points 10 ms apart keeps the other player busy through both batches of
    // ticks.
    StrokeActionHistroy otherHistory;
    StrokeActionHistroySupport otherSupport(&otherHistory);
    ActionStroke* stroke = otherSupport.AddStroke(1, 10000, 0);
    for (int i = 0; i < 500; ++i) {
        stroke->AddPoint({0, 0, 1, 0, 0, 10000u + 10u * i});
    }
    PlayerLog otherLog;
    PlayerMessageWindow otherWindow(&otherLog, &otherLog);
    otherWindow.Create();
    WritingWindowPlayerCanvas otherCanvas(&otherWindow);
    WritingViewPlayerListener otherListener(&otherWindow);
    PenTrackPlayer other(&otherHistory, &otherCanvas);
    other.SetListener(&otherListener);

    rig.player.Play();
    other.Play();
    // Both workers sleep on the same clock, so this waits for both.
    rig.clock.WaitForSleepers(2);
    rig.Ticks(5);
    rig.player.StopAndRedraw();  // stopping one...
    EXPECT_EQ(other.GetState(), PlayerStatus::Playing);
    EXPECT_TRUE(other.HasWorker());
    const std::size_t before = otherLog.Count("M");
    rig.Ticks(5);  // ...leaves the other playing
    // More moves after the stop show the other worker kept running.
    EXPECT_GT(otherLog.Count("M"), before);
    // A negative result is what PlayToEnd treats as a worker not yet ended.
    EXPECT_EQ(other.GetLastWorkerResult(), -1);
    other.StopAndRedraw();
    win::PumpMessages();
    EXPECT_EQ(otherLog.Count("status0"), 1u);
    EXPECT_EQ(rig.log.Count("status0"), 1u);
}

// Steps cycle through seven calls, pumping after each; the seventh stops only when i is also a
// multiple of 3, as at i = 6, 27 and 48.
TEST(PenTrackPlayerThreads, PlayPauseSeekAndStopFromTheUserInterfaceThreadWhileTheWorkerRuns) {
    PlayerRig rig;
    AddStrokes(rig, 100, 10);
    rig.clock.SetAutoAdvance(true);
    for (int i = 0; i < 300; ++i) {
        switch (i % 7) {
            case 0: rig.player.Play(); break;
            case 1: rig.player.SkipTo(0.9f); break;
            case 2: rig.player.Pause(); break;
            case 3: rig.player.PrevFrame(); break;
            case 4: rig.player.Play(); break;
            case 5: rig.player.NextFrame(); break;
            default: if (i % 3 == 0) rig.player.StopAndRedraw(); break;
        }
        win::PumpMessages();
    }
    rig.player.StopAndRedraw();
    win::PumpMessages();
    EXPECT_EQ(rig.player.GetState(), PlayerStatus::Stopped);
    EXPECT_FALSE(rig.player.HasWorker());
}

}  // namespace
}  // namespace kelm
