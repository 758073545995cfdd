#include <gtest/gtest.h>

#include <vector>

#include "pens/PenType.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessagePump.h"
#include "recording/playback/PenTrackPlayer.h"
#include "recording/playback/PlayerMessages.h"
#include "tests/view/ViewTestHelpers.h"
#include "view/testing/ViewTestRig.h"

namespace kelm {
namespace {

// A view with two recorded strokes and a player that runs tick by tick on
// the test's clock; what the worker sends is performed when the test pumps.
struct PlaybackRig {
    PlaybackRig() {
        rig.view.SelectPen(kPenTypeChinese);  // recorded, so every replay draws with it
        rig.Line(50, 50, 250, 50);
        clock.Advance(1000);  // the second stroke starts a second later
        rig.Line(50, 150, 250, 150);
        whole = InkBounds(rig.view);
        rig.window.TakeLog();
    }
    void StartPlaying() {
        rig.view.SetWritingMode(kWritingModePlayback);
        clock.WaitForSleepers(1);
        win::PumpMessages();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
        }
        win::PumpMessages();
    }
    void PlayToEnd() {
        for (int i = 0; i < 1000 && rig.view.GetPlayer()->GetLastWorkerResult() < 0; ++i) {
            clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
        }
        win::PumpMessages();
    }

    win::ManualClock clock{5000};
    ViewTestRig rig;
    gfx::Rect whole;
};

TEST(WritingViewPlayback, PlayingEntersPlaybackModeAndReturnsToTheModeItCameFrom) {
    PlaybackRig p;
    p.rig.view.SetWritingMode(kWritingModeEdit);
    std::vector<int> modeAtStatus;
    p.rig.window.onNotify = [&](const ViewTestWindow::Notification& n) {
        if (n.message == WM_PENCTRL_PLAYER_NOTIFY) modeAtStatus.push_back(p.rig.view.GetWritingMode());
    };
    p.StartPlaying();
    // Status 1 came, and reached the host, before the setter returned.
    EXPECT_EQ(p.rig.window.TakeLog(), "status1");
    EXPECT_EQ(modeAtStatus, std::vector<int>{kWritingModePlayback});
    EXPECT_EQ(p.rig.view.GetWritingMode(), kWritingModePlayback);
    EXPECT_EQ(p.rig.view.GetSavedWritingMode(), kWritingModeEdit);

    p.Ticks(3);
    const gfx::Rect partial = InkBounds(p.rig.view);
    EXPECT_LT(partial.Height, p.whole.Height);  // only the first stroke so far
    EXPECT_EQ(p.rig.view.GetWritingMode(), kWritingModePlayback);
    // The host's own changes are refused meanwhile.
    p.rig.view.Undo();
    EXPECT_EQ(p.rig.view.GetHistory().GetCurrent(), p.rig.view.GetHistory().GetLast());

    p.PlayToEnd();
    EXPECT_EQ(p.rig.window.TakeLog(), "status0");
    EXPECT_EQ(p.rig.view.GetWritingMode(), kWritingModeEdit);
    EXPECT_TRUE(NearRect(InkBounds(p.rig.view), p.whole, 2));
}

TEST(WritingViewPlayback, LeavingPlaybackModeStopsAndShowsTheWholeHistory) {
    PlaybackRig p;
    p.StartPlaying();
    p.Ticks(3);
    p.rig.view.SetWritingMode(kWritingModeEdit);
    EXPECT_TRUE(NearRect(InkBounds(p.rig.view), p.whole, 2));
    EXPECT_EQ(p.rig.view.GetWritingMode(), kWritingModeEdit);  // until the worker's stop is handled
    win::PumpUntil([&] { return p.rig.view.GetWritingMode() != kWritingModeEdit; });
    EXPECT_EQ(p.rig.view.GetWritingMode(), kWritingModeWrite);
    EXPECT_EQ(p.rig.window.TakeLog(), "status1 status0");
}

TEST(WritingViewPlayback, APenChangeDuringPlaybackIsRecordedAndShowsTheWholePicture) {
    PlaybackRig p;
    p.rig.view.SetDataFlag(0xC6);
    p.StartPlaying();
    p.Ticks(3);
    const std::size_t count = p.rig.view.GetHistory().GetCount();
    p.rig.view.GetSelectedPen()->GetProperties()->SetColor(0xFF0000FF);
    EXPECT_EQ(p.rig.view.GetHistory().GetCount(), count + 1);
    EXPECT_FALSE(p.rig.view.GetPlayer()->HasWorker());
    EXPECT_TRUE(NearRect(InkBounds(p.rig.view), p.whole, 2));
    EXPECT_EQ(p.rig.view.GetWritingMode(), kWritingModePlayback);
    win::PumpUntil([&] { return p.rig.view.GetWritingMode() != kWritingModePlayback; });
    EXPECT_EQ(p.rig.view.GetWritingMode(), kWritingModeWrite);

    // A selection of pen kind likewise.
    p.StartPlaying();
    p.Ticks(2);
    p.rig.view.SelectPen(kPenTypeSpeed);
    EXPECT_FALSE(p.rig.view.GetPlayer()->HasWorker());
    EXPECT_TRUE(NearRect(InkBounds(p.rig.view), p.whole, 2));
    win::PumpUntil([&] { return p.rig.view.GetWritingMode() != kWritingModePlayback; });
}

TEST(WritingViewPlayback, DestroyingAPlayingViewTellsNobody) {
    win::ManualClock clock(5000);
    ViewTestWindow window;
    {
        WritingView view(&window);
        window.Attach(&view);
        view.OnSize(200, 200);
        view.OnTouchDown(1, 10, 10, 0.5f, 0, 0, 0, nullptr);
        view.OnTouchUp(1, 50, 10, 0.5f, 0, 0, 10, nullptr);
        view.SetWritingMode(kWritingModePlayback);
        clock.WaitForSleepers(1);
        window.TakeLog();
    }
    win::PumpMessages();
    window.Attach(nullptr);
    EXPECT_EQ(window.TakeLog(), "");
}

}  // namespace
}  // namespace kelm
