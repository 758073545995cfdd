/*
 * Tests WritingView on its own: defaults before any size, back buffer and canvas creation on the
 * first size, the canvas-to-view transform and its inverse, zoom clamping, refusal of non-finite
 * values, canvas resizing, invalidation rectangles, the pen shape path, image drawing and
 * ownership, pixel access through the canvas layer, load progress forwarding and working without a
 * window. Most tests build a ViewTestRig, change one thing and read back state, pixels or the
 * window's recorded invalidations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "pens/PenType.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/GraphicsPath.h"
#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/playback/PenTrackPlayer.h"
#include "tests/view/ViewTestHelpers.h"
#include "view/ViewMessages.h"
#include "view/testing/ViewTestRig.h"

namespace kelm {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Before any size there is no back buffer, canvas or graphics, so pixel access fails and
// SampleColor writes fixed values.
TEST(WritingView, NewViewHasItsDefaultsAndNoBitmaps) {
    ViewTestWindow window;
    WritingView view(&window);
    EXPECT_FALSE(view.IsCanvasMade());
    EXPECT_FALSE(view.IsBackBufferMade());
    EXPECT_EQ(view.GetGraphics(), nullptr);
    EXPECT_EQ(view.GetWidth(), 0);
    EXPECT_EQ(view.GetHeight(), 0);
    EXPECT_EQ(view.GetZoom(), 1.0f);
    EXPECT_EQ(view.GetWritingMode(), kWritingModeWrite);
    EXPECT_EQ(view.GetSavedWritingMode(), kWritingModeWrite);
    EXPECT_EQ(view.GetEditCommand(), kEditCommandMove);
    EXPECT_EQ(view.GetDataFlag(), 0xC6u);
    EXPECT_EQ(view.GetPenHolder().GetSelectedType(), kPenTypeGlint);
    ASSERT_NE(view.GetSelectedPen(), nullptr);
    EXPECT_TRUE(view.IsViewChanged());
    EXPECT_TRUE(view.IsHistoryAtStart());
    EXPECT_TRUE(view.GetCurrentPenText().empty());
    EXPECT_EQ(view.GetControlColor(), 0xFFD3D3D3u);
    EXPECT_EQ(view.GetBackgroundColor(), 0xFFFFFFFFu);
    EXPECT_TRUE(view.IsShowBackground());
    EXPECT_FALSE(view.IsShowPenShape());
    EXPECT_FALSE(view.IsBackgroundWhiteFont());
    EXPECT_TRUE(view.IsRefreshEnabled());
    EXPECT_EQ(view.GetPressureCurve().count, 0);
    EXPECT_EQ(view.GetHistory().GetCount(), 0u);
    ASSERT_NE(view.GetRecorder(), nullptr);
    ASSERT_NE(view.GetPlayer(), nullptr);
    EXPECT_TRUE(view.GetViewMatrix().IsIdentity());
    EXPECT_FALSE(view.Reserved(nullptr));
    std::uint8_t r, g, b, a;
    EXPECT_FALSE(view.GetPixel(0, 0, &r, &g, &b, &a));
    EXPECT_FALSE(view.SetPixel(0, 0, 1, 2, 3, 4));
    float fr = 5, fg = 5, fb = 5, fa = 5;
    // With no canvas SampleColor writes (0, 1, 0, 0) whatever the arguments.
    view.SampleColor(0, 0, 3.0f, &fr, &fg, &fb, &fa);
    EXPECT_EQ(fr, 0.0f);
    EXPECT_EQ(fg, 1.0f);
    EXPECT_EQ(fb, 0.0f);
    EXPECT_EQ(fa, 0.0f);
}

TEST(WritingView, FirstSizeMakesTheBackBufferAndACentredCanvas) {
    // The first size makes a 400x300 canvas matching the view at origin (0, 0), filled with
    // transparent white.
    ViewTestRig rig(400, 300);
    EXPECT_TRUE(rig.view.IsBackBufferMade());
    ASSERT_NE(rig.view.GetBackBuffer(), nullptr);
    EXPECT_EQ(rig.view.GetBackBuffer()->GetWidth(), 400);
    EXPECT_TRUE(rig.view.IsCanvasMade());
    EXPECT_EQ(rig.view.GetWidth(), 400);
    EXPECT_EQ(rig.view.GetHeight(), 300);
    EXPECT_EQ(rig.view.GetCanvasX(), 0);
    EXPECT_EQ(rig.view.GetCanvasY(), 0);
    ASSERT_NE(rig.view.GetGraphics(), nullptr);
    std::uint8_t r, g, b, a;
    ASSERT_TRUE(rig.view.GetPixel(5, 5, &r, &g, &b, &a));
    // Packs the channels as ARGB: alpha 0 with white colour.
    EXPECT_EQ((a << 24) | (r << 16) | (g << 8) | b, 0x00FFFFFFu);
}

TEST(WritingView, ViewSmallerThanTheMinimumHasNoCanvas) {
    // Width 50 is below the canvas minimum, so no canvas is made and image drawing fails.
    ViewTestRig rig(50, 300);
    EXPECT_FALSE(rig.view.IsCanvasMade());
    EXPECT_EQ(rig.view.GetGraphics(), nullptr);
    auto image = gfx::Bitmap::Create(4, 4);
    EXPECT_FALSE(rig.view.DrawImage(std::move(image), 0, 0, 4, 4, 0, 0));
}

TEST(WritingView, TransformMapsCanvasToViewAndBack) {
    struct Case {
        float zoom;
        float moveX, moveY;
        int originX, originY;
        float canvasX, canvasY;
        float viewX, viewY;
    };
    // View = centre + zoom * (canvas + origin + move - centre), with centre (200, 150); for the
    // last case x is 200 + 4 * (100 + 10 + 20 - 200).
    const Case cases[] = {
        {1.0f, 0, 0, 0, 0, 10, 20, 10, 20},
        {1.0f, 15, -5, 0, 0, 10, 20, 25, 15},
        {1.0f, 0, 0, -200, -150, 300, 200, 100, 50},
        {2.0f, 0, 0, 0, 0, 0, 0, -200, -150},
        {2.0f, 0, 0, 0, 0, 200, 150, 200, 150},
        {2.0f, 10, -5, 0, 0, 0, 0, -180, -160},
        {0.5f, 0, 0, -200, -150, 400, 300, 200, 150},
        {0.5f, 0, 0, -200, -150, 0, 0, 0, 0},
        {4.0f, 20, 30, 10, -10, 100, 100, 200 + 4 * (100 + 10 + 20 - 200), 150 + 4 * (100 - 10 + 30 - 150)},
    };
    for (const Case& c : cases) {
        ViewTestRig rig(400, 300);
        rig.view.SetCanvasOrigin(c.originX, c.originY);
        ASSERT_TRUE(rig.view.SetMove(c.moveX, c.moveY));
        ASSERT_TRUE(rig.view.SetZoom(c.zoom));
        float x = c.canvasX, y = c.canvasY;
        rig.view.MapCanvasToView(&x, &y);
        EXPECT_NEAR(x, c.viewX, 1e-3) << "zoom " << c.zoom;
        EXPECT_NEAR(y, c.viewY, 1e-3) << "zoom " << c.zoom;
        rig.view.MapViewToCanvas(&x, &y);
        EXPECT_NEAR(x, c.canvasX, 1e-3);
        EXPECT_NEAR(y, c.canvasY, 1e-3);
        // The integer overloads round to the nearest whole pixel.
        int ix = static_cast<int>(c.canvasX), iy = static_cast<int>(c.canvasY);
        rig.view.MapCanvasToView(&ix, &iy);
        EXPECT_EQ(ix, static_cast<int>(std::lround(c.viewX)));
        EXPECT_EQ(iy, static_cast<int>(std::lround(c.viewY)));
        rig.view.MapViewToCanvas(&ix, &iy);
        EXPECT_EQ(ix, static_cast<int>(c.canvasX));
        gfx::Matrix inverse;
        // The inverse matrix takes the expected view point back to the canvas point.
        ASSERT_TRUE(rig.view.GetInverseViewMatrix(&inverse));
        gfx::PointF p{c.viewX, c.viewY};
        inverse.TransformPoints(&p, 1);
        EXPECT_NEAR(p.X, c.canvasX, 1e-3);
    }
}

TEST(WritingView, ZoomIsClampedWhenTheMatrixIsRebuilt) {
    const struct {
        float set;
        float read;
    } cases[] = {{0.05f, 0.1f}, {0.0f, 0.1f}, {-3.0f, 0.1f}, {250.0f, 100.0f}, {0.1f, 0.1f}, {100.0f, 100.0f},
                 {1.5f, 1.5f}};
    for (const auto& c : cases) {
        ViewTestRig rig;
        ASSERT_TRUE(rig.view.SetZoom(c.set));
        EXPECT_EQ(rig.view.GetZoom(), c.read) << c.set;
    }
}

TEST(WritingView, NonFiniteHostValuesAreRefused) {
    ViewTestRig rig;
    ASSERT_TRUE(rig.view.SetZoom(2.0f));
    ASSERT_TRUE(rig.view.SetMove(3.0f, 4.0f));
    // Each setter returns false for NaN and both infinities; MoveCanvas has no result, but must
    // leave the move as it was.
    for (float bad : {kNaN, kInf, -kInf}) {
        EXPECT_FALSE(rig.view.SetZoom(bad));
        EXPECT_FALSE(rig.view.SetMove(bad, 0.0f));
        EXPECT_FALSE(rig.view.SetMove(0.0f, bad));
        EXPECT_FALSE(rig.view.SetSavedZoom(bad));
        EXPECT_FALSE(rig.view.SetSavedMove(bad, 1.0f));
        rig.view.MoveCanvas(bad, 1.0f);
    }
    EXPECT_EQ(rig.view.GetZoom(), 2.0f);
    EXPECT_EQ(rig.view.GetMoveX(), 3.0f);
    EXPECT_EQ(rig.view.GetMoveY(), 4.0f);
    EXPECT_EQ(rig.view.GetSavedZoom(), 1.0f);
    gfx::Matrix inverse;
    // The refused values leave the matrix invertible.
    EXPECT_TRUE(rig.view.GetInverseViewMatrix(&inverse));
}

TEST(WritingView, ResizeKeepsTheInkInItsViewPlace) {
    ViewTestRig rig(400, 300);
    ASSERT_TRUE(rig.view.SetPixel(50, 60, 1, 2, 3, 255));
    // Either side at 63 is refused and the width stays 400.
    EXPECT_FALSE(rig.view.ResizeCanvas(63, 500));
    EXPECT_FALSE(rig.view.ResizeCanvas(500, 63));
    EXPECT_EQ(rig.view.GetCanvasWidth(), 400);
    EXPECT_TRUE(rig.view.ResizeCanvas(400, 300));  // the same size: nothing
    EXPECT_EQ(AlphaAt(rig.view, 50, 60), 255);

    // Centring 800x600 on the 400x300 view gives origin (-200, -150), so pixel (50, 60) moves to
    // (250, 210) and still maps to view (50, 60).
    ASSERT_TRUE(rig.view.ResizeCanvas(800, 600));
    EXPECT_EQ(rig.view.GetCanvasX(), -200);
    EXPECT_EQ(rig.view.GetCanvasY(), -150);
    EXPECT_EQ(AlphaAt(rig.view, 250, 210), 255);
    EXPECT_EQ(AlphaAt(rig.view, 50, 60), 0);
    float x = 250, y = 210;
    rig.view.MapCanvasToView(&x, &y);
    EXPECT_FLOAT_EQ(x, 50);
    EXPECT_FLOAT_EQ(y, 60);

    // Smaller than the view: centred with a positive origin, ink cut where it falls outside.
    ASSERT_TRUE(rig.view.ResizeCanvas(100, 100));
    // (400 - 100) / 2 = 150 and (300 - 100) / 2 = 100; the ink at view (50, 60) falls outside the
    // new canvas.
    EXPECT_EQ(rig.view.GetCanvasX(), 150);
    EXPECT_EQ(rig.view.GetCanvasY(), 100);
    EXPECT_EQ(InkBounds(rig.view), gfx::Rect{});
}

TEST(WritingView, ResizeThatCannotBeMadeKeepsTheOldCanvas) {
    ViewTestRig rig(400, 300);
    ASSERT_TRUE(rig.view.SetPixel(10, 10, 0, 0, 0, 255));
    CanvasLayer* before = rig.view.GetCanvasLayer();
    // Sizes that cannot be allocated or overflow fail, and the old layer, size, origin and pixels
    // stay.
    EXPECT_FALSE(rig.view.ResizeCanvas(1 << 20, 1 << 20));
    EXPECT_FALSE(rig.view.ResizeCanvas(std::numeric_limits<int>::max(), 64));
    EXPECT_EQ(rig.view.GetCanvasLayer(), before);
    EXPECT_EQ(rig.view.GetCanvasWidth(), 400);
    EXPECT_EQ(rig.view.GetCanvasHeight(), 300);
    EXPECT_EQ(rig.view.GetCanvasX(), 0);
    EXPECT_EQ(AlphaAt(rig.view, 10, 10), 255);
}

TEST(WritingView, SizeChangesGrowTheCanvasAndNeverShrinkIt) {
    ViewTestRig rig(400, 300);
    ASSERT_TRUE(rig.view.ResizeCanvas(800, 600));
    // A view larger than the canvas grows the canvas to the view size; a smaller one leaves the
    // canvas, while the back buffer always follows the view.
    rig.view.OnSize(1000, 800);
    EXPECT_EQ(rig.view.GetCanvasWidth(), 1000);
    EXPECT_EQ(rig.view.GetCanvasHeight(), 800);
    EXPECT_EQ(rig.view.GetBackBuffer()->GetWidth(), 1000);
    rig.view.OnSize(300, 200);
    EXPECT_EQ(rig.view.GetCanvasWidth(), 1000);
    EXPECT_EQ(rig.view.GetCanvasHeight(), 800);
    EXPECT_EQ(rig.view.GetBackBuffer()->GetWidth(), 300);
}

TEST(WritingView, EverySizeChangeRebuildsTheMatrix) {
    ViewTestRig rig(400, 300);
    ASSERT_TRUE(rig.view.SetZoom(2.0f));
    // The canvas stays 400x300 at origin 0, while the centre moves to (300, 150).
    rig.view.SetViewSize(600, 300);  // the canvas stays; only the centre moves
    float x = 0, y = 0;
    rig.view.MapCanvasToView(&x, &y);
    EXPECT_FLOAT_EQ(x, 300 + 2 * (0 - 300));
    EXPECT_FLOAT_EQ(y, 150 + 2 * (0 - 150));
}

TEST(WritingView, InvalidationIsTheTransformedRectangleGrownByOnePixel) {
    ViewTestRig rig(400, 300);
    rig.window.ResetInvalidations();
    rig.view.InvalidateRect({10, 20, 30, 40});
    ASSERT_EQ(rig.window.Invalidations().size(), 1u);
    // The rectangle {x, y, width, height} becomes left - 1, top - 1, right + 1, bottom + 1: {10,
    // 20, 30, 40} gives 9, 19, 41, 61.
    EXPECT_EQ(rig.window.Invalidations()[0], (ViewTestWindow::Invalidation{9, 19, 41, 61}));

    ASSERT_TRUE(rig.view.SetZoom(2.0f));
    rig.window.ResetInvalidations();
    // At zoom 2 around centre (200, 150) the rectangle becomes 200 to 220 by 150 to 170, then
    // grows by one pixel.
    rig.view.InvalidateRect({200, 150, 10, 10});
    EXPECT_EQ(rig.window.Invalidations()[0], (ViewTestWindow::Invalidation{199, 149, 221, 171}));

    rig.window.ResetInvalidations();
    rig.view.InvalidateRect({0, 0, 0, 10});
    rig.view.InvalidateRect({std::numeric_limits<int>::max() - 1, 0, 100, 100});
    EXPECT_EQ(rig.window.Invalidations().size(), 1u);  // the empty one is dropped, the huge one saturates

    rig.window.ResetInvalidations();
    // With refresh disabled no invalidation reaches the window.
    rig.view.SetRefreshEnabled(false);
    rig.view.InvalidateRect({10, 20, 30, 40});
    EXPECT_TRUE(rig.window.Invalidations().empty());
}

TEST(WritingView, PenShapePathIsKeptOnlyWhenShownAndItsBoundsJoinLaterInvalidations) {
    ViewTestRig rig(400, 300);
    gfx::GraphicsPath path;
    path.AddRectangle(gfx::RectF{100, 100, 20, 10});
    // Pen shape display is off, so the path is not kept.
    rig.view.SetPenShapePath(&path);
    EXPECT_FALSE(rig.view.GetPenShapePath().has_value());
    EXPECT_EQ(rig.view.GetPenShapeBounds(), gfx::Rect{});

    rig.view.SetShowPenShape(true);
    rig.view.SetPenShapePath(&path);
    EXPECT_TRUE(rig.view.GetPenShapePath().has_value());
    EXPECT_EQ(rig.view.GetPenShapeBounds(), gfx::Rect{});  // measured when the next path comes
    // A null path clears the path and records the bounds of the one it replaced.
    rig.view.SetPenShapePath(nullptr);
    EXPECT_FALSE(rig.view.GetPenShapePath().has_value());
    EXPECT_EQ(rig.view.GetPenShapeBounds(), (gfx::Rect{100, 100, 20, 10}));

    rig.window.ResetInvalidations();
    rig.view.InvalidateRect({10, 10, 5, 5});
    // The invalidation joins the pen shape bounds: {9, 9} to {16, 16} with {99, 99} to {121, 111}
    // gives 9, 9, 121, 111.
    EXPECT_EQ(rig.window.Invalidations()[0], (ViewTestWindow::Invalidation{9, 9, 121, 111}));
    rig.view.SetPenShapePath(&path);
    rig.view.ClearPenShapePath();
    EXPECT_FALSE(rig.view.GetPenShapePath().has_value());
    EXPECT_EQ(rig.view.GetPenShapeBounds(), (gfx::Rect{100, 100, 20, 10}));
}

TEST(WritingView, DrawImageDrawsRecordsAndOwnsTheImageOnSuccessOnly) {
    ViewTestRig rig(400, 300);
    auto image = gfx::Bitmap::Create(8, 8);
    image->SetPixel(1, 1, 0xFF112233);
    gfx::Image* raw = image.release();
    rig.window.ResetInvalidations();
    // The raw-pointer overload takes ownership on success; the draw is recorded as one action and
    // invalidates the whole window.
    ASSERT_TRUE(rig.view.DrawImage(raw, 0, 0, 8, 8, 20, 30));  // raw: the view owns it now
    EXPECT_EQ(AlphaAt(rig.view, 21, 31), 255);
    EXPECT_EQ(rig.window.InvalidateAllCount(), 1);
    ASSERT_EQ(rig.view.GetHistory().GetCount(), 1u);
    EXPECT_EQ(rig.view.GetHistory().GetCurrent()->GetType(), kActionTypeDrawImage);

    rig.view.OnStatusChanged(1);  // playback mode refuses
    auto kept = gfx::Bitmap::Create(8, 8);
    // When refused, the smart pointer is not moved from and the image stays with the caller.
    EXPECT_FALSE(rig.view.DrawImage(std::move(kept), 0, 0, 8, 8, 0, 0));
    EXPECT_NE(kept, nullptr);
    gfx::Image* mine = kept.get();
    EXPECT_FALSE(rig.view.DrawImage(mine, 0, 0, 8, 8, 0, 0));  // still ours: freed by `kept`
    EXPECT_FALSE(rig.view.DrawImage(static_cast<gfx::Image*>(nullptr), 0, 0, 8, 8, 0, 0));
    EXPECT_EQ(rig.view.GetHistory().GetCount(), 1u);
    rig.view.OnStatusChanged(0);
    // Out of playback mode the same call succeeds and takes the pointer.
    EXPECT_TRUE(rig.view.DrawImage(std::move(kept), 0, 0, 8, 8, 0, 0));
    EXPECT_EQ(kept, nullptr);
}

TEST(WritingView, LayerOperationsForwardToTheCanvasLayer) {
    ViewTestRig rig(400, 300);
    ASSERT_TRUE(rig.view.SetPixel(3, 4, 10, 20, 30, 255));
    std::uint8_t r, g, b, a;
    ASSERT_TRUE(rig.view.GetPixel(3, 4, &r, &g, &b, &a));
    EXPECT_EQ(r, 10);
    EXPECT_EQ(a, 255);
    std::uint32_t buffer[4] = {};
    // LockBits copies the 2x2 region into the caller's buffer as ARGB; pixel (3, 4) reads
    // 0xFF0A141E, the 10, 20, 30 set above.
    auto data = rig.view.LockBits(3, 4, 2, 2, static_cast<int>(gfx::PixelFormat::Format32bppARGB), buffer);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(buffer[0], 0xFF0A141Eu);
    buffer[1] = 0xFF000000;
    // Unlocking writes the buffer back, so buffer[1], pixel (4, 4), becomes opaque.
    EXPECT_TRUE(rig.view.UnlockBits(data.get()));
    ASSERT_TRUE(rig.view.GetPixel(4, 4, &r, &g, &b, &a));
    EXPECT_EQ(a, 255);
    // A region reaching past the right edge at x 400 is refused.
    EXPECT_EQ(rig.view.LockBits(399, 0, 2, 2, static_cast<int>(gfx::PixelFormat::Format32bppARGB), buffer), nullptr);
    float fr, fg, fb, fa;
    rig.view.SampleColor(3, 4, 0.5f, &fr, &fg, &fb, &fa);
    EXPECT_GT(fa, 0.0f);
}

TEST(WritingView, LoadProgressIsForwardedToTheWindow) {
    ViewTestRig rig;
    rig.view.ShowLoadProgress();
    EXPECT_TRUE(rig.window.IsLoadProgressShown());
    rig.view.SetLoadProgress(42);
    EXPECT_EQ(rig.window.GetLoadProgress(), 42);
    rig.view.HideLoadProgress();
    EXPECT_FALSE(rig.window.IsLoadProgressShown());
}

TEST(WritingView, ViewWithoutAWindowWorksAndSendsNothing) {
    // With no window the view still makes its canvas and takes touches.
    WritingView view(nullptr);
    view.OnSize(200, 200);
    view.OnTouchDown(1, 10, 10, 0.5f, 0, 0, 0, nullptr);
    view.OnTouchUp(1, 10, 10, 0.5f, 0, 0, 10, nullptr);
    EXPECT_TRUE(view.IsCanvasMade());
}

TEST(WritingView, DestructionReportsNothingToTheWindow) {
    ViewTestWindow window;
    {
        WritingView view(&window);
        window.Attach(&view);
        view.OnSize(200, 200);
        // Still attached: a status the dying player reported would reach the view.
    }
    window.Attach(nullptr);
    EXPECT_EQ(window.TakeLog(), "");
}

}  // namespace
}  // namespace kelm
