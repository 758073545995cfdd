// Pen changes through automation: recorded ones leave what is drawn as it
// was drawn, unrecorded ones restyle every stroke; during a playback.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pens/PenType.h"
#include "platform/win/ManualClock.h"
#include "recording/playback/PenTrackPlayer.h"
#include "tests/control/ControlHost.h"
#include "view/WritingView.h"

namespace kelm {
namespace {

using namespace testing;
namespace id = dispid;

constexpr ULONG kRecordNoPenChange = 0xC0;
constexpr ULONG kRecordPenChanges = 0xC6;

WritingView& ViewOf(ControlHost& host) { return *static_cast<CKELMPenCtrl*>(host.dispatch.Get())->GetView(); }

std::vector<std::uint8_t> CanvasPixels(ControlHost& host) {
    const gfx::Bitmap& layer = ViewOf(host).GetCanvasLayer()->GetBitmap();
    return std::vector<std::uint8_t>(layer.Scan0(),
                                     layer.Scan0() + static_cast<std::size_t>(layer.GetWidth()) * layer.GetHeight() * 4);
}

struct InkCount {
    int any = 0;  // pixels with ink
    int red = 0;  // opaque-ish and clearly red
    int dark = 0;
};

InkCount CountInk(ControlHost& host) {
    const gfx::Bitmap& layer = ViewOf(host).GetCanvasLayer()->GetBitmap();
    InkCount n;
    for (int y = 0; y < layer.GetHeight(); ++y) {
        for (int x = 0; x < layer.GetWidth(); ++x) {
            const gfx::ARGB p = layer.Row(y)[x];
            const int a = static_cast<int>(p >> 24), r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF;
            if (a == 0) continue;
            ++n.any;
            n.red += a > 128 && r > 200 && g < 60 ? 1 : 0;
            n.dark += a > 128 && r < 60 && g < 60 ? 1 : 0;
        }
    }
    return n;
}

std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "pen-changes-" + std::to_string(::getpid()) + "-" + name;
}

enum class Change { SelectPen, PenColor, PenWidth, Properties };

void Apply(ControlHost& host, Change change) {
    switch (change) {
        case Change::SelectPen:
            host.Call(id::SelectPen, {Variant(LONG{kPenTypeSpeed})});
            break;
        case Change::PenColor:
            host.Put(id::PenColor, Variant(ULONG{0xFFFF0000}));
            break;
        case Change::PenWidth:
            host.Put(id::PenWidth, Variant(FLOAT{0.9f}));
            break;
        case Change::Properties:
            host.Call(id::ChangePenProperties, {Variant("C=-65536")});  // 0xFFFF0000
            break;
    }
}

// With DataFlag bit 0x02 (pen kind) or 0x04 (pen settings) clear, the change
// is not recorded and every stroke takes the new pen at once, whether written
// in this session or loaded from a file; with the bit set, the change is
// recorded and what was drawn stays as it was drawn. A file keeps no pen
// kind, so loaded strokes take the host's pen kind at every redraw.
TEST(CKELMPenCtrlPenChanges, UnrecordedChangesRestyleEveryStrokeAndRecordedOnesKeepThem) {
    struct Case {
        const char* name;
        Change change;
        bool recorded;
        bool loaded;
        bool restyled;
    } cases[] = {
        {"select pen, not recorded", Change::SelectPen, false, false, true},
        {"select pen, recorded", Change::SelectPen, true, false, false},
        {"select pen, not recorded, loaded", Change::SelectPen, false, true, true},
        {"select pen, recorded, loaded", Change::SelectPen, true, true, true},
        {"colour, not recorded", Change::PenColor, false, false, true},
        {"colour, recorded", Change::PenColor, true, false, false},
        {"colour, not recorded, loaded", Change::PenColor, false, true, true},
        {"colour, recorded, loaded", Change::PenColor, true, true, false},
        {"width, not recorded", Change::PenWidth, false, false, true},
        {"width, recorded", Change::PenWidth, true, false, false},
        {"width, not recorded, loaded", Change::PenWidth, false, true, true},
        {"width, recorded, loaded", Change::PenWidth, true, true, false},
        {"properties, not recorded", Change::Properties, false, false, true},
        {"properties, recorded", Change::Properties, true, false, false},
        {"properties, not recorded, loaded", Change::Properties, false, true, true},
        {"properties, recorded, loaded", Change::Properties, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win::ManualClock clock(5000);
        ControlHost host;
        host.Activate(400, 300);
        host.Put(id::DataFlag, Variant(c.recorded ? kRecordPenChanges : kRecordNoPenChange));
        host.Call(id::SelectPen, {Variant(LONG{kPenTypeChinese})});
        host.Put(id::PenColor, Variant(ULONG{0xFF000000}));
        host.Put(id::PenWidth, Variant(FLOAT{0.2f}));
        DrawTimedLine(host, clock, 800, 60, 100, 340, 110);
        DrawTimedLine(host, clock, 800, 60, 200, 340, 190);
        if (c.loaded) {
            const std::string path = TempPath("restyle.zvpt");
            ASSERT_EQ(host.Call(id::SaveFile, {Variant(path)}).boolVal, VARIANT_TRUE);
            ASSERT_EQ(host.Call(id::OpenFile, {Variant(path)}).boolVal, VARIANT_TRUE);
            ::unlink(path.c_str());
        }
        const std::vector<std::uint8_t> before = CanvasPixels(host);
        const InkCount inkBefore = CountInk(host);
        ASSERT_GT(inkBefore.dark, 200);
        ASSERT_EQ(inkBefore.red, 0);

        Apply(host, c.change);
        host.Call(id::ReDrawAll);
        const InkCount ink = CountInk(host);
        if (!c.restyled) {
            EXPECT_TRUE(CanvasPixels(host) == before);
            continue;
        }
        EXPECT_FALSE(CanvasPixels(host) == before);
        switch (c.change) {
            case Change::PenColor:
            case Change::Properties:
                EXPECT_GT(ink.red, inkBefore.dark / 2);
                EXPECT_EQ(ink.dark, 0);
                break;
            case Change::PenWidth:
                EXPECT_GT(ink.any, inkBefore.any * 3 / 2);
                break;
            case Change::SelectPen:
                break;
        }
    }
}

// What a restyle drew stays: a pen kind recorded afterwards, and an undo of
// it, show the restyled stroke as it was shown, not redrawn with the kind
// selected last.
TEST(CKELMPenCtrlPenChanges, ARestyledStrokeKeepsItsNewPenThroughLaterRecordedChanges) {
    win::ManualClock clock(5000);
    ControlHost host;
    host.Activate(400, 300);
    host.Put(id::DataFlag, Variant(kRecordNoPenChange));
    host.Call(id::SelectPen, {Variant(LONG{kPenTypeChinese})});
    DrawTimedLine(host, clock, 800, 60, 100, 340, 110);
    host.Put(id::PenColor, Variant(ULONG{0xFFFF0000}));
    const std::vector<std::uint8_t> restyled = CanvasPixels(host);
    ASSERT_GT(CountInk(host).red, 100);
    host.Put(id::DataFlag, Variant(ULONG{0xC2}));  // pen kinds recorded from here on
    host.Call(id::SelectPen, {Variant(LONG{kPenTypeSpeed})});
    DrawTimedLine(host, clock, 800, 60, 200, 340, 190);
    host.Call(id::Undo);  // the speed-pen stroke and, grouped, the pen change
    EXPECT_TRUE(CanvasPixels(host) == restyled);
    host.Call(id::ReDrawAll);
    EXPECT_TRUE(CanvasPixels(host) == restyled);
}

// A pen change during a playback: where nothing is recorded the playback goes
// on and draws with the new pen from then on, and the whole picture takes it
// when the playback ends; where the change is recorded the playback stops and
// the whole history is shown. The worker never sees the history change.
TEST(CKELMPenCtrlPenChanges, PenChangesDuringAPlayback) {
    for (const bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "recorded" : "not recorded");
        win::ManualClock clock(5000);
        ControlHost host;
        host.Activate(400, 300);
        host.Put(id::DataFlag, Variant(recorded ? kRecordPenChanges : kRecordNoPenChange));
        host.Call(id::SelectPen, {Variant(LONG{kPenTypeChinese})});
        host.Put(id::PenColor, Variant(ULONG{0xFF000000}));
        for (int i = 0; i < 6; ++i) {
            clock.Advance(1000);
            const float y = 40.0f + 40.0f * static_cast<float>(i);
            DrawTimedLine(host, clock, 800, 60, y, 340, y + 8);
        }
        const std::size_t actions = ViewOf(host).GetHistory().GetCount();
        PenTrackPlayer* player = ViewOf(host).GetPlayer();

        host.Call(id::TrackPlay);
        clock.WaitForSleepers(1);
        win::PumpMessages();
        for (int i = 0; i < 25; ++i) {  // a few strokes in
            clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
            win::PumpMessages();
        }
        ASSERT_EQ(AsLong(host.Get(id::WritingMode)), 3);
        host.Put(id::PenColor, Variant(ULONG{0xFFFF0000}));
        host.Put(id::PenWidth, Variant(FLOAT{0.3f}));
        host.Call(id::ChangePenProperties, {Variant("C=-65536")});
        if (recorded) {
            EXPECT_FALSE(player->HasWorker());
            EXPECT_GT(ViewOf(host).GetHistory().GetCount(), actions);
            win::PumpUntil([&] { return AsLong(host.Get(id::WritingMode)) != 3; });
            const InkCount ink = CountInk(host);
            EXPECT_EQ(ink.red, 0);  // the strokes were drawn in black, as recorded
            EXPECT_GT(ink.dark, 1000);
            continue;
        }
        EXPECT_TRUE(player->HasWorker());
        EXPECT_EQ(player->GetState(), PlayerStatus::Playing);
        EXPECT_EQ(ViewOf(host).GetHistory().GetCount(), actions);
        for (int i = 0; i < 2000 && player->GetLastWorkerResult() < 0; ++i) {
            clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
            win::PumpMessages();
            if (i == 10) {
                // Strokes played from here on are red already.
                EXPECT_GT(CountInk(host).red, 50);
            }
        }
        EXPECT_EQ(player->GetLastWorkerResult(), PenTrackPlayer::kResultFinished);
        win::PumpUntil([&] { return AsLong(host.Get(id::WritingMode)) != 3; });
        const InkCount ink = CountInk(host);
        EXPECT_EQ(ink.dark, 0);  // every stroke restyled at the end
        EXPECT_GT(ink.red, 1000);
    }
}

// A history written under the default DataFlag (its first stroke records
// the whole pen text), with a second pen setting or kind recorded after three
// strokes, so that a playback holds the first one while its strokes play.
enum class Recorded { OneSetting, TwoSettings, TwoKinds };

void WriteHistory(ControlHost& host, win::ManualClock& clock, Recorded recorded) {
    host.Call(id::SelectPen, {Variant(LONG{kPenTypeChinese})});
    for (int i = 0; i < 6; ++i) {
        if (i == 3 && recorded == Recorded::TwoSettings) {
            host.Put(id::PenColor, Variant(ULONG{0xFF00A000}));
            host.Put(id::PenWidth, Variant(FLOAT{0.6f}));
        } else if (i == 3 && recorded == Recorded::TwoKinds) {
            host.Call(id::SelectPen, {Variant(LONG{kPenTypeSpeed})});
        }
        clock.Advance(1000);
        const float x = 40.0f + 55.0f * static_cast<float>(i);
        DrawTimedLine(host, clock, 700, x, 40, x + 30, 250);
    }
}

// What a host sees of the control: its pen, its picture, and the picture a
// redraw of its history gives.
struct PenAndPicture {
    int penType = 0;
    std::string penText;
    ULONG penColor = 0;
    double penWidth = 0;
    std::vector<std::uint8_t> canvas;
    std::vector<std::uint8_t> png;
    std::vector<std::uint8_t> redrawn;
};

PenAndPicture Seen(ControlHost& host) {
    PenAndPicture seen;
    WritingView& view = ViewOf(host);
    seen.penType = view.GetPenHolder().GetSelectedType();
    if (KELMPen* pen = view.GetSelectedPen()) seen.penText = pen->GetProperties()->ToString();
    seen.penColor = AsULong(host.Get(id::PenColor));
    seen.penWidth = AsDouble(host.Get(id::PenWidth));
    seen.canvas = CanvasPixels(host);
    seen.png = SavePicture(host, 1, 0x01);
    host.Call(id::ReDrawAll);
    seen.redrawn = CanvasPixels(host);
    return seen;
}

enum class Playback { None, PlaysToItsEnd, Stopped };

// The control after the change, made with no playback or a few strokes into
// one, under DataFlag 0 (nothing of the pen recorded) or the default.
PenAndPicture AfterChange(Recorded recorded, ULONG dataFlag, Change change, Playback playback) {
    win::ManualClock clock(5000);
    ControlHost host;
    host.Activate(400, 300);
    WriteHistory(host, clock, recorded);
    host.Put(id::DataFlag, Variant(dataFlag));
    if (playback == Playback::None) {
        Apply(host, change);
        return Seen(host);
    }
    host.Call(id::TrackPlay);
    clock.WaitForSleepers(1);
    for (int i = 0; i < 15; ++i) {  // into the first strokes
        clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
        win::PumpMessages();
    }
    EXPECT_EQ(AsLong(host.Get(id::WritingMode)), 3);
    Apply(host, change);
    // A recorded change stops the playback; one that is not lets it go on.
    const bool recordedChange = (dataFlag & (change == Change::SelectPen ? 0x02u : 0x04u)) != 0;
    EXPECT_EQ(ViewOf(host).GetPlayer()->HasWorker(), !recordedChange);
    if (playback == Playback::Stopped) {
        for (int i = 0; i < 5; ++i) {
            clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
            win::PumpMessages();
        }
        host.Call(id::TrackStop);
    } else if (!recordedChange) {
        PlayToTheEnd(host, clock);
        EXPECT_EQ(ViewOf(host).GetPlayer()->GetLastWorkerResult(), PenTrackPlayer::kResultFinished);
    }
    EXPECT_TRUE(win::PumpUntil([&] {
        const std::vector<SHORT> statuses = ShortsHeard(*host.sink, id::OnTrackPlayStatusChanged);
        return !statuses.empty() && statuses.back() == 0;
    }));
    win::PumpMessages();
    return Seen(host);
}

// A pen change made while a playback runs leaves the control, at the
// playback's end, whether it plays to its end or is stopped, as the same
// change leaves it with no playback: the same pen kind and settings, the same
// picture, and the same history (what a redraw shows). The playback meanwhile
// set the pen as the history recorded it, the first of two settings or kinds
// among them. A change that DataFlag does not record lets the playback go on
// and is made again at its end; one that it records stops the playback and
// goes into the history over the host's pen, not the one the playback held.
TEST(CKELMPenCtrlPenChanges, AChangeDuringAPlaybackEndsAsTheSameChangeWithNone) {
    const struct {
        const char* name;
        Recorded recorded;
    } histories[] = {
        {"one recorded setting", Recorded::OneSetting},
        {"two recorded settings", Recorded::TwoSettings},
        {"two recorded kinds", Recorded::TwoKinds},
    };
    const struct {
        const char* name;
        Change change;
    } changes[] = {
        {"colour", Change::PenColor},
        {"width", Change::PenWidth},
        {"ChangePenProperties", Change::Properties},
        {"SelectPen", Change::SelectPen},
    };
    for (const ULONG dataFlag : {ULONG{0}, kRecordPenChanges}) {
        SCOPED_TRACE(dataFlag == 0 ? "not recorded" : "recorded");
        for (const auto& history : histories) {
            for (const auto& change : changes) {
                SCOPED_TRACE(std::string(history.name) + ", " + change.name);
                const PenAndPicture alone = AfterChange(history.recorded, dataFlag, change.change, Playback::None);
                ASSERT_FALSE(alone.png.empty());
                for (const Playback playback : {Playback::PlaysToItsEnd, Playback::Stopped}) {
                    SCOPED_TRACE(playback == Playback::Stopped ? "stopped" : "played to its end");
                    const PenAndPicture during = AfterChange(history.recorded, dataFlag, change.change, playback);
                    EXPECT_EQ(during.penType, alone.penType);
                    EXPECT_EQ(during.penText, alone.penText);
                    EXPECT_EQ(during.penColor, alone.penColor);
                    EXPECT_EQ(during.penWidth, alone.penWidth);
                    EXPECT_TRUE(during.canvas == alone.canvas);
                    EXPECT_TRUE(during.png == alone.png);
                    EXPECT_TRUE(during.redrawn == alone.redrawn);
                }
                // The host's colour stays with the pen, as with no playback.
                if (change.change == Change::PenColor && history.recorded != Recorded::TwoKinds) {
                    EXPECT_EQ(alone.penColor, 0xFFFF0000u);
                }
            }
        }
    }
}

// SetCanvasSize moves the history the worker reads: it stops the playback
// and shows the whole history in the new canvas.
TEST(CKELMPenCtrlPenChanges, ACanvasSizeDuringAPlaybackStopsIt) {
    win::ManualClock clock(5000);
    ControlHost host;
    host.Activate(400, 300);
    host.Call(id::SelectPen, {Variant(LONG{kPenTypeChinese})});
    for (int i = 0; i < 4; ++i) {
        clock.Advance(1000);
        DrawTimedLine(host, clock, 800, 60, 50.0f + 50.0f * static_cast<float>(i), 340, 60.0f + 50.0f * static_cast<float>(i));
    }
    const InkCount whole = CountInk(host);
    host.Call(id::TrackPlay);
    clock.WaitForSleepers(1);
    for (int i = 0; i < 15; ++i) {
        clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
        win::PumpMessages();
    }
    host.Call(id::SetCanvasSize, {Variant(LONG{800}), Variant(LONG{600})});
    EXPECT_FALSE(ViewOf(host).GetPlayer()->HasWorker());
    EXPECT_EQ(AsLong(host.Get(id::CanvasWidth)), 800);
    EXPECT_EQ(CountInk(host).any, whole.any);
    win::PumpUntil([&] { return AsLong(host.Get(id::WritingMode)) != 3; });
    EXPECT_EQ(AsLong(host.Get(id::WritingMode)), 1);
}

}  // namespace
}  // namespace kelm
