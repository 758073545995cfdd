/*
 * Checks that canvas calls made on another thread are queued rather than performed, and that the
 * shared pointers they carry stay alive in the queue until the window's thread pumps them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/win/MessagePump.h"
#include "recording/playback/PlayerMessageWindow.h"
#include "recording/playback/WritingWindowPlayerCanvas.h"
#include "tests/recording/playback/PlayerTestRig.h"

namespace kelm {
namespace {

TEST(PlayerMessages, RememberedStateAndCheckpointsQueuedFromAWorkerLiveUntilPerformed) {
    PlayerLog log;
    PlayerMessageWindow window(&log, &log);
    ASSERT_TRUE(window.Create());
    WritingWindowPlayerCanvas canvas(&window);
    auto state = std::make_shared<const StrokeReplayState>();
    auto checkpoint = std::make_shared<const PlayerCheckpoint>();
    // Calls from a thread other than the window's are only queued, unlike sends from its own
    // thread.
    std::thread worker([&] {
        canvas.RestoreCheckpoint(checkpoint);
        canvas.RestoreStroke(3, state);
        canvas.StrokeBegin(3, 1, 2, 0.5f, 0, 0, 77.0, nullptr);
    });
    worker.join();
    EXPECT_EQ(log.Take(), "");
    EXPECT_EQ(state.use_count(), 2);  // the queued call holds its own reference
    EXPECT_EQ(checkpoint.use_count(), 2);
    win::PumpMessages();
    // Pumping performs them in the order they were made.
    EXPECT_EQ(log.Take(), "checkpoint memo3 B77");
    EXPECT_EQ(state.use_count(), 1);
    EXPECT_EQ(checkpoint.use_count(), 1);
}

}  // namespace
}  // namespace kelm
