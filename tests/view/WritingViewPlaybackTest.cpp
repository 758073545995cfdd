#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "pens/PenType.h"
#include "recording/ActionStroke.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessagePump.h"
#include "recording/playback/PenTrackPlayer.h"
#include "recording/playback/PlayerCheckpoint.h"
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
    p.rig.view.SetWritingMode(kWritingModePlayback);
    // The worker reports its start through the window's queue, not inside the setter.
    EXPECT_EQ(p.rig.window.TakeLog(), "");
    EXPECT_EQ(p.rig.view.GetWritingMode(), kWritingModePlayback);
    p.clock.WaitForSleepers(1);
    win::PumpMessages();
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

TEST(WritingViewPlayback, AStrokeBegunBeforeThePlaybacksStartIsHandledGoesOnToItsEnd) {
    PlaybackRig p;
    const StrokeActionHistroy& history = p.rig.view.GetHistory();
    const std::size_t count = history.GetCount();
    p.rig.view.StartPlayback();  // as the host's track play does
    p.clock.WaitForSleepers(1);  // its start report waits in the queue
    // The pen comes down meanwhile: recording the stroke stops the playback.
    p.rig.view.OnTouchDown(1, 60, 250, 0.5f, 0, 0, 9000, nullptr);
    EXPECT_FALSE(p.rig.view.GetPlayer()->HasWorker());
    win::PumpMessages();  // the late start report, then the stop
    EXPECT_EQ(p.rig.window.TakeLog(), "down(60,250) status1 status0");
    EXPECT_EQ(p.rig.view.GetWritingMode(), kWritingModeWrite);
    for (int i = 1; i <= 3; ++i) {
        p.rig.view.OnTouchMove(1, 60.0f + 40.0f * static_cast<float>(i), 250, 0.5f, 0, 0, 9000 + 10 * i, nullptr);
    }
    p.rig.view.OnTouchUp(1, 180, 250, 0.5f, 0, 0, 9040, nullptr);
    EXPECT_EQ(p.rig.window.TakeLog(), "move(100,250) move(140,250) move(180,250) finished up(180,250)");
    // The whole drag is one stroke, drawn and recorded to its end.
    ASSERT_EQ(history.GetCount(), count + 1);
    const ActionStroke* stroke = ActionAs<ActionStroke>(history.GetCurrent());
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->GetPointCount(), 5u);
    const gfx::Rect ink = InkBounds(p.rig.view);
    EXPECT_GE(ink.X + ink.Width, 175);
    EXPECT_GE(ink.Y + ink.Height, 250);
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
        win::PumpMessages();  // the worker's start report
        window.TakeLog();
    }
    win::PumpMessages();
    window.Attach(nullptr);
    EXPECT_EQ(window.TakeLog(), "");
}

}  // namespace
}  // namespace kelm

namespace kelm {
namespace {

// A longer history, one stroke a second, with checkpoints every few strokes.
struct SeekRig {
    explicit SeekRig(bool checkpoints) {
        rig.view.GetCheckpoints().SetInterval(40);
        if (!checkpoints) {
            rig.view.SetCheckpointBudget(0);
        }
        rig.view.SelectPen(kPenTypeChinese);
        for (int i = 0; i < 24; ++i) {
            const float y = 20.0f + static_cast<float>(i % 12) * 22.0f;
            const float x = i < 12 ? 40.0f : 210.0f;
            rig.Line(x, y, x + 140.0f, y + 8.0f, 12, i % 3 == 0 ? -1.0f : 0.6f);
            clock.Advance(1000);
        }
        const gfx::Bitmap& layer = rig.view.GetCanvasLayer()->GetBitmap();
        live.assign(layer.Scan0(), layer.Scan0() + static_cast<std::size_t>(layer.GetWidth()) * layer.GetHeight() * 4);
    }
    bool ShowsLive() {
        const gfx::Bitmap& layer = rig.view.GetCanvasLayer()->GetBitmap();
        return std::equal(live.begin(), live.end(), layer.Scan0());
    }
    // Ticks until the playback ends by itself.
    int TicksToEnd() {
        int ticks = 0;
        while (ticks < 1000 && rig.view.GetPlayer()->GetLastWorkerResult() < 0) {
            clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
            ++ticks;
        }
        win::PumpMessages();
        return ticks;
    }

    win::ManualClock clock{5000};
    ViewTestRig rig;
    std::vector<std::uint8_t> live;
};

TEST(WritingViewPlayback, SeekingForwardJumpsToACheckpointAndEndsWithTheLiveCanvas) {
    SeekRig with(true);
    ASSERT_GT(with.rig.view.GetCheckpoints().GetCount(), 2u);
    with.rig.view.SetWritingMode(kWritingModePlayback);
    with.clock.WaitForSleepers(1);
    with.rig.view.GetPlayer()->SkipTo(1.0f);
    const int withTicks = with.TicksToEnd();
    EXPECT_EQ(with.rig.view.GetPlayer()->GetLastWorkerResult(), PenTrackPlayer::kResultFinished);
    EXPECT_TRUE(with.ShowsLive());

    SeekRig without(false);
    without.rig.view.SetWritingMode(kWritingModePlayback);
    without.clock.WaitForSleepers(1);
    without.rig.view.GetPlayer()->SkipTo(1.0f);
    const int withoutTicks = without.TicksToEnd();
    EXPECT_TRUE(without.ShowsLive());
    // Without checkpoints every action costs a tick of its own.
    EXPECT_GE(withoutTicks, 24);
    EXPECT_LT(withTicks, withoutTicks / 2);
}

TEST(WritingViewPlayback, SeekingBackRestoresACheckpointInOrderWithTheQueuedCalls) {
    SeekRig s(true);
    s.rig.view.SetWritingMode(kWritingModePlayback);
    s.clock.WaitForSleepers(1);
    for (int i = 0; i < 150; ++i) {  // well into the history; nothing pumped meanwhile
        s.clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
    }
    s.rig.view.GetPlayer()->SkipTo(0.4f);
    s.clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
    win::PumpMessages();
    s.rig.view.GetPlayer()->SkipTo(1.0f);
    s.TicksToEnd();
    EXPECT_EQ(s.rig.view.GetPlayer()->GetLastWorkerResult(), PenTrackPlayer::kResultFinished);
    EXPECT_TRUE(s.ShowsLive());
}

}  // namespace
}  // namespace kelm

