// The playback status the host hears through the control's message loop when
// a playback ends and the host starts the next one before the loop runs:
// every end is heard before the next start, nothing arrives out of order,
// and the last status heard is the player's own.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/win/ManualClock.h"
#include "platform/win/MessagePump.h"
#include "recording/playback/PenTrackPlayer.h"
#include "tests/control/ControlHost.h"
#include "view/WritingView.h"

namespace kelm {
namespace {

using namespace testing;
namespace id = dispid;

constexpr ULONG kRecordNoPenChange = 0xC0;

// A control with five strokes a second apart, playing them: its start heard,
// 800 ms in.
struct PlayingControl {
    explicit PlayingControl(ULONG dataFlag) {
        host.Activate(400, 300);
        host.Put(id::DataFlag, Variant(dataFlag));
        for (int i = 0; i < 5; ++i) {
            clock.Advance(1000);
            const float y = 30.0f + 50.0f * static_cast<float>(i);
            DrawLine(host, 50, y, 250, y, 8);
        }
        host.sink->events.clear();
        host.Call(id::TrackPlay);
        clock.WaitForSleepers(1);
        for (int i = 0; i < 8; ++i) {
            clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
            win::PumpMessages();
        }
    }

    PenTrackPlayer& Player() { return *static_cast<CKELMPenCtrl*>(host.dispatch.Get())->GetView()->GetPlayer(); }
    std::vector<SHORT> Statuses() const { return ShortsHeard(*host.sink, id::OnTrackPlayStatusChanged); }

    win::ManualClock clock{5000};
    ControlHost host;
};

// Ways a playback ends without the host's message loop running afterwards.
struct Ending {
    const char* name;
    ULONG dataFlag;
    std::vector<SHORT> heardBefore;  // what the host heard of the playback before it ended
    std::function<void(PlayingControl&)> end;
};

void PlayOnUnheard(PlayingControl& c) {
    PenTrackPlayer& player = c.Player();
    while (player.GetLastWorkerResult() < 0) {
        c.clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
    }
}

const std::vector<Ending>& Endings() {
    static const std::vector<Ending> endings{
        {"TrackStop", 0xC6, {1}, [](PlayingControl& c) { c.host.Call(id::TrackStop); }},
        {"a recorded pen change while paused", 0xC6, {1, 2},
         [](PlayingControl& c) {
             c.host.Call(id::TrackPause);
             c.host.Put(id::PenWidth, Variant(FLOAT{0.9f}));
         }},
        {"a recorded pen change", 0xC6, {1}, [](PlayingControl& c) { c.host.Put(id::PenWidth, Variant(FLOAT{0.9f})); }},
        {"SetCanvasSize", 0xC6, {1},
         [](PlayingControl& c) { c.host.Call(id::SetCanvasSize, {Variant(LONG{800}), Variant(LONG{600})}); }},
        {"the end of the track", 0xC6, {1}, PlayOnUnheard},
        // The whole picture takes the new pen when the playback ends: not
        // under the next one.
        {"the end of the track after an unrecorded pen change", kRecordNoPenChange, {1},
         [](PlayingControl& c) {
             c.host.Put(id::PenColor, Variant(ULONG{0xFFFF0000}));
             PlayOnUnheard(c);
         }},
    };
    return endings;
}

std::vector<SHORT> Then(std::vector<SHORT> heard, std::initializer_list<SHORT> more) {
    heard.insert(heard.end(), more);
    return heard;
}

TEST(CKELMPenCtrlPlaybackStatus, EachPlaybacksEndIsHeardBeforeTheNextOnesStart) {
    for (const Ending& ending : Endings()) {
        SCOPED_TRACE(ending.name);
        PlayingControl c(ending.dataFlag);
        ending.end(c);
        EXPECT_EQ(c.Statuses(), ending.heardBefore);
        c.host.Call(id::TrackPlay);  // before the loop runs
        c.clock.WaitForSleepers(1);
        PlayToTheEnd(c.host, c.clock);
        EXPECT_EQ(c.Statuses(), Then(ending.heardBefore, {0, 1, 0}));
        EXPECT_EQ(c.Player().GetLastWorkerResult(), PenTrackPlayer::kResultFinished);  // played to its end
        EXPECT_EQ(c.Statuses().back(), static_cast<SHORT>(c.Player().GetState()));
        EXPECT_EQ(AsLong(c.host.Get(id::WritingMode)), 1);
    }
}

// TrackPause reports at once: whatever the ended playback still has queued
// is heard before it, and the new playback's queued start not at all.
TEST(CKELMPenCtrlPlaybackStatus, APauseRightAfterTheNextStartIsHeardAfterTheEnd) {
    for (const Ending& ending : Endings()) {
        SCOPED_TRACE(ending.name);
        PlayingControl c(ending.dataFlag);
        ending.end(c);
        c.host.Call(id::TrackPlay);
        c.host.Call(id::TrackPause);
        EXPECT_EQ(c.Statuses(), Then(ending.heardBefore, {0, 2}));
        EXPECT_EQ(AsLong(c.host.Get(id::WritingMode)), 3);
        c.clock.WaitForSleepers(1);
        win::PumpMessages();
        EXPECT_EQ(c.Statuses(), Then(ending.heardBefore, {0, 2}));
        EXPECT_EQ(c.Player().GetState(), PlayerStatus::Paused);
        c.host.Call(id::TrackPlay);
        PlayToTheEnd(c.host, c.clock);
        EXPECT_EQ(c.Statuses(), Then(ending.heardBefore, {0, 2, 0}));
        EXPECT_EQ(c.Player().GetLastWorkerResult(), PenTrackPlayer::kResultFinished);
        EXPECT_EQ(AsLong(c.host.Get(id::WritingMode)), 1);
    }
}

// A host's handler may drive the player while a pause hands on the reports
// before it: the pause then applies to what plays afterwards, and every
// report still arrives in order.
TEST(CKELMPenCtrlPlaybackStatus, AHandlerThatRestartsThePlaybackDuringAPauseKeepsTheOrder) {
    PlayingControl c(0xC6);
    c.host.Call(id::TrackStop);
    c.host.Call(id::TrackPlay);
    bool restarted = false;
    c.host.sink->onEvent = [&](const HeardEvent& e) {
        if (e.id == id::OnTrackPlayStatusChanged && e.args[0].iVal == 0 && !restarted) {
            restarted = true;
            c.host.Call(id::TrackStop);
            c.host.Call(id::TrackPlay);
        }
    };
    c.host.Call(id::TrackPause);
    EXPECT_EQ(c.Statuses(), (std::vector<SHORT>{1, 0, 0, 2}));
    EXPECT_EQ(c.Player().GetState(), PlayerStatus::Paused);
    c.clock.WaitForSleepers(1);
    win::PumpMessages();
    EXPECT_EQ(c.Statuses(), (std::vector<SHORT>{1, 0, 0, 2}));
    c.host.Call(id::TrackPlay);
    PlayToTheEnd(c.host, c.clock);
    EXPECT_EQ(c.Statuses(), (std::vector<SHORT>{1, 0, 0, 2, 0}));
}

}  // namespace
}  // namespace kelm
