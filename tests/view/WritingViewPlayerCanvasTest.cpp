/*
 * Tests that WritingViewPlayerCanvas carries a player's calls (clear, move, zoom, pen changes,
 * strokes, images) onto a WritingView, and that each call does nothing when there is no view or no
 * canvas layer. Each test builds a view, usually through ViewTestRig, drives the canvas, then
 * reads back view state, the window's invalidation counters or canvas pixels. The last test sends
 * the same calls through WritingWindowPlayerCanvas on the window and checks that they reach the
 * view.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "pens/PenType.h"
#include "recording/playback/WritingWindowPlayerCanvas.h"
#include "tests/view/ViewTestHelpers.h"
#include "view/WritingViewPlayerCanvas.h"
#include "view/testing/ViewTestRig.h"

namespace kelm {
namespace {

TEST(WritingViewPlayerCanvas, ClearRestoresTheSavedStateOnlyWithACanvas) {
    ViewTestWindow window;
    WritingView view(&window);
    WritingViewPlayerCanvas canvas(&view);
    ASSERT_TRUE(view.SetMove(5, 6));
    canvas.Clear();  // no canvas layer yet: not even the restore
    EXPECT_EQ(view.GetMoveX(), 5.0f);

    // Sizing the view makes its canvas layer, so the next Clear both restores the saved state and
    // wipes the pixel set below.
    view.OnSize(200, 200);
    ASSERT_TRUE(view.SetPixel(1, 1, 0, 0, 0, 255));
    window.ResetInvalidations();
    canvas.Clear();
    // The restore puts the move back to the saved move, which is zero here, replacing the 5 set
    // before.
    EXPECT_EQ(view.GetMoveX(), 0.0f);
    EXPECT_EQ(AlphaAt(view, 1, 1), 0);
    // The wipe and restore together cost one full-window invalidation.
    EXPECT_EQ(window.InvalidateAllCount(), 1);
}

TEST(WritingViewPlayerCanvas, ViewCallsChangeTheViewAndMarkItChanged) {
    ViewTestRig rig;
    WritingViewPlayerCanvas canvas(&rig.view);
    rig.view.OnTouchDown(1, 10, 10, 0.5f, 0, 0, 0, nullptr);  // clears the view-changed flag
    rig.view.OnTouchUp(1, 10, 10, 0.5f, 0, 0, 0, nullptr);
    ASSERT_FALSE(rig.view.IsViewChanged());
    rig.window.ResetInvalidations();

    // Starting from a zero move, the canvas move lands in the view unchanged.
    canvas.Move(12, -4);
    EXPECT_EQ(rig.view.GetMoveX(), 12.0f);
    EXPECT_EQ(rig.view.GetMoveY(), -4.0f);
    EXPECT_TRUE(rig.view.IsViewChanged());
    canvas.Zoom(3.0f);
    EXPECT_EQ(rig.view.GetZoom(), 3.0f);
    // Non-finite zooms are refused, so the zoom stays at 3 and neither call invalidates.
    canvas.Zoom(std::numeric_limits<float>::quiet_NaN());
    canvas.Zoom(std::numeric_limits<float>::infinity());
    EXPECT_EQ(rig.view.GetZoom(), 3.0f);
    // 500 is above the range and is clamped to 100.
    canvas.Zoom(500.0f);
    EXPECT_EQ(rig.view.GetZoom(), 100.0f);
    EXPECT_EQ(rig.view.GetSavedZoom(), 1.0f);  // the saved view is the host's, not the replay's
    // Only the accepted calls count here: the move, the zoom to 3 and the clamped zoom.
    EXPECT_EQ(rig.window.InvalidateAllCount(), 3);
    float x = 0, y = 0;
    rig.view.MapCanvasToView(&x, &y);
    // Canvas x 0 with move 12 and zoom 100 around the view centre 200 gives 200 + 100 * (0 + 12 -
    // 200) = -18600.
    EXPECT_FLOAT_EQ(x, 200 + 100 * (12 - 200.0f));

    canvas.EnableRefresh(false);
    EXPECT_FALSE(rig.view.IsRefreshEnabled());
    canvas.EnableRefresh(true);
    // With refresh enabled again, Refresh adds one more full invalidation, making four.
    canvas.Refresh();
    EXPECT_EQ(rig.window.InvalidateAllCount(), 4);
}

TEST(WritingViewPlayerCanvas, PenCallsSelectAndSetThePens) {
    ViewTestRig rig;
    WritingViewPlayerCanvas canvas(&rig.view);
    canvas.ChangePen(kPenTypeSpeed);
    EXPECT_EQ(rig.view.GetPenHolder().GetSelectedType(), kPenTypeSpeed);
    // The cursor's pen is fetched before SetPen, to show that the new settings reach a pen already
    // handed to a cursor, not only the selected one.
    KELMPen* cursorPen = rig.view.GetPenHolder().GetPenForCursor(1);
    canvas.SetPen("C=255;S=0.25;");
    EXPECT_EQ(rig.view.GetSelectedPen()->GetProperties()->GetColor(), 255u);
    EXPECT_EQ(cursorPen->GetProperties()->GetColor(), 255u);

    // An unknown pen type leaves the view with no selected pen, which the next two calls must cope
    // with.
    canvas.ChangePen(999);
    EXPECT_EQ(rig.view.GetSelectedPen(), nullptr);
    canvas.SetPen("C=1;");  // no pen to set
    EXPECT_TRUE(rig.view.IsViewChanged());
    canvas.StrokeBegin(1, 10, 10, 0.5f, 0, 0, 0, nullptr);  // no pen: nothing
    EXPECT_EQ(InkBounds(rig.view), gfx::Rect{});
}

TEST(WritingViewPlayerCanvas, StrokesAreDrawnWithTheRawPressure) {
    // Replays a 21-point horizontal stroke at pressure 0.9 and returns how many canvas pixels took
    // ink; with curve set, the view's pressure curve first maps every pressure to 0.05.
    auto replayInk = [](bool curve) {
        ViewTestRig rig;
        rig.view.SelectPenType(kPenTypeChinese);
        if (curve) {
            PressureCurveTable& table = rig.view.GetPressureCurve();
            // Two points, both at output 0.05, make a flat curve over the whole input range 0 to
            // 1.
            table.count = 2;
            table.x[0] = 0;
            table.y[0] = 0.05f;
            table.x[1] = 1;
            table.y[1] = 0.05f;
        }
        WritingViewPlayerCanvas canvas(&rig.view);
        canvas.StrokeBegin(3, 50, 50, 0.9f, 0, 0, 0, nullptr);
        for (int i = 1; i < 20; ++i) {
            canvas.StrokeMove(3, 50.0f + 10 * i, 50, 0.9f, 0, 0, 10.0 * i, nullptr);
        }
        canvas.StrokeEnd(3, 250, 50, 0.9f, 0, 0, 200, nullptr);
        // The pen holder's first entry is keyed by the replayed cursor id 3.
        EXPECT_EQ(rig.view.GetPenHolder().GetEntries().at(0)->cursorId, 3);
        return InkPixelCount(rig.view.GetCanvasLayer()->GetBitmap());
    };
    const std::int64_t plain = replayInk(false);
    EXPECT_GT(plain, 0);
    // Equal pixel counts with and without the flat curve show the replay draws with the recorded
    // pressure, not the view's curve.
    EXPECT_EQ(replayInk(true), plain);
}

TEST(WritingViewPlayerCanvas, DrawImageNeedsACanvasAndAnImage) {
    ViewTestWindow window;
    WritingView view(&window);
    WritingViewPlayerCanvas canvas(&view);
    std::shared_ptr<gfx::Image> image = gfx::Bitmap::Create(4, 4);
    image->SetPixel(0, 0, 0xFF010203);
    EXPECT_FALSE(canvas.DrawImage(image, 0, 0, 4, 4, 5, 5));  // no canvas yet
    view.OnSize(100, 100);
    window.ResetInvalidations();
    // A null image is refused and does not invalidate the window.
    EXPECT_FALSE(canvas.DrawImage(nullptr, 0, 0, 4, 4, 5, 5));
    EXPECT_EQ(window.InvalidateAllCount(), 0);
    EXPECT_TRUE(canvas.DrawImage(image, 0, 0, 4, 4, 5, 5));
    EXPECT_EQ(window.InvalidateAllCount(), 1);
    // The opaque source pixel at (0, 0) lands at the destination (5, 5).
    EXPECT_EQ(AlphaAt(view, 5, 5), 255);
    EXPECT_EQ(view.GetHistory().GetCount(), 0u);  // a replay records nothing
    // Status 1 puts the view in playback mode.
    view.OnStatusChanged(1);
    EXPECT_TRUE(canvas.DrawImage(image, 0, 0, 4, 4, 6, 6));  // the player's own calls work in playback
}

TEST(WritingViewPlayerCanvas, WithoutAViewNothingHappens) {
    // With a null view every call returns at once; only DrawImage reports it, by returning false.
    WritingViewPlayerCanvas canvas(nullptr);
    canvas.Clear();
    canvas.EnableRefresh(false);
    canvas.Refresh();
    canvas.Move(1, 2);
    canvas.Zoom(2);
    canvas.ChangePen(1);
    canvas.SetPen("");
    canvas.StrokeBegin(1, 0, 0, 0, 0, 0, 0, nullptr);
    canvas.StrokeMove(1, 0, 0, 0, 0, 0, 0, nullptr);
    canvas.StrokeEnd(1, 0, 0, 0, 0, 0, 0, nullptr);
    canvas.FillColor(0, 0, 0);
    EXPECT_FALSE(canvas.DrawImage(gfx::Bitmap::Create(2, 2), 0, 0, 2, 2, 0, 0));
}

TEST(WritingViewPlayerCanvas, CallsSentThroughTheWindowArePerformedOnTheView) {
    ViewTestRig rig;
    // The sender talks only to the window; the rig's window hands each call on to its view.
    WritingWindowPlayerCanvas sender(&rig.window);
    sender.Move(7, 8);
    sender.ChangePen(kPenTypeChinese);
    sender.StrokeBegin(1, 50, 50, 0.5f, 0, 0, 0, nullptr);
    sender.StrokeMove(1, 100, 50, 0.5f, 0, 0, 10, nullptr);
    sender.StrokeEnd(1, 150, 50, 0.5f, 0, 0, 20, nullptr);
    EXPECT_EQ(rig.view.GetMoveX(), 7.0f);
    EXPECT_EQ(rig.view.GetPenHolder().GetSelectedType(), kPenTypeChinese);
    EXPECT_NE(InkBounds(rig.view), gfx::Rect{});
}

}  // namespace
}  // namespace kelm