namespace kelm {
namespace {

using Pixels = std::vector<std::uint8_t>;

Pixels CanvasPixels(WritingView& view) {
    const gfx::Bitmap& layer = view.GetCanvasLayer()->GetBitmap();
    return Pixels(layer.Scan0(), layer.Scan0() + static_cast<std::size_t>(layer.GetWidth()) * layer.GetHeight() * 4);
}

std::size_t DifferingPixels(const Pixels& a, const Pixels& b) {
    if (a.size() != b.size()) {
        return SIZE_MAX;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        n += std::equal(a.begin() + static_cast<std::ptrdiff_t>(i), a.begin() + static_cast<std::ptrdiff_t>(i + 4),
                        b.begin() + static_cast<std::ptrdiff_t>(i))
                 ? 0
                 : 1;
    }
    return n;
}

// Two cursors writing two wavy lines at once, their samples interleaved, on
// the clock that stamps the recording, as a tablet with two pens (or two
// fingers) delivers them.
struct TwoCursorRig {
    explicit TwoCursorRig(int penType) {
        rig.view.SelectPen(penType);
        // Over a second and a half, so that a playback sends the two strokes'
        // points interleaved, tick by tick.
        constexpr int kMoves = 50;
        constexpr int kLag = 4;  // cursor 2 comes down, and lifts, four samples after cursor 1
        for (int step = 0; step <= kMoves + kLag; ++step) {
            Sample(1, step, kMoves, 70.0f, -1.0f);
            Sample(2, step - kLag, kMoves, 190.0f, -1.0f);
            clock.Advance(30);
        }
        live = CanvasPixels(rig.view);
    }
    void Sample(int cursor, int i, int last, float y0, float pressure) {
        if (i < 0 || i > last) {
            return;
        }
        const float t = static_cast<float>(i) / static_cast<float>(last);
        const float x = 40.0f + 320.0f * t;
        const float y = y0 + 18.0f * std::sin(t * 9.0f);
        const double timeMs = static_cast<double>(win::GetTickMs());
        if (i == 0) {
            rig.view.OnTouchDown(cursor, x, y, pressure, 0, 0, timeMs, nullptr);
        } else {
            rig.view.OnTouchMove(cursor, x, y, pressure, 0, 0, timeMs, nullptr);
        }
        if (i == last) {
            rig.view.OnTouchUp(cursor, x, y, pressure, 0, 0, timeMs, nullptr);
        }
    }
    void PlayToEnd() {
        rig.view.SetWritingMode(kWritingModePlayback);
        clock.WaitForSleepers(1);
        for (int i = 0; i < 1000 && rig.view.GetPlayer()->GetLastWorkerResult() < 0; ++i) {
            clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
            win::PumpMessages();
        }
        win::PumpMessages();
    }
    // A redraw from the history alone, without checkpoints.
    Pixels FullRedraw() {
        PenTrackPlayer* player = rig.view.GetPlayer();
        PlayerCheckpointSource* source = player->GetCheckpointSource();
        player->SetCheckpointSource(nullptr);
        rig.view.RedrawFromHistory();
        player->SetCheckpointSource(source);
        return CanvasPixels(rig.view);
    }

    win::ManualClock clock{5000};
    ViewTestRig rig;
    Pixels live;
};

// Each replayed stroke takes a pen of its own: the two lines never share one,
// so a playback in real time, a redraw and an undo all give the live pixels.
TEST(WritingViewPlayback, StrokesOfTwoCursorsAtOnceReplayAsTheyWereDrawnLive) {
    for (const int penType : {kPenTypeChinese, kPenTypeSpeed, kPenTypeBrush}) {
        SCOPED_TRACE(penType);
        TwoCursorRig r(penType);
        ASSERT_EQ(r.rig.view.GetHistory().GetCount(), 4u);  // the pen kind, its settings, then two strokes
        // Nothing between the lines.
        for (int y = 120; y < 140; ++y) {
            EXPECT_EQ(AlphaAt(r.rig.view, 200, y), 0) << y;
        }

        r.PlayToEnd();
        EXPECT_EQ(r.rig.view.GetPlayer()->GetLastWorkerResult(), PenTrackPlayer::kResultFinished);
        EXPECT_EQ(DifferingPixels(CanvasPixels(r.rig.view), r.live), 0u);
        EXPECT_EQ(DifferingPixels(r.FullRedraw(), r.live), 0u);

        r.rig.Line(60, 270, 340, 270, 10, 0.7f, 3);
        r.rig.view.Undo();
        EXPECT_EQ(DifferingPixels(CanvasPixels(r.rig.view), r.live), 0u);
    }
}

}  // namespace
}  // namespace kelm
