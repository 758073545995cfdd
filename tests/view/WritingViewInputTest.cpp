/*
 * Drives WritingView through its touch entry points and its mode, zoom and move setters, using
 * ViewTestRig, then checks three things: the window's log of reported packets, the ink on the
 * canvas layer and the actions in the view's history. The log lists each packet as down, move or
 * up with its packed position, with "finished" placed before the up when a stroke is completed.
 * The tests cover routing by writing mode, position packing, edit-mode panning and zooming,
 * refusal of broken samples, several cursors at once, the pen pool limit, and mode or pen changes
 * in the middle of a stroke.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "pens/ChineseFillPen.h"
#include "pens/PenType.h"
#include "pens/TouchContact.h"
#include "recording/ActionMove.h"
#include "recording/ActionStroke.h"
#include "recording/ActionZoom.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "tests/view/ViewTestHelpers.h"
#include "view/ViewMessages.h"
#include "view/testing/ViewTestRig.h"

namespace kelm {
namespace {

// A quiet NaN serves as a broken coordinate or pressure.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Walks the history from the newest action back, so it finds the latest stroke even when later
// actions are of other types. It returns nullptr when there is none; the `i-- > 0` form visits
// count-1 down to 0 without unsigned wrap.
const ActionStroke* LastStroke(WritingView& view) {
    StrokeActionHistroy& history = view.GetHistory();
    for (std::size_t i = history.GetCount(); i-- > 0;) {
        if (const auto* stroke = ActionAs<ActionStroke>(history.GetAction(i))) {
            return stroke;
        }
    }
    return nullptr;
}

// Counts the actions across the whole history whose GetType equals type.
std::size_t CountActions(WritingView& view, int type) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < view.GetHistory().GetCount(); ++i) {
        n += view.GetHistory().GetAction(i)->GetType() == type ? 1 : 0;
    }
    return n;
}

// A view whose selected pen draws plain lines.
struct InkRig : ViewTestRig {
    InkRig() { view.SelectPenType(kPenTypeChinese); }
};

// Every mode gets the same two-point stroke in a fresh rig. Only write mode logs "finished",
// leaves ink and records a stroke. The unknown mode 7 behaves like the modes that do not draw.
TEST(WritingViewInput, PacketsAreRoutedByWritingMode) {
    const struct {
        int mode;
        bool draws;
        const char* log;
    } cases[] = {
        {kWritingModeWrite, true, "down(100,100) move(150,120) finished up(150,120)"},
        {kWritingModeDisabled, false, "down(100,100) move(150,120) up(150,120)"},
        {kWritingModeEdit, false, "down(100,100) move(150,120) up(150,120)"},
        {kWritingModePlayback, false, "down(100,100) move(150,120) up(150,120)"},
        {7, false, "down(100,100) move(150,120) up(150,120)"},
    };
    for (const auto& c : cases) {
        InkRig rig;
        if (c.mode == kWritingModePlayback) {
            // Playback is reached through player status 1 rather than through SetWritingMode.
            rig.view.OnStatusChanged(1);  // as a playing player would
        } else {
            rig.view.SetWritingMode(c.mode);
        }
        rig.Stroke({{100, 100}, {150, 120}});
        EXPECT_EQ(rig.window.TakeLog(), c.log) << "mode " << c.mode;
        EXPECT_EQ(InkBounds(rig.view) != gfx::Rect{}, c.draws) << "mode " << c.mode;
        EXPECT_EQ(LastStroke(rig.view) != nullptr, c.draws) << "mode " << c.mode;
        // Only edit mode pans, since its 50-pixel drag is well past the pan's dead zone.
        EXPECT_EQ(rig.view.GetMoveX() != 0.0f, c.mode == kWritingModeEdit) << "mode " << c.mode;
    }
}

TEST(WritingViewInput, WriteModeDrawsRecordsAndReportsInOrder) {
    InkRig rig;
    std::vector<std::string> seen;
    // Notifications are kept in arrival order; the finish entry samples the recorder's open-stroke
    // count at the moment it arrives.
    rig.window.onNotify = [&](const ViewTestWindow::Notification& n) {
        if (n.message == WM_PENCTRL_STROKE_FINISHED) {
            // The stroke is complete when the host hears of it.
            seen.push_back("finished open=" + std::to_string(rig.view.GetRecorder()->GetOpenStrokeCount()));
        } else if (n.message == WM_PENCTRL_TOUCH_NOTIFY) {
            seen.push_back("touch" + std::to_string(n.wParam));
        }
    };
    rig.Line(100, 100, 300, 100, 10);
    // touch1 comes first, the finish is second to last and touch2 is last: the host hears that the
    // stroke is closed before the up's touch notice.
    EXPECT_EQ(seen.front(), "touch1");
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[seen.size() - 2], "finished open=0");
    EXPECT_EQ(seen.back(), "touch2");
    const gfx::Rect ink = InkBounds(rig.view);
    // A horizontal line from 100 to 300 gives ink about 200 wide and 1 tall, with 6 pixels of
    // slack per edge for the pen's width.
    EXPECT_TRUE(NearRect(ink, {100, 100, 200, 1}, 6)) << ink.X << "," << ink.Y << " " << ink.Width << "x"
                                                       << ink.Height;
    // The default flags: one set-pen action with the whole pen text, then the stroke.
    ASSERT_EQ(rig.view.GetHistory().GetCount(), 2u);
    EXPECT_EQ(rig.view.GetHistory().GetAction(0)->GetType(), kActionTypeSetPen);
    const ActionStroke* stroke = LastStroke(rig.view);
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->GetPointCount(), 12u);  // down, nine moves, the up's own point and the last move
    EXPECT_EQ(stroke->GetPoint(0)->x, 100.0f);
    EXPECT_FALSE(rig.window.Invalidations().empty());
}

TEST(WritingViewInput, TouchPositionsArePackedAsTwoUnsignedHalves) {
    const struct {
        float x, y;
        std::int64_t packed;
    } cases[] = {
        {10.9f, 20.2f, 20 * 65536 + 10},
        {-3.7f, 70000.2f, 4464 * 65536 + 65533},
        {-0.5f, -1.0f, 65535LL * 65536 + 0},
        {kNaN, 5.0f, 5 * 65536 + 0},
        {1e20f, -1e20f, 0 * 65536 + 0xFFFF},
        {std::numeric_limits<float>::infinity(), 0.0f, 0xFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackTouchPosition(c.x, c.y), c.packed) << c.x << "," << c.y;
    }
    ViewTestRig rig;
    rig.view.SetWritingMode(kWritingModeDisabled);
    // Disabled mode still reports moves with the same packing.
    rig.view.OnTouchMove(1, -3.7f, 70000.2f, 0.5f, 0, 0, 0, nullptr);
    EXPECT_EQ(rig.window.TakeLog(), "move(65533,4464)");
}

TEST(WritingViewInput, EditPanHasADeadZoneAndFollowsTheZoom) {
    ViewTestRig rig;
    rig.view.SetWritingMode(kWritingModeEdit);
    // At zoom 2, canvas movement is view movement divided by 2.
    ASSERT_TRUE(rig.view.SetZoom(2.0f));
    rig.view.OnTouchDown(1, 100, 100, 0.5f, 0, 0, 0, nullptr);
    // A 3-pixel drag stays inside the dead zone; a 6-pixel drag passes it and pans 6/2 = 3.
    rig.view.OnTouchMove(1, 103, 100, 0.5f, 0, 0, 0, nullptr);
    EXPECT_EQ(rig.view.GetMoveX(), 0.0f);
    rig.view.OnTouchMove(1, 106, 100, 0.5f, 0, 0, 0, nullptr);
    EXPECT_EQ(rig.view.GetMoveX(), 3.0f);  // 6 view pixels at zoom 2
    // In edit mode the saved move follows the pan at once.
    EXPECT_EQ(rig.view.GetSavedMoveX(), 3.0f);
    // x = 96 is -4 view pixels from the down, so the pan becomes -2.
    rig.view.OnTouchMove(1, 96, 100, 0.5f, 0, 0, 0, nullptr);
    EXPECT_EQ(rig.view.GetMoveX(), -2.0f);
    EXPECT_TRUE(rig.view.IsViewChanged());
    // A NaN move leaves the pan where it was.
    rig.view.OnTouchMove(1, kNaN, 100, 0.5f, 0, 0, 0, nullptr);
    EXPECT_EQ(rig.view.GetMoveX(), -2.0f);
    rig.view.OnTouchUp(1, 96, 100, 0.5f, 0, 0, 0, nullptr);
    EXPECT_EQ(CountActions(rig.view, kActionTypeMove), 0u);  // bit 0x01 is clear by default

    // 0xC7 includes bit 0x01, so the next pan's up records one move action.
    rig.view.SetDataFlag(0xC7);
    rig.view.OnTouchDown(1, 100, 100, 0.5f, 0, 0, 0, nullptr);
    // 21 view pixels down at zoom 2 is 10.5 canvas pixels.
    rig.view.OnTouchMove(1, 100, 121, 0.5f, 0, 0, 0, nullptr);
    rig.view.OnTouchUp(1, 100, 121, 0.5f, 0, 0, 0, nullptr);
    ASSERT_EQ(CountActions(rig.view, kActionTypeMove), 1u);
    const auto* move = ActionAs<ActionMove>(rig.view.GetHistory().GetCurrent());
    ASSERT_NE(move, nullptr);
    // The recorded x is the whole pan, -2 carried over from the first drag, not this drag's 0.
    EXPECT_EQ(move->GetX(), -2);
    EXPECT_EQ(move->GetY(), 10);  // 10.5 truncated
}

TEST(WritingViewInput, EditZoomAddsUpSmallDragsAndRecordsAtTheEnd) {
    ViewTestRig rig;
    rig.view.SetWritingMode(kWritingModeEdit);
    rig.view.SetEditCommand(kEditCommandZoom);
    rig.view.SetDataFlag(0xC7);
    rig.view.OnTouchDown(1, 100, 100, 0.5f, 0, 0, 0, nullptr);
    // Each accepted step scales the zoom by 1 + dx/100 from the last accepted point. 9 pixels is
    // too small to count; at 10 pixels, ×1.1; 50 more, ×1.5.
    rig.view.OnTouchMove(1, 109, 100, 0.5f, 0, 0, 0, nullptr);
    EXPECT_EQ(rig.view.GetZoom(), 1.0f);
    rig.view.OnTouchMove(1, 110, 100, 0.5f, 0, 0, 0, nullptr);
    EXPECT_FLOAT_EQ(rig.view.GetZoom(), 1.1f);
    // The saved zoom waits for the up.
    EXPECT_EQ(rig.view.GetSavedZoom(), 1.0f);
    rig.view.OnTouchMove(1, 160, 100, 0.5f, 0, 0, 0, nullptr);
    EXPECT_FLOAT_EQ(rig.view.GetZoom(), 1.1f * 1.5f);
    rig.view.OnTouchMove(1, 160, 1e30f, 0.5f, 0, 0, 0, nullptr);  // far down: clamped, never below 0.1
    EXPECT_EQ(rig.view.GetZoom(), 0.1f);
    // The up saves the final zoom and records it as a zoom action.
    rig.view.OnTouchUp(1, 160, 100, 0.5f, 0, 0, 0, nullptr);
    EXPECT_EQ(rig.view.GetSavedZoom(), 0.1f);
    const auto* zoom = ActionAs<ActionZoom>(rig.view.GetHistory().GetCurrent());
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->GetZoom(), 0.1f);
}

TEST(WritingViewInput, MoveCanvasPansByViewPixelsOverZoom) {
    ViewTestRig rig;
    ASSERT_TRUE(rig.view.SetZoom(2.0f));
    rig.view.SetDataFlag(0xC7);
    rig.window.ResetInvalidations();
    // 100 view pixels at zoom 2 pans 50 canvas pixels. The pan is saved, invalidates the whole
    // window once and, with flags 0xC7, records a move.
    rig.view.MoveCanvas(100, 0);
    EXPECT_EQ(rig.view.GetMoveX(), 50.0f);
    EXPECT_EQ(rig.view.GetSavedMoveX(), 50.0f);
    EXPECT_EQ(rig.window.InvalidateAllCount(), 1);
    const auto* move = ActionAs<ActionMove>(rig.view.GetHistory().GetCurrent());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->GetX(), 50);
    // In playback status MoveCanvas leaves the pan unchanged.
    rig.view.OnStatusChanged(1);
    rig.view.MoveCanvas(100, 0);
    EXPECT_EQ(rig.view.GetMoveX(), 50.0f);
}

TEST(WritingViewInput, SamplesThePensWouldRefuseAreRefusedBeforePenAndRecorder) {
    InkRig rig;
    // A non-finite down: no stroke at all, its moves and up included.
    rig.view.OnTouchDown(1, kNaN, 100, 0.5f, 0, 0, 0, nullptr);
    rig.view.OnTouchMove(1, 120, 100, 0.5f, 0, 0, 10, nullptr);
    rig.view.OnTouchUp(1, 140, 100, 0.5f, 0, 0, 20, nullptr);
    // The window still hears every packet, with the NaN x packed as 0.
    EXPECT_EQ(rig.window.TakeLog(), "down(0,100) move(120,100) up(140,100)");
    EXPECT_EQ(LastStroke(rig.view), nullptr);
    EXPECT_EQ(InkBounds(rig.view), gfx::Rect{});

    // Far or broken samples inside a stroke are dropped; a broken up ends the
    // stroke at the last point accepted.
    rig.view.OnTouchDown(1, 100, 100, 0.5f, 0, 0, 0, nullptr);
    rig.view.OnTouchMove(1, 150, 100, 0.5f, 0, 0, 10, nullptr);
    // 5e6 is out of the pens' reach, so it is dropped from the stroke but still reported, packed
    // as 5000000 - 76×65536 = 19264.
    rig.view.OnTouchMove(1, 5e6f, 100, 0.5f, 0, 0, 20, nullptr);
    // A NaN pressure and, on the next line, an infinite time drop those samples as well.
    rig.view.OnTouchMove(1, 160, 100, kNaN, 0, 0, 30, nullptr);
    rig.view.OnTouchMove(1, 170, 100, 0.5f, 0, 0, std::numeric_limits<double>::infinity(), nullptr);
    // The NaN up closes the stroke by repeating the last accepted point. The points are down at
    // 100, then 150, then 150 again.
    rig.view.OnTouchUp(1, kNaN, kNaN, 0.5f, 0, 0, 40, nullptr);
    EXPECT_EQ(rig.window.TakeLog(), "down(100,100) move(150,100) move(19264,100) move(160,100) move(170,100) "
                                    "finished up(0,0)");
    const ActionStroke* stroke = LastStroke(rig.view);
    ASSERT_NE(stroke, nullptr);
    ASSERT_EQ(stroke->GetPointCount(), 3u);
    EXPECT_EQ(stroke->GetPoint(1)->x, 150.0f);
    EXPECT_EQ(stroke->GetPoint(2)->x, 150.0f);
    EXPECT_EQ(rig.view.GetRecorder()->GetOpenStrokeCount(), 0u);
    const gfx::Rect ink = InkBounds(rig.view);
    // Ink ending before 160 shows that the dropped samples drew nothing.
    EXPECT_LE(ink.X + ink.Width, 160);

    // At zoom 0.1 a window point maps ten times further out; beyond the pens' reach it is refused.
    ASSERT_TRUE(rig.view.SetZoom(0.1f));
    // At zoom 0.1, x = 2e5 in the view lies about ten times as far out on the canvas. It is
    // refused, yet it is still logged as 200000 - 3×65536 = 3392.
    rig.view.OnTouchDown(2, 2e5f, 0, 0.5f, 0, 0, 0, nullptr);
    rig.view.OnTouchUp(2, 2e5f, 0, 0.5f, 0, 0, 0, nullptr);
    EXPECT_EQ(rig.window.TakeLog(), "down(3392,0) up(3392,0)");
}

TEST(WritingViewInput, AnUpWithoutADownEndsNothing) {
    InkRig rig;
    // An up with no open stroke is logged and records nothing.
    rig.view.OnTouchUp(1, 100, 100, 0.5f, 0, 0, 0, nullptr);
    EXPECT_EQ(rig.window.TakeLog(), "up(100,100)");
    EXPECT_EQ(rig.view.GetHistory().GetCount(), 0u);
    rig.Stroke({{100, 100}, {120, 100}});
    const std::size_t count = rig.view.GetHistory().GetCount();
    rig.window.TakeLog();
    // After a complete stroke, a second up and a later move change neither the history nor the
    // stroke's three points.
    rig.view.OnTouchUp(1, 130, 100, 0.5f, 0, 0, 0, nullptr);  // a second up
    rig.view.OnTouchMove(1, 140, 100, 0.5f, 0, 0, 0, nullptr);  // a move after it
    EXPECT_EQ(rig.window.TakeLog(), "up(130,100) move(140,100)");
    EXPECT_EQ(rig.view.GetHistory().GetCount(), count);
    EXPECT_EQ(LastStroke(rig.view)->GetPointCount(), 3u);
}

TEST(WritingViewInput, WithoutASelectedPenNothingIsDrawnButTouchesAreReported) {
    InkRig rig;
    // Pen type 999 leaves no pen selected: packets are still logged, but no action, not even
    // set-pen, and no ink.
    rig.view.SelectPenType(999);
    rig.Stroke({{100, 100}, {150, 100}});
    EXPECT_EQ(rig.window.TakeLog(), "down(100,100) move(150,100) up(150,100)");
    EXPECT_EQ(rig.view.GetHistory().GetCount(), 0u);
    EXPECT_EQ(InkBounds(rig.view), gfx::Rect{});
}

TEST(WritingViewInput, PenDownRestoresTheSavedViewBeforeItMapsTheFirstPoint) {
    InkRig rig;
    rig.view.SetDataFlag(0xC7);
    rig.Stroke({{10, 10}, {20, 10}});  // takes the pen-down steps once
    ASSERT_FALSE(rig.view.IsViewChanged());
    // The host moves the view without saving it, then changes the zoom: the
    // next pen-down returns to the saved view first.
    ASSERT_TRUE(rig.view.SetMove(30.0f, 0.0f));
    ASSERT_TRUE(rig.view.SetZoom(2.0f));
    rig.view.SetViewChanged();
    rig.window.ResetInvalidations();
    rig.Stroke({{100, 100}, {120, 100}});
    EXPECT_EQ(rig.view.GetZoom(), 1.0f);
    EXPECT_EQ(rig.view.GetMoveX(), 0.0f);
    EXPECT_GE(rig.window.InvalidateAllCount(), 1);
    const ActionStroke* stroke = LastStroke(rig.view);
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->GetPoint(0)->x, 100.0f);  // where the rest of the stroke is, in the restored view
    EXPECT_EQ(stroke->GetPoint(1)->x, 120.0f);
    // Zoom, move and the whole pen text were recorded before the stroke.
    const std::size_t n = rig.view.GetHistory().GetCount();
    // The pen-down records zoom, move and set-pen, in that order, just before the stroke.
    EXPECT_EQ(rig.view.GetHistory().GetAction(n - 4)->GetType(), kActionTypeZoom);
    EXPECT_EQ(rig.view.GetHistory().GetAction(n - 3)->GetType(), kActionTypeMove);
    EXPECT_EQ(rig.view.GetHistory().GetAction(n - 2)->GetType(), kActionTypeSetPen);
    EXPECT_FALSE(rig.view.IsViewChanged());
}

TEST(WritingViewInput, PressureCurveShapesLiveInkButTheRawPressureIsRecorded) {
    // Each run uses a fresh rig and a flat pressure curve with the given point count and output. A
    // count of 0 serves as the plain run; the stroke's recorded point 3 keeps the raw 0.8 in both
    // runs.
    auto inkWith = [](int curvePoints, float outY) {
        ViewTestRig rig;
        rig.view.SelectPenType(kPenTypeChinese);
        PressureCurveTable& curve = rig.view.GetPressureCurve();
        curve.count = curvePoints;
        curve.x[0] = 0;
        curve.y[0] = outY;
        curve.x[1] = 1;
        curve.y[1] = outY;
        rig.Line(100, 150, 300, 150, 20, 0.8f);
        EXPECT_EQ(LastStroke(rig.view)->GetPoint(3)->pressure, 0.8f);
        return InkPixelCount(rig.view.GetCanvasLayer()->GetBitmap());
    };
    const std::int64_t plain = inkWith(0, 0);
    const std::int64_t light = inkWith(2, 0.1f);
    EXPECT_GT(plain, 0);
    // A flat curve output of 0.1 must give less ink than the plain run.
    EXPECT_LT(light, plain);
}

TEST(WritingViewInput, TwoCursorsDrawAtOnceWithTheirOwnPensAndStrokes) {
    InkRig rig;
    // The moves of the two cursors are interleaved; each cursor must get its own pen entry and
    // stroke, and no point of one may land on the other's y.
    rig.view.OnTouchDown(1, 50, 50, 0.5f, 0, 0, 0, nullptr);
    rig.view.OnTouchDown(2, 50, 200, 0.5f, 0, 0, 0, nullptr);
    for (int i = 1; i <= 10; ++i) {
        rig.view.OnTouchMove(1, 50.0f + 20 * i, 50, 0.5f, 0, 0, 10.0 * i, nullptr);
        rig.view.OnTouchMove(2, 50.0f + 20 * i, 200, 0.5f, 0, 0, 10.0 * i, nullptr);
    }
    rig.view.OnTouchUp(1, 250, 50, 0.5f, 0, 0, 110, nullptr);
    rig.view.OnTouchUp(2, 250, 200, 0.5f, 0, 0, 110, nullptr);
    EXPECT_EQ(rig.view.GetPenHolder().GetEntries().size(), 2u);
    std::vector<const ActionStroke*> strokes;
    for (std::size_t i = 0; i < rig.view.GetHistory().GetCount(); ++i) {
        if (const auto* s = ActionAs<ActionStroke>(rig.view.GetHistory().GetAction(i))) strokes.push_back(s);
    }
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0]->GetCursorId(), 1);
    EXPECT_EQ(strokes[1]->GetCursorId(), 2);
    for (const ActionStroke* s : strokes) {
        EXPECT_EQ(s->GetPointCount(), 12u);
        for (std::size_t p = 0; p < s->GetPointCount(); ++p) {
            EXPECT_EQ(s->GetPoint(p)->y, s->GetCursorId() == 1 ? 50.0f : 200.0f);
        }
    }
}

TEST(WritingViewInput, ANewCursorIdPerContactDoesNotGrowThePens) {
    InkRig rig;
    // 60 strokes, each with a new cursor id; the pen holder must stay within kPoolLimit rather
    // than keep one entry per id.
    for (int id = 100; id < 160; ++id) {
        rig.Stroke({{100, 100}, {110, 100}}, id);
    }
    EXPECT_LE(rig.view.GetPenHolder().GetEntries().size(), static_cast<std::size_t>(KELMPenHolder::kPoolLimit));
}

// A contact that is down while the host leaves write mode ends with it: its
// up comes in a mode that ends no stroke. With touch, a cursor id per contact.
TEST(WritingViewInput, LeavingWriteModeMidStrokeEndsTheStrokeCleanly) {
    for (const int mode : {kWritingModeEdit, kWritingModeDisabled}) {
        SCOPED_TRACE(mode);
        InkRig rig;
        // An interval of 40, which the test counts as about every second stroke of the loop below.
        rig.view.GetCheckpoints().SetInterval(40);  // about every second stroke below
        rig.view.OnTouchDown(7, 40, 40, 0.5f, 0, 0, 0, nullptr);
        rig.view.OnTouchMove(7, 80, 40, 0.5f, 0, 0, 10, nullptr);
        rig.view.OnTouchMove(7, 120, 50, 0.5f, 0, 0, 20, nullptr);
        // Leaving write mode ends the open stroke at once, so none stays open.
        rig.view.SetWritingMode(mode);
        EXPECT_EQ(rig.view.GetRecorder()->GetOpenStrokeCount(), 0u);
        const ActionStroke* ended = LastStroke(rig.view);
        ASSERT_NE(ended, nullptr);
        // Ended at its last point, as a refused up ends a stroke.
        ASSERT_EQ(ended->GetPointCount(), 4u);
        // The end point added is a copy of the last move.
        EXPECT_EQ(*ended->GetPoint(3), *ended->GetPoint(2));
        // The late up comes in a mode that ends no stroke and leaves the ended stroke at four
        // points.
        rig.view.OnTouchUp(7, 300, 300, 0.5f, 0, 0, 30, nullptr);
        EXPECT_EQ(ended->GetPointCount(), 4u);
        rig.view.SetWritingMode(kWritingModeWrite);

        // The history's picture is the canvas's, so checkpoints keep being
        // taken as strokes come, one cursor id per contact.
        rig.view.GetCheckpoints().Clear();
        for (int i = 0; i < 60; ++i) {
            const float y = 20.0f + static_cast<float>(i % 20) * 12.0f;
            rig.Line(30, y, 350, y + 5, 20, 0.5f, 100 + i);
        }
        EXPECT_GE(rig.view.GetCheckpoints().GetCount(), 25u);
        EXPECT_EQ(rig.view.GetRecorder()->GetOpenStrokeCount(), 0u);
        EXPECT_LE(rig.view.GetPenHolder().GetEntries().size(), static_cast<std::size_t>(KELMPenHolder::kPoolLimit));
    }
}

// A pen change that is not recorded redraws the history, open stroke and all,
// while the stroke is being written: the stroke goes on drawing afterwards.
TEST(WritingViewInput, AnUnrecordedPenChangeMidStrokeLetsTheStrokeGoOn) {
    InkRig rig;
    // Flags 0xC0 leave the pen change below unrecorded.
    rig.view.SetDataFlag(0xC0);
    rig.view.OnTouchDown(1, 40, 100, 0.6f, 0, 0, 0, nullptr);
    for (int i = 1; i <= 8; ++i) {
        rig.view.OnTouchMove(1, 40.0f + 20.0f * static_cast<float>(i), 100, 0.6f, 0, 0, 15.0 * i, nullptr);
    }
    // Between moves 8 and 9, the selected pen's colour is changed directly and the holder's
    // SyncPenProperties is called.
    rig.view.GetSelectedPen()->GetProperties()->SetColor(0xFFFF0000);  // as the PenColor setter does
    rig.view.GetPenHolder().SyncPenProperties();
    for (int i = 9; i <= 16; ++i) {
        rig.view.OnTouchMove(1, 40.0f + 20.0f * static_cast<float>(i), 100, 0.6f, 0, 0, 15.0 * i, nullptr);
    }
    rig.view.OnTouchUp(1, 360, 100, 0.6f, 0, 0, 255, nullptr);
    // Ink at x = 300, drawn after the change, and a width over 300 (the stroke spans 40 to 360)
    // show that the stroke kept drawing.
    EXPECT_GT(AlphaAt(rig.view, 300, 100), 0);
    EXPECT_GT(InkBounds(rig.view).Width, 300);
}

TEST(WritingViewInput, TheModeFollowsThePlayerStatus) {
    ViewTestRig rig;
    rig.view.SetWritingMode(kWritingModeEdit);
    const struct {
        int status;
        int mode;
    } steps[] = {{1, 3}, {2, 3}, {1, 3}, {0, 2}, {0, 2}, {7, 2}};
    for (const auto& s : steps) {
        rig.view.OnStatusChanged(s.status);
        EXPECT_EQ(rig.view.GetWritingMode(), s.mode) << "status " << s.status;
    }
}

TEST(WritingViewInput, GlintPenMapsItsContactThroughTheViewTransform) {
    ViewTestRig rig;
    rig.view.SetDataFlag(0x46);  // no restore of the saved view at pen-down
    ASSERT_TRUE(rig.view.SetZoom(2.0f));
    TouchContact contact;
    contact.outline = {{190, 140}, {210, 140}, {210, 160}, {190, 160}};
    // Given a TouchContact, the ink follows the contact's outline mapped into the canvas rather
    // than the single touch point.
    rig.view.OnTouchDown(1, 200, 150, 0.5f, 0, 0, 0, &contact);
    rig.view.OnTouchUp(1, 200, 150, 0.5f, 0, 0, 10, &contact);
    // View (190..210, 140..160) is canvas (195..205, 145..155) at zoom 2 about the centre.
    EXPECT_TRUE(NearRect(InkBounds(rig.view), {195, 145, 10, 10}, 3));
}

TEST(WritingViewInput, FillPenIsGivenItsTemplateAtLivePenDown) {
    InkRig rig;
    rig.view.SelectPenType(kPenTypeChineseFill);
    rig.view.SetBackgroundWhiteFont(true);
    rig.Stroke({{100, 100}, {120, 100}});
    // The first pen-holder entry is the fill pen that drew the stroke; it must hold the view's
    // background image as its template.
    auto* pen = dynamic_cast<ChineseFillPen*>(rig.view.GetPenHolder().GetEntries().at(0)->pen.get());
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->GetTemplate(), rig.view.GetBackgroundImage());
    EXPECT_EQ(pen->GetMask(), nullptr);  // no background image: no mask
}

}  // namespace
}  // namespace kelm
