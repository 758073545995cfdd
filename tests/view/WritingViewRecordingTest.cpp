/*
 * Tests how WritingView records actions into its history, replays that history when it redraws,
 * and steps undo and redo. Helpers read the history as a string of action type numbers (3 a change
 * of pen, 4 pen settings, 5 a stroke, as the tests show), give the current action index, and
 * record strokes straight through the recorder without touch events. The data flag chosen with
 * SetDataFlag decides whether undo and redo step one action or one group, and what a redraw
 * replays. Stroke queries list ids and point tracks only up to the current action.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pens/PenFactory.h"
#include "pens/PenType.h"
#include "recording/ActionChangePen.h"
#include "recording/ActionSetPen.h"
#include "recording/ActionStroke.h"
#include "recording/ActionZoom.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/playback/PenTrackPlayer.h"
#include "tests/view/ViewTestHelpers.h"
#include "view/testing/ViewTestRig.h"

namespace kelm {
namespace {

// One number per action in history order, so a set-pen action followed by a stroke reads "45".
std::string Types(WritingView& view) {
    std::string text;
    for (std::size_t i = 0; i < view.GetHistory().GetCount(); ++i) {
        text += std::to_string(view.GetHistory().GetAction(i)->GetType());
    }
    return text;
}

// The index of the current action, -1 for none.
int Current(WritingView& view) {
    // The index is empty when the history stands before its first action.
    const auto index = view.GetHistory().GetCurrentIndex();
    return index ? static_cast<int>(*index) : -1;
}

// Points get pressure 0.5 and the times 10, 20, 30 and so on; the returned pointer is the
// recorder's stroke action, used by tests for its id.
ActionStroke* RecordStroke(WritingView& view, std::int32_t cursorId, std::initializer_list<std::pair<float, float>> points) {
    StrokeActionHistroyHelper* recorder = view.GetRecorder();
    ActionStroke* stroke = recorder->RecordStroke(cursorId);
    std::uint64_t t = 0;
    for (const auto& [x, y] : points) {
        recorder->AddStrokePoint(cursorId, x, y, 0.5f, 0, 0, t += 10);
    }
    recorder->EndStroke(cursorId);
    return stroke;
}

TEST(WritingViewRecording, SelectPenRecordsAChangeOfPenOrRedraws) {
    ViewTestRig rig;
    // An unknown type is still recorded as a change of pen, yet leaves no selected pen.
    rig.view.SelectPen(999);
    EXPECT_EQ(Types(rig.view), "3");
    EXPECT_EQ(ActionAs<ActionChangePen>(rig.view.GetHistory().GetCurrent())->GetPenType(), 999);
    EXPECT_EQ(rig.view.GetSelectedPen(), nullptr);

    rig.view.SelectPen(kPenTypeSpeed);
    // Selecting a real pen makes the current pen text the whole settings string of the new pen.
    EXPECT_EQ(rig.view.GetCurrentPenText(), rig.view.GetSelectedPen()->GetProperties()->ToString());
    // Without bit 0x02 the redraw replays the recorded change of pen.
    rig.view.SetDataFlag(0xC4);
    rig.view.SelectPen(kPenTypeChinese);
    // With data flag 0xC4 the history still holds two changes of pen and the Speed pen stays
    // selected after asking for the Chinese pen.
    EXPECT_EQ(Types(rig.view), "33");
    EXPECT_EQ(rig.view.GetPenHolder().GetSelectedType(), kPenTypeSpeed);
}

TEST(WritingViewRecording, TwoColourChangesInARowLeaveOneSetPenAction) {
    ViewTestRig rig;
    rig.view.SelectPenType(kPenTypeHardPen);
    rig.view.GetSelectedPen()->GetProperties()->SetColor(0xFFFF0000);
    // The second colour change replaces the set-pen action made by the first instead of adding
    // another, so the history holds one action.
    rig.view.GetSelectedPen()->GetProperties()->SetColor(0xFF00FF00);
    EXPECT_EQ(Types(rig.view), "4");
    EXPECT_EQ(rig.view.GetCurrentPenText(), rig.view.GetSelectedPen()->GetProperties()->ToString());
}

TEST(WritingViewRecording, AReplacedSetPenActionKeepsTheSettingsItNamed) {
    ViewTestRig rig;
    rig.view.SelectPenType(kPenTypeHardPen);
    KELMPenProperties* properties = rig.view.GetSelectedPen()->GetProperties();
    properties->SetColor(0xFFFF0000);
    properties->SetWidth(0.75f);
    ASSERT_EQ(Types(rig.view), "4");
    auto fresh = CreatePenByType(kPenTypeHardPen);
    // Parsing the replaced action's text into a fresh pen of the same type gives back both the
    // colour and the width, so the replacement names every changed setting.
    fresh->GetProperties()->FromString(ActionAs<ActionSetPen>(rig.view.GetHistory().GetCurrent())->GetText());
    EXPECT_EQ(fresh->GetProperties()->GetColor(), properties->GetColor());
    EXPECT_FLOAT_EQ(fresh->GetProperties()->GetWidth(), properties->GetWidth());
    // A first change alone records only what changed.
    rig.view.Clear();
    properties->SetColor(0xFF0000FF);
    // The text of this first change is shorter than the full settings string.
    EXPECT_LT(ActionAs<ActionSetPen>(rig.view.GetHistory().GetCurrent())->GetText().size(),
              properties->ToString().size());
}

TEST(WritingViewRecording, WithoutRecordedPenSettingsTheHostsChangeSurvivesTheRedraw) {
    ViewTestRig rig;
    rig.view.SelectPenType(kPenTypeSpeed);
    rig.view.GetRecorder()->RecordSetPen("C=255;");
    RecordStroke(rig.view, 1, {{10, 10}, {50, 10}});
    rig.view.SetDataFlag(0xC2);
    KELMPenProperties* properties = rig.view.GetSelectedPen()->GetProperties();
    // The host's change adds no action (the history stays "45"), yet it reaches both the selected
    // pen and cursor 1's pen, although the redraw replays "C=255;".
    properties->SetColor(0xFF00FF00);
    EXPECT_EQ(Types(rig.view), "45");
    EXPECT_EQ(rig.view.GetSelectedPen()->GetProperties()->GetColor(), 0xFF00FF00u);
    EXPECT_EQ(rig.view.GetPenHolder().GetPenForCursor(1)->GetProperties()->GetColor(), 0xFF00FF00u);
}

TEST(WritingViewRecording, ARedrawInsideAPenChangeKeepsThePenThatIsTellingIt) {
    // A redraw replays the recorded change of pen, which makes a new selected
    // pen while the old one's properties are still inside their setter (the
    // hardness setter tells the view twice).
    ViewTestRig rig;
    rig.view.SelectPen(kPenTypeChinese);
    rig.Line(50, 50, 150, 50);
    rig.view.SetDataFlag(0xC2);
    rig.view.GetSelectedPen()->GetProperties()->SetValue("hardness", "0.5");
    ASSERT_NE(rig.view.GetSelectedPen(), nullptr);
    EXPECT_EQ(rig.view.GetSelectedPen()->GetType(), kPenTypeChinese);
    // The view reads the value back with three decimals.
    EXPECT_EQ(rig.view.GetSelectedPen()->GetProperties()->GetValue("hardness"), "0.500");
    rig.view.SelectPen(kPenTypeSpeed);  // frees the retired pens
}

TEST(WritingViewRecording, RestoreSavedStateReturnsViewAndPenSettings) {
    ViewTestRig rig;
    rig.view.SelectPenType(kPenTypeSpeed);
    rig.view.GetSelectedPen()->GetProperties()->SetColor(0xFF0000FF);  // becomes the current pen text
    KELMPen* cursorPen = rig.view.GetPenHolder().GetPenForCursor(1);
    // The saved zoom and move are set apart from the live ones, which stay at 1 and 0 until the
    // restore.
    ASSERT_TRUE(rig.view.SetSavedZoom(2.0f));
    ASSERT_TRUE(rig.view.SetSavedMove(3.0f, 4.0f));
    // FromString changes the pen without replacing the current pen text, so the restore below
    // brings back colour 0xFF0000FF.
    rig.view.GetSelectedPen()->GetProperties()->FromString("C=7;");
    // Returns zoom and move to the saved values and reapplies the current pen text to the selected
    // pen and to cursor 1's pen.
    rig.view.RestoreSavedState();
    EXPECT_EQ(rig.view.GetZoom(), 2.0f);
    EXPECT_EQ(rig.view.GetMoveX(), 3.0f);
    EXPECT_EQ(rig.view.GetMoveY(), 4.0f);
    EXPECT_EQ(rig.view.GetSelectedPen()->GetProperties()->GetColor(), 0xFF0000FFu);
    EXPECT_EQ(cursorPen->GetProperties()->GetColor(), 0xFF0000FFu);
}

TEST(WritingViewRecording, ChangedPropertiesGiveTheWholeTextAsCurrentPenText) {
    ViewTestRig rig;
    rig.view.SelectPenType(kPenTypeHardPen);
    KELMPenProperties* properties = rig.view.GetSelectedPen()->GetProperties();
    // Reporting unchanged properties still succeeds and sets the current pen text to the whole
    // string.
    EXPECT_TRUE(rig.view.OnPenPropertiesChanged(properties));
    EXPECT_EQ(rig.view.GetCurrentPenText(), properties->ToString());
    // Type 999 leaves no selected pen, and a null report is refused.
    rig.view.SelectPenType(999);
    EXPECT_FALSE(rig.view.OnPenPropertiesChanged(nullptr));
}

// History [set pen, stroke 1, zoom, stroke 2, set pen].
void BuildGroupedHistory(WritingView& view) {
    // Indices 0 to 4 in order; the tests below read positions in this history.
    view.GetRecorder()->RecordSetPen("C=1;");
    RecordStroke(view, 1, {{10, 10}, {20, 10}});
    view.GetRecorder()->RecordZoom(2.0f);
    RecordStroke(view, 1, {{10, 20}, {20, 20}});
    view.GetRecorder()->RecordSetPen("C=2;");
}

TEST(WritingViewRecording, UndoAndRedoStepByGroupOrByAction) {
    // Data flag 0x00 steps one action per undo; the other three flags, 0x40 alone among them, undo
    // back to just before a stroke: from 4 to 2 removes the last set-pen and stroke 2, from 2 to 0
    // removes the zoom and stroke 1, then the first set-pen goes and the history reaches its
    // start.
    const struct {
        std::uint32_t flags;
        int undo[4];      // the current action after each undo
        bool atStart[4];  // the history-at-start flag after it
    } cases[] = {
        {0x00, {3, 2, 1, 0}, {false, false, false, false}},
        {0xC6, {2, 0, -1, -1}, {false, false, true, true}},
        {0xFF, {2, 0, -1, -1}, {false, false, true, true}},
        {0x40, {2, 0, -1, -1}, {false, false, true, true}},
    };
    for (const auto& c : cases) {
        ViewTestRig rig;
        rig.view.SelectPenType(kPenTypeSpeed);
        BuildGroupedHistory(rig.view);
        rig.view.SetDataFlag(c.flags);
        rig.view.Redo();  // nothing to redo; ends on an action, which clears the at-start flag
        ASSERT_FALSE(rig.view.IsHistoryAtStart());
        for (int i = 0; i < 4; ++i) {
            rig.view.Undo();
            EXPECT_EQ(Current(rig.view), c.undo[i]) << "flags " << c.flags << " undo " << i;
            EXPECT_EQ(rig.view.IsHistoryAtStart(), c.atStart[i]) << "flags " << c.flags << " undo " << i;
        }
    }
}

// From the start, flag 0x00 redoes one action at a time; flag 0xC6 redoes up to and including the
// next stroke (0 to 1, 2 to 3), then takes the trailing set-pen (4) and then has nothing left.
TEST(WritingViewRecording, GroupedRedoStopsAtStrokesAndAtTheEnd) {
    const struct {
        std::uint32_t flags;
        int redo[4];
    } cases[] = {
        {0x00, {0, 1, 2, 3}},
        {0xC6, {1, 3, 4, 4}},
    };
    for (const auto& c : cases) {
        ViewTestRig rig;
        rig.view.SelectPenType(kPenTypeSpeed);
        BuildGroupedHistory(rig.view);
        // Single-step undos make five calls enough to undo all five actions.
        rig.view.SetDataFlag(0x00);
        for (int i = 0; i < 5; ++i) rig.view.Undo();
        ASSERT_EQ(Current(rig.view), -1);
        rig.view.SetDataFlag(c.flags);
        for (int i = 0; i < 4; ++i) {
            rig.view.Redo();
            EXPECT_EQ(Current(rig.view), c.redo[i]) << "flags " << c.flags << " redo " << i;
            EXPECT_FALSE(rig.view.IsHistoryAtStart());
        }
    }
}

TEST(WritingViewRecording, UndoAndRedoRedrawTheCanvas) {
    ViewTestRig rig;
    rig.view.SelectPenType(kPenTypeChinese);
    // Drawing the first line records the pen settings first, then the stroke.
    rig.Line(50, 50, 250, 50);
    const gfx::Rect first = InkBounds(rig.view);
    rig.Line(50, 150, 250, 150);
    const gfx::Rect both = InkBounds(rig.view);
    rig.view.Undo();
    EXPECT_TRUE(NearRect(InkBounds(rig.view), first, 2));
    rig.view.Redo();
    EXPECT_TRUE(NearRect(InkBounds(rig.view), both, 2));
    rig.view.Undo();
    rig.view.Undo();  // the first stroke
    EXPECT_EQ(InkBounds(rig.view), gfx::Rect{});
    EXPECT_EQ(Current(rig.view), 0);  // the pen settings recorded before it
    rig.view.Undo();
    EXPECT_TRUE(rig.view.IsHistoryAtStart());
    // Status 1 is playback mode, in which redo is refused and the history stays at its start.
    rig.view.OnStatusChanged(1);
    rig.view.Redo();
    EXPECT_EQ(Current(rig.view), -1);  // refused in playback mode
}

TEST(WritingViewRecording, UndoAfterAResizeDrawsWhereTheInkWas) {
    ViewTestRig rig(400, 300);
    rig.view.SelectPenType(kPenTypeChinese);
    rig.Line(50, 50, 250, 50);
    const gfx::Rect first = InkBounds(rig.view);
    rig.Line(50, 150, 250, 150);
    // The 800x600 canvas is centred on the 400x300 view at origin (-200, -150), so old canvas
    // points move by (200, 150).
    ASSERT_TRUE(rig.view.ResizeCanvas(800, 600));
    const gfx::Rect shifted{first.X + 200, first.Y + 150, first.Width, first.Height};
    rig.view.Undo();
    EXPECT_TRUE(NearRect(InkBounds(rig.view), shifted, 2));
    rig.view.Redo();
    // The recorded track follows the resize: the second line's first point (50, 150) is now (250,
    // 300).
    const std::vector<float> track = rig.view.GetStrokeTrack(-1, rig.view.ListStrokeIds().back().actionId);
    ASSERT_FALSE(track.empty());
    EXPECT_EQ(track[0], 250.0f);
    EXPECT_EQ(track[1], 300.0f);
    // A stroke drawn now is recorded in the new canvas's pixels.
    rig.Line(200, 20, 220, 20, 2);
    EXPECT_EQ(rig.view.GetStrokeTrack(-1, rig.view.ListStrokeIds().back().actionId)[0], 400.0f);
}

TEST(WritingViewRecording, ClearEmptiesTheHistoryAndTheCanvas) {
    ViewTestRig rig;
    rig.view.SelectPenType(kPenTypeChinese);
    rig.Line(50, 50, 250, 50);
    // In playback mode Clear is refused and the history is kept.
    rig.view.OnStatusChanged(1);
    rig.view.Clear();
    EXPECT_NE(rig.view.GetHistory().GetCount(), 0u);
    rig.view.OnStatusChanged(0);
    rig.view.Clear();
    EXPECT_EQ(rig.view.GetHistory().GetCount(), 0u);
    EXPECT_TRUE(rig.view.IsHistoryAtStart());
    EXPECT_EQ(InkBounds(rig.view), gfx::Rect{});
    rig.Line(50, 50, 250, 50);
    EXPECT_EQ(Types(rig.view), "45");  // a fresh start records the pen again
}

TEST(WritingViewRecording, StrokeQueriesWalkThroughTheCurrentAction) {
    ViewTestRig rig;
    // The list text is the count, a colon, then "cursor, id" pairs joined by "; "; with no strokes
    // it is "0:".
    EXPECT_EQ(rig.view.ListStrokeIdsText(), "0:");
    const ActionStroke* a = RecordStroke(rig.view, 1, {{5, 6.5f}, {12, 30}});
    rig.view.GetRecorder()->RecordZoom(2.0f);
    const ActionStroke* b = RecordStroke(rig.view, 2, {{-3.25f, 1000.04f}});
    const ActionStroke* c = RecordStroke(rig.view, 1, {});
    const std::string ids = std::to_string(a->GetId()) + "; 2, " + std::to_string(b->GetId()) + "; 1, " +
                            std::to_string(c->GetId());
    // The zoom between the strokes is not listed; only strokes are.
    EXPECT_EQ(rig.view.ListStrokeIdsText(), "3:1, " + ids);
    // The track text is the point count, then each value in "%4.1f" joined by ", ", so 6.5 is
    // padded to " 6.5".
    EXPECT_EQ(rig.view.GetStrokeTrackText(1, a->GetId()), "2: 5.0,  6.5, 12.0, 30.0");
    // Cursor -1 matches any cursor; the values print rounded to one decimal.
    EXPECT_EQ(rig.view.GetStrokeTrackText(-1, b->GetId()), "1:-3.2, 1000.0");
    // A matching id under another cursor gives no track, as does a stroke with no points.
    EXPECT_EQ(rig.view.GetStrokeTrackText(1, b->GetId()), "0:");  // another cursor
    EXPECT_EQ(rig.view.GetStrokeTrackText(1, c->GetId()), "0:");
    EXPECT_EQ(rig.view.GetStrokeTrack(2, b->GetId()), (std::vector<float>{-3.25f, 1000.04f}));
    // Single-step undo: two undos leave the current action at the zoom, so only stroke a lies
    // within reach.
    rig.view.SetDataFlag(0);
    rig.view.Undo();
    rig.view.Undo();
    EXPECT_EQ(rig.view.ListStrokeIds(), (std::vector<StrokeId>{{1, a->GetId()}}));
    // Three more undos pass a and reach the start, after which even a's track is empty.
    for (int i = 0; i < 3; ++i) rig.view.Undo();
    EXPECT_EQ(rig.view.ListStrokeIdsText(), "0:");
    EXPECT_EQ(rig.view.GetStrokeTrackText(1, a->GetId()), "0:");
}

TEST(WritingViewRecording, TrackTextMatchesTheCFormatForEveryValue) {
    const float values[] = {0.0f, -0.0f, 0.05f, 0.15f, 0.25f, 9.95f, 99.96f, -12345.67f, 1e7f, 123456.78f};
    for (float v : values) {
        ViewTestRig rig;
        const ActionStroke* s = RecordStroke(rig.view, 1, {{v, 1.0f}});
        char expected[128];
        // The view's text must equal the C library's "%4.1f" output for every value, including
        // negative zero, halves and large values.
        std::snprintf(expected, sizeof expected, "1:%4.1f, %4.1f", static_cast<double>(v), 1.0);
        EXPECT_EQ(rig.view.GetStrokeTrackText(1, s->GetId()), expected) << v;
    }
}

TEST(WritingViewRecording, DrawStrokeShowsOnlyTheMatchingStrokeInItsRecordedState) {
    ViewTestRig rig;
    rig.view.SelectPenType(kPenTypeChinese);
    // Flag 0xC7 is used with DrawStroke below, which lays the history out again.
    rig.view.SetDataFlag(0xC7);
    rig.Line(50, 50, 250, 50);
    const gfx::Rect first = InkBounds(rig.view);
    // The view moves up by 100, so the same view line lands 100 canvas pixels lower.
    rig.view.MoveCanvas(0, -100);
    rig.Line(50, 50, 250, 50);  // drawn 100 canvas pixels lower
    const StrokeId second = rig.view.ListStrokeIds().back();
    // Resetting the move shows that DrawStroke restores the move the history had at that stroke.
    ASSERT_TRUE(rig.view.SetMove(0, 0));
    // Returns 0 and leaves only the chosen stroke on the canvas.
    EXPECT_EQ(rig.view.DrawStroke(-1, second.actionId), 0);
    const gfx::Rect shown = InkBounds(rig.view);
    EXPECT_TRUE(NearRect(shown, {first.X, first.Y + 100, first.Width, first.Height}, 2));
    EXPECT_EQ(rig.view.GetMoveY(), -100.0f);  // the move the history had there
    // After the draw no pen holder entry is left in use.
    EXPECT_TRUE(rig.view.GetPenHolder().GetEntries().empty() ||
                rig.view.GetPenHolder().GetEntries().front()->inUse == 0);
    // Ids that match nothing leave an empty canvas; playback mode refuses.
    EXPECT_EQ(rig.view.DrawStroke(5, second.actionId), 0);
    EXPECT_EQ(InkBounds(rig.view), gfx::Rect{});
    rig.view.OnStatusChanged(1);
    // In playback mode DrawStroke refuses with -1.
    EXPECT_EQ(rig.view.DrawStroke(-1, second.actionId), -1);
    rig.view.OnStatusChanged(0);
    // Stopping playback after it shows the whole picture again.
    rig.view.StopPlayback();
    EXPECT_TRUE(NearRect(InkBounds(rig.view), {first.X, first.Y, first.Width, first.Height + 100}, 2));
}

TEST(WritingViewRecording, AOnePointStrokeIsEndedLikeALiveTap) {
    // The track pen draws only when its stroke ends.
    ViewTestRig rig;
    rig.view.SelectPenType(kPenTypeChineseTrack);
    rig.view.OnTouchDown(1, 100, 100, 0.8f, 0, 0, 0, nullptr);
    rig.view.OnTouchUp(1, 100, 100, 0.8f, 0, 0, 0, nullptr);
    const gfx::Rect live = InkBounds(rig.view);
    const ActionStroke* single = RecordStroke(rig.view, 1, {{100, 100}});
    // Drawing the recorded one-point stroke must end it the way the live tap did, or the track pen
    // would leave no ink.
    rig.view.DrawStroke(-1, single->GetId());
    EXPECT_EQ(InkBounds(rig.view), live);
    // A full redraw from history must give the same ink and keep a pen for cursor 1.
    rig.view.RedrawFromHistory();
    EXPECT_TRUE(rig.view.GetPenHolder().GetPenForCursor(1) != nullptr);
    EXPECT_EQ(InkBounds(rig.view), live);
}

}  // namespace
}  // namespace kelm
