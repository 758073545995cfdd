/*
 * Checks what WritingView paints and exports against the layers it keeps. Outside the canvas the
 * control colour shows; inside, the background colour, then the background image at its offset,
 * then the canvas ink layer are composed with BlendOver. The expected pixels are worked out by
 * hand from those same layers through the view's own MapViewToCanvas, so the checks follow
 * whatever transform the view uses. Paint composes into the back buffer only inside the invalid
 * rectangle and copies the whole buffer to a target Graphics when one is given. Further tests
 * cover background image placement, RenderRegion and SaveImage exports at canvas resolution, and
 * FillColor's flood fill.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pens/PenType.h"
#include "platform/gfx/Compositor.h"
#include "platform/gfx/ImageCodec.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "tests/view/ViewTestHelpers.h"
#include "view/testing/ViewTestRig.h"

namespace kelm {
namespace {

// Opaque, so it is exact wherever no canvas covers the view.
constexpr gfx::ARGB kControl = 0xFF406080;
constexpr gfx::ARGB kBackground = 0xFFF0E8D0;

// An image of w x h whose pixels are uniform in blocks of `block` x `block`,
// each block a colour of its own (some translucent).
std::unique_ptr<gfx::Bitmap> BlockImage(int w, int h, int block, std::uint8_t alpha) {
    auto image = gfx::Bitmap::Create(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int bx = x / block, by = y / block;
            const auto r = static_cast<std::uint8_t>(40 * bx + 20), g = static_cast<std::uint8_t>(60 * by + 10);
            const auto a = static_cast<std::uint8_t>((bx + by) % 3 == 0 ? 255 : alpha);
            image->Row(y)[x] = gfx::MakeARGB(a, r, g, static_cast<std::uint8_t>(200 - 30 * bx));
        }
    }
    return image;
}

// Ink in 4 x 4 blocks written straight into the canvas layer.
void BlockInk(WritingView& view, int left, int top, int blocks) {
    // Writes the bitmap directly, so no stroke is recorded. Block b sits at x left+4b and steps
    // down 4 pixels per block over three rows, alternating an opaque and a half-transparent
    // colour.
    gfx::Bitmap& layer = view.GetCanvasLayer()->GetBitmap();
    for (int b = 0; b < blocks; ++b) {
        const gfx::ARGB colour = b % 2 ? 0xFF101010u : 0x80C02040u;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) layer.Row(top + 4 * (b % 3) + y)[left + 4 * b + x] = colour;
        }
    }
}

// Compares each painted view pixel with the layers composed by hand at the
// canvas point its centre maps to: exactly where the layers are uniform
// around that point (so any bilinear weights give the same colour), and
// within the neighbours' range elsewhere (where only one layer varies, so
// the result is a mix of the corners).
void ExpectPaintMatchesLayers(WritingView& view, const gfx::Bitmap& image) {
    const gfx::Bitmap& painted = *view.GetBackBuffer();
    const gfx::Bitmap& layer = view.GetCanvasLayer()->GetBitmap();
    // The expected canvas colour at one canvas pixel: the background, then the image pixel if the
    // point lies inside the image at its offset, then the ink.
    auto composed = [&](int cx, int cy) -> gfx::ARGB {
        gfx::ARGB c = kBackground;
        const int ix = cx - view.GetImageOffsetX(), iy = cy - view.GetImageOffsetY();
        if (ix >= 0 && iy >= 0 && ix < image.GetWidth() && iy < image.GetHeight()) {
            c = gfx::BlendOver(c, image.Row(iy)[ix]);
        }
        return gfx::BlendOver(c, layer.Row(cy)[cx]);
    };
    const bool unscaled = view.GetZoom() == 1.0f;
    int exact = 0;
    for (int vy = 0; vy < painted.GetHeight(); ++vy) {
        for (int vx = 0; vx < painted.GetWidth(); ++vx) {
            // Samples the centre of each view pixel.
            float px = static_cast<float>(vx) + 0.5f, py = static_cast<float>(vy) + 0.5f;
            view.MapViewToCanvas(&px, &py);
            const gfx::ARGB got = painted.Row(vy)[vx];
            if (px < 0 || py < 0 || px >= static_cast<float>(view.GetCanvasWidth()) ||
                py >= static_cast<float>(view.GetCanvasHeight())) {
                ASSERT_EQ(got, kControl) << vx << "," << vy;
                ++exact;
                continue;
            }
            // The two source pixels on each axis that bilinear weights may mix.
            const int x0 = std::max(0, static_cast<int>(std::floor(px - 0.5f)));
            const int y0 = std::max(0, static_cast<int>(std::floor(py - 0.5f)));
            const int x1 = std::min(view.GetCanvasWidth() - 1, x0 + 1);
            const int y1 = std::min(view.GetCanvasHeight() - 1, y0 + 1);
            const gfx::ARGB corners[4] = {composed(x0, y0), composed(x1, y0), composed(x0, y1), composed(x1, y1)};
            if (corners[0] == corners[1] && corners[0] == corners[2] && corners[0] == corners[3]) {
                // At zoom 1 a uniform neighbourhood must match exactly; scaled paints get 1 per
                // channel.
                if (unscaled) {
                    ASSERT_EQ(got, corners[0]) << vx << "," << vy;
                } else {
                    // Scaled layers blend premultiplied samples: 1 apart at most.
                    for (int shift : {0, 8, 16, 24}) {
                        ASSERT_LE(std::abs(static_cast<int>((got >> shift) & 0xFF) -
                                           static_cast<int>((corners[0] >> shift) & 0xFF)),
                                  1)
                            << vx << "," << vy;
                    }
                }
                ++exact;
                continue;
            }
            // Where the corners differ, each channel must lie within 2 of the corners' range.
            for (int shift : {0, 8, 16, 24}) {
                int lo = 255, hi = 0;
                for (gfx::ARGB c : corners) {
                    lo = std::min<int>(lo, (c >> shift) & 0xFF);
                    hi = std::max<int>(hi, (c >> shift) & 0xFF);
                }
                const int v = (got >> shift) & 0xFF;
                ASSERT_TRUE(v >= lo - 2 && v <= hi + 2) << vx << "," << vy << " channel " << shift;
            }
        }
    }
    // More than half of all pixels must be exact or near exact, so the loose range check cannot
    // carry the test alone.
    EXPECT_GT(exact, painted.GetWidth() * painted.GetHeight() / 2) << exact;
}

struct PaintRig : ViewTestRig {
    PaintRig() : ViewTestRig(96, 72) {
        view.SetControlColor(kControl);
        view.SetBackgroundColor(kBackground);
        // A 40×24 image in 4-pixel blocks with alpha 0x60 on the translucent blocks.
        image = BlockImage(40, 24, 4, 0x60);
        // The view gets its own clone; the rig keeps the original for the expected colours.
        view.SetBackgroundImage(image->Clone());
        BlockInk(view, 20, 52, 10);  // below the image: where one layer varies, the other is uniform
    }
    std::unique_ptr<gfx::Bitmap> image;
};

TEST(WritingViewPaint, ComposesControlBackgroundImageAndInkAtEachZoomWithAPan) {
    struct Case {
        float zoom;
        float moveX;
        float moveY;
    } cases[] = {{1.0f, 0.0f, 0.0f}, {1.0f, 7.0f, -5.0f}, {2.0f, 0.0f, 0.0f}, {2.0f, 13.0f, 9.0f}, {2.0f, -30.0f, 20.0f}, {0.5f, 0.0f, 0.0f},
                  {0.5f, 20.0f, -10.0f}, {3.0f, 5.0f, 3.0f}};
    for (const Case& c : cases) {
        // A fresh rig per case; the zoom is set before the pan.
        PaintRig rig;
        rig.view.SetZoom(c.zoom);
        rig.view.SetMove(c.moveX, c.moveY);
        rig.view.Paint(nullptr, 0, 0, 96, 72);
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " move " << c.moveX << "," << c.moveY);
        ExpectPaintMatchesLayers(rig.view, *rig.image);
    }
}

TEST(WritingViewPaint, OnWholePixelsAtZoomOneEachPixelIsTheLayersComposedByHand) {
    // Canvas pixels are view pixels here: every pixel of the invalid area is
    // exactly the control colour or the layers over it, whatever the colours'
    // alpha, and pixels outside the area keep what the last paint left.
    struct Case {
        const char* name;
        float moveX, moveY;
        gfx::Rect invalid;
        gfx::ARGB background;
        bool showBackground;
        bool largeImage;  // grows the canvas beyond the view
    } cases[] = {
        {"whole view", 0, 0, {0, 0, 96, 72}, kBackground, true, false},
        {"panned", 7, -5, {0, 0, 96, 72}, kBackground, true, false},
        {"panned far, canvas edge inside", -61, 40, {0, 0, 96, 72}, kBackground, true, false},
        {"small area", 3, 2, {13, 50, 9, 5}, kBackground, true, false},
        {"area across the canvas edge", 30, 20, {20, 10, 50, 30}, kBackground, true, false},
        {"area outside the view", 0, 0, {90, 60, 40, 40}, kBackground, true, false},
        {"translucent background", 5, 4, {0, 0, 96, 72}, 0x80FF0000, true, false},
        {"transparent background", 5, 4, {0, 0, 96, 72}, 0x00FFFFFF, true, false},
        {"hidden image", 0, 0, {0, 0, 96, 72}, kBackground, false, false},
        {"image larger than the view", -9, 3, {0, 0, 96, 72}, kBackground, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewTestRig rig(96, 72);
        WritingView& view = rig.view;
        view.SetControlColor(kControl);
        view.SetBackgroundColor(c.background);
        // The 130×90 image is larger than the 96×72 view, so the canvas grows past it.
        auto image = BlockImage(c.largeImage ? 130 : 40, c.largeImage ? 90 : 24, 4, 0x60);
        view.SetBackgroundImage(image->Clone());
        view.SetShowBackground(c.showBackground);
        BlockInk(view, 20, 52, 10);
        BlockInk(view, 30, 10, 6);  // over the image
        view.SetMove(c.moveX, c.moveY);
        // Whatever the earlier paint left, outside the area.
        gfx::Bitmap& painted = *view.GetBackBuffer();
        // A distinct value per pixel, so a write outside the invalid area shows up.
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 96; ++x) painted.Row(y)[x] = 0x12345678u + static_cast<gfx::ARGB>(x * 72 + y);
        const std::unique_ptr<gfx::Bitmap> before = painted.Clone();
        // Paint takes left, top, right and bottom, not a width and height.
        view.Paint(nullptr, c.invalid.X, c.invalid.Y, c.invalid.X + c.invalid.Width, c.invalid.Y + c.invalid.Height);
        const gfx::Bitmap& layer = view.GetCanvasLayer()->GetBitmap();
        for (int vy = 0; vy < 72; ++vy) {
            for (int vx = 0; vx < 96; ++vx) {
                const bool inside = vx >= c.invalid.X && vx < c.invalid.X + c.invalid.Width && vy >= c.invalid.Y &&
                                    vy < c.invalid.Y + c.invalid.Height;
                gfx::ARGB expected = before->Row(vy)[vx];
                if (inside) {
                    float px = static_cast<float>(vx), py = static_cast<float>(vy);
                    view.MapViewToCanvas(&px, &py);
                    // At zoom 1 view and canvas pixels line up, so the pixel's corner, floored,
                    // names its canvas pixel.
                    const int cx = static_cast<int>(std::floor(px)), cy = static_cast<int>(std::floor(py));
                    expected = kControl;
                    if (cx >= 0 && cy >= 0 && cx < view.GetCanvasWidth() && cy < view.GetCanvasHeight()) {
                        gfx::ARGB composed = c.background;
                        const int ix = cx - view.GetImageOffsetX(), iy = cy - view.GetImageOffsetY();
                        if (c.showBackground && ix >= 0 && iy >= 0 && ix < image->GetWidth() && iy < image->GetHeight()) {
                            composed = gfx::BlendOver(composed, image->Row(iy)[ix]);
                        }
                        composed = gfx::BlendOver(composed, layer.Row(cy)[cx]);
                        // The canvas colour goes over the control colour, so a translucent or
                        // transparent background lets the control show through.
                        expected = gfx::BlendOver(kControl, composed);
                    }
                }
                ASSERT_EQ(painted.Row(vy)[vx], expected) << vx << "," << vy;
            }
        }
    }
}

TEST(WritingViewPaint, ATranslucentBackgroundColourShowsTheControlColourThrough) {
    for (float zoom : {0.5f, 1.0f, 2.0f}) {
        ViewTestRig rig(96, 72);
        rig.view.SetControlColor(kControl);
        rig.view.SetBackgroundColor(0x80FF0000);
        rig.view.SetZoom(zoom);
        // The assertion below checks that the canvas corner lands at least 2 pixels inside the
        // view.
        rig.view.SetMove(30.0f, 24.0f);  // the canvas's top-left corner in view at every zoom here
        rig.view.Paint(nullptr, 0, 0, 96, 72);
        float vx = 0.0f, vy = 0.0f;
        rig.view.MapCanvasToView(&vx, &vy);
        ASSERT_TRUE(vx >= 2.0f && vy >= 2.0f && vx < 90.0f && vy < 66.0f) << "zoom " << zoom;
        const gfx::Bitmap& painted = *rig.view.GetBackBuffer();
        // 2 pixels inside the corner the background lies over the control colour, within 1 per
        // channel for scaling.
        const gfx::ARGB inside = painted.Row(static_cast<int>(vy) + 2)[static_cast<int>(vx) + 2];
        const gfx::ARGB expected = gfx::BlendOver(kControl, 0x80FF0000u);
        for (int shift : {0, 8, 16, 24}) {
            EXPECT_LE(std::abs(static_cast<int>((inside >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)),
                      1)
                << "zoom " << zoom;
        }
        // 2 pixels outside the corner only the control colour shows.
        EXPECT_EQ(painted.Row(static_cast<int>(vy) - 2)[static_cast<int>(vx) - 2], kControl) << "zoom " << zoom;
    }
}

TEST(WritingViewPaint, ComposesOnlyInsideTheInvalidRectangleAndCopiesTheWholeBufferToTheTarget) {
    PaintRig rig;
    rig.view.Paint(nullptr, 0, 0, 96, 72);
    const std::unique_ptr<gfx::Bitmap> before = rig.view.GetBackBuffer()->Clone();
    // After a full paint the colours change, and a second paint covers only (10,20) to (30,25).
    rig.view.SetControlColor(0xFF00FF00);
    rig.view.SetBackgroundColor(0xFF0000FF);
    auto target = gfx::Bitmap::Create(96, 72);
    auto graphics = gfx::Graphics::FromImage(target.get());
    rig.view.Paint(graphics.get(), 10, 20, 30, 25);
    const gfx::Bitmap& after = *rig.view.GetBackBuffer();
    for (int y = 0; y < 72; ++y) {
        for (int x = 0; x < 96; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 20 && y < 25;
            if (!inside) {
                ASSERT_EQ(after.Row(y)[x], before->Row(y)[x]) << x << "," << y;
            }
            // The target gets the whole back buffer, including pixels this paint left alone.
            ASSERT_EQ(target->Row(y)[x], after.Row(y)[x]) << x << "," << y;
        }
    }
    // A pixel inside the area took the new colours.
    EXPECT_NE(after.Row(22)[15], before->Row(22)[15]);
}

TEST(WritingViewPaint, APaintBeforeAnySizeAsksTheWindowAndMakesTheBitmaps) {
    // Without a rig nothing is sized beforehand, so the first Paint must ask the window for 120×90
    // and make both bitmaps that size.
    ViewTestWindow window(120, 90);
    WritingView view(&window);
    window.Attach(&view);
    view.Paint(nullptr, 0, 0, 120, 90);
    EXPECT_EQ(view.GetViewWidth(), 120);
    EXPECT_EQ(view.GetViewHeight(), 90);
    ASSERT_TRUE(view.IsBackBufferMade());
    ASSERT_TRUE(view.IsCanvasMade());
    EXPECT_EQ(view.GetBackBuffer()->GetWidth(), 120);
    EXPECT_EQ(view.GetCanvasWidth(), 120);
    EXPECT_EQ(view.GetBackBuffer()->Row(45)[60], WritingView::kDefaultBackgroundColor);
    // Detaches so the window keeps no pointer to the view once they are destroyed.
    window.Attach(nullptr);
}

TEST(WritingViewPaint, HiddenBackgroundIsNotDrawnButTheCanvasKeepsItsSize) {
    ViewTestRig rig(96, 72);
    rig.view.SetBackgroundColor(kBackground);
    // The 200×100 image is larger than the 96×72 view, so the canvas grows to the image.
    ASSERT_TRUE(rig.view.SetBackgroundImage(BlockImage(200, 100, 8, 0xFF)));
    EXPECT_EQ(rig.view.GetCanvasWidth(), 200);
    EXPECT_EQ(rig.view.GetCanvasHeight(), 100);
    rig.view.SetShowBackground(false);
    rig.view.Paint(nullptr, 0, 0, 96, 72);
    EXPECT_EQ(rig.view.GetCanvasWidth(), 200);
    const gfx::Bitmap& painted = *rig.view.GetBackBuffer();
    // With no ink and the image hidden, every painted pixel is the background colour.
    for (int y = 0; y < 72; ++y) {
        for (int x = 0; x < 96; ++x) ASSERT_EQ(painted.Row(y)[x], kBackground);
    }
}

TEST(WritingViewPaint, PenShapeOutlineIsDrawnOnlyWhenShown) {
    for (bool shown : {false, true}) {
        ViewTestRig rig(96, 72);
        rig.view.SetShowPenShape(true);
        gfx::GraphicsPath path;
        path.AddEllipse(30.0f, 20.0f, 30.0f, 30.0f);
        rig.view.SetPenShapePath(&path);
        // The path is set while shown, then the flag under test is applied; only a shown outline
        // changes any pixel from the default background.
        rig.view.SetShowPenShape(shown);
        rig.view.Paint(nullptr, 0, 0, 96, 72);
        int changed = 0;
        const gfx::Bitmap& painted = *rig.view.GetBackBuffer();
        for (int y = 0; y < 72; ++y) {
            for (int x = 0; x < 96; ++x) changed += painted.Row(y)[x] != WritingView::kDefaultBackgroundColor;
        }
        EXPECT_EQ(changed > 0, shown);
    }
}

// ---------------------------------------------------------------------------
// The background image

TEST(WritingViewBackground, AnImageGrowsTheCanvasIsCentredAndCopiedWithTransparentWhite) {
    ViewTestRig rig(100, 80);
    auto image = gfx::Bitmap::Create(151, 90);
    image->SetPixel(0, 0, 0xFF112233);
    image->SetPixel(5, 5, 0x00123456);  // transparent: its colour is not kept
    image->SetPixel(6, 5, 0x80FF0000);
    gfx::Bitmap* raw = image.get();
    rig.view.SetBackgroundSourceText("old");
    const int invalidations = rig.window.InvalidateAllCount();
    // Ownership moves to the view: the caller's pointer is emptied and the view holds the same
    // object.
    ASSERT_TRUE(rig.view.SetBackgroundImage(std::move(image)));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(rig.view.GetBackgroundImage(), raw);
    EXPECT_EQ(rig.view.GetCanvasWidth(), 151);
    EXPECT_EQ(rig.view.GetCanvasHeight(), 90);
    EXPECT_EQ(rig.view.GetImageOffsetX(), 0);
    // Setting an image clears the source text that was set before.
    EXPECT_EQ(rig.view.GetBackgroundSourceText(), "");
    EXPECT_GT(rig.window.InvalidateAllCount(), invalidations);

    // A smaller image is centred in the canvas that grew.
    ASSERT_TRUE(rig.view.SetBackgroundImage(gfx::Bitmap::Create(51, 30)));
    EXPECT_EQ(rig.view.GetImageOffsetX(), 50);
    EXPECT_EQ(rig.view.GetImageOffsetY(), 30);

    // The copy: what a region export with the image shows.
    auto third = gfx::Bitmap::Create(64, 64);
    third->SetPixel(0, 0, 0x00123456);
    third->SetPixel(1, 0, 0x80FF0000);
    ASSERT_TRUE(rig.view.SetBackgroundImage(std::move(third)));
    const int ox = rig.view.GetImageOffsetX(), oy = rig.view.GetImageOffsetY();
    float vx = static_cast<float>(ox), vy = static_cast<float>(oy);
    rig.view.MapCanvasToView(&vx, &vy);
    // RenderRegion takes flags, then a view x, y, width and height; here it covers the image's top
    // two pixels.
    auto region = rig.view.RenderRegion(kRegionBackgroundImage | kRegionTransparent, static_cast<int>(vx),
                                        static_cast<int>(vy), 2, 1);
    ASSERT_NE(region, nullptr);
    // A fully transparent image pixel comes out as transparent white; the translucent one is kept
    // as it is.
    EXPECT_EQ(region->Row(0)[0], 0x00FFFFFFu);
    EXPECT_EQ(region->Row(0)[1], 0x80FF0000u);
}

// Where the ink lies over the background image (canvas pixels), and where
// the image lies in the view.
struct Registration {
    int inkX, inkY;
    float imageViewX, imageViewY;
    friend bool operator==(const Registration&, const Registration&) = default;
};
Registration RegistrationOf(WritingView& view) {
    const gfx::Rect ink = InkBounds(view);
    float x = static_cast<float>(view.GetImageOffsetX());
    float y = static_cast<float>(view.GetImageOffsetY());
    view.MapCanvasToView(&x, &y);
    return {ink.X - view.GetImageOffsetX(), ink.Y - view.GetImageOffsetY(), x, y};
}

// The image moves with the canvas content exactly as the ink and the recorded
// strokes do: a stroke traced over it stays over it, also after a redraw.
TEST(WritingViewBackground, TheImageStaysUnderTheInkThroughEveryResize) {
    ViewTestRig rig(400, 300);
    // In the 400×300 canvas the 200×100 image is centred at (100, 100).
    ASSERT_TRUE(rig.view.SetBackgroundImage(BlockImage(200, 100, 10, 0xFF)));
    ASSERT_EQ(rig.view.GetImageOffsetX(), 100);
    rig.view.SelectPen(kPenTypeChinese);
    rig.Line(120, 140, 280, 160);
    const Registration traced = RegistrationOf(rig.view);
    ASSERT_GT(InkBounds(rig.view).Width, 100);
    // Each check runs both before and after RedrawFromHistory, which redraws the recorded strokes.
    const auto expectTraced = [&](const char* after) {
        EXPECT_EQ(RegistrationOf(rig.view), traced) << after;
        rig.view.RedrawFromHistory();
        EXPECT_EQ(RegistrationOf(rig.view), traced) << after << ", redrawn";
    };

    rig.window.SetViewSize(800, 600);
    // The canvas follows the window's growth to 800; the image and the ink must move together.
    rig.view.OnSize(800, 600);  // the window grows
    ASSERT_EQ(rig.view.GetCanvasWidth(), 800);
    expectTraced("window growth");
    rig.view.ResizeCanvas(1000, 700);
    expectTraced("a larger canvas");
    rig.view.ResizeCanvas(700, 500);
    expectTraced("a smaller canvas");
    rig.view.Undo();
    // Undo removes all of the stroke's ink; redo must bring it back in the same place relative to
    // the image.
    EXPECT_EQ(InkBounds(rig.view).Width, 0);
    rig.view.Redo();
    expectTraced("undo and redo");
}

TEST(WritingViewBackground, NoImageClearsTheBackgroundAndItsOffsetAndKeepsTheCanvas) {
    ViewTestRig rig(100, 80);
    ASSERT_TRUE(rig.view.SetBackgroundImage(gfx::Bitmap::Create(300, 200)));
    // The 300×200 image grew the canvas; the 100×100 image is centred at 100.
    ASSERT_TRUE(rig.view.SetBackgroundImage(gfx::Bitmap::Create(100, 100)));
    EXPECT_EQ(rig.view.GetImageOffsetX(), 100);
    // A null image clears the image and its offsets, but the canvas keeps its size.
    ASSERT_TRUE(rig.view.SetBackgroundImage(nullptr));
    EXPECT_EQ(rig.view.GetBackgroundImage(), nullptr);
    EXPECT_EQ(rig.view.GetImageOffsetX(), 0);
    EXPECT_EQ(rig.view.GetImageOffsetY(), 0);
    EXPECT_EQ(rig.view.GetCanvasWidth(), 300);
    EXPECT_EQ(rig.view.GetCanvasHeight(), 200);
}

TEST(WritingViewBackground, PlaybackModeRefusesAndTheImageStaysTheCallers) {
    ViewTestRig rig(100, 80);
    rig.view.OnStatusChanged(1);
    auto image = gfx::Bitmap::Create(10, 10);
    // Refused in playback, and the moved-from unique_ptr still holds the image.
    EXPECT_FALSE(rig.view.SetBackgroundImage(std::move(image)));
    EXPECT_NE(image, nullptr);
    // The raw-pointer overload takes ownership only on success.
    EXPECT_FALSE(rig.view.SetBackgroundImage(image.get()));  // still ours to delete
    EXPECT_EQ(rig.view.GetBackgroundImage(), nullptr);
    rig.view.OnStatusChanged(0);
    // Back at status 0 the raw pointer is accepted, and release hands ownership to the view.
    EXPECT_TRUE(rig.view.SetBackgroundImage(image.release()));
}

// ---------------------------------------------------------------------------
// Region export and image files

TEST(WritingViewExport, RegionsAreAtCanvasResolutionWithTheirOptions) {
    ViewTestRig rig(400, 300);
    rig.view.SetBackgroundColor(kBackground);
    rig.view.GetCanvasLayer()->GetBitmap().SetPixel(200, 150, 0xFF000000);
    rig.view.GetCanvasLayer()->GetBitmap().SetPixel(201, 150, 0x80FF0000);

    // Flags 0 and size 0 give the whole view, with the background composed under the ink.
    auto whole = rig.view.RenderRegion(0, 0, 0, 0, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetWidth(), 400);
    EXPECT_EQ(whole->Row(0)[0], kBackground);
    EXPECT_EQ(whole->Row(150)[200], 0xFF000000u);
    EXPECT_EQ(whole->Row(150)[201], gfx::BlendOver(kBackground, 0x80FF0000u));

    // kRegionTransparent leaves out the background: blank pixels are transparent white and
    // translucent ink is kept as it is.
    auto transparent = rig.view.RenderRegion(kRegionTransparent, 0, 0, 0, 0);
    ASSERT_NE(transparent, nullptr);
    EXPECT_EQ(transparent->Row(0)[0], 0x00FFFFFFu);
    EXPECT_EQ(transparent->Row(150)[201], 0x80FF0000u);

    // Width and height 0: the view's size from (x, y).
    auto shifted = rig.view.RenderRegion(0, 190, 140, 0, 0);
    ASSERT_NE(shifted, nullptr);
    EXPECT_EQ(shifted->GetWidth(), 400);
    EXPECT_EQ(shifted->Row(10)[10], 0xFF000000u);

    rig.view.SetZoom(2.0f);
    auto zoomed = rig.view.RenderRegion(0, 0, 0, 0, 0);
    ASSERT_NE(zoomed, nullptr);
    // At zoom 2 the 400×300 view shows 200×150 canvas pixels, exported unscaled. The region starts
    // at the canvas point under the view's top-left, here (100,75).
    EXPECT_EQ(zoomed->GetWidth(), 200);
    EXPECT_EQ(zoomed->GetHeight(), 150);
    EXPECT_EQ(zoomed->Row(75)[100], 0xFF000000u);  // canvas (200, 150) at zoom 2 is exported unscaled
}

TEST(WritingViewExport, EmptyHugeAndCanvaslessRegionsAreRefused) {
    {
        // With no rig, no canvas exists, so both the region and the save are refused.
        ViewTestWindow window(100, 80);
        WritingView view(&window);
        EXPECT_EQ(view.RenderRegion(0, 0, 0, 10, 10), nullptr);
        EXPECT_FALSE(view.SaveImage("/tmp/never.png", kImageTypePng, 0, 0, 0, 0, 0));
    }
    ViewTestRig rig(100, 80);
    constexpr int kMax = std::numeric_limits<int>::max();
    EXPECT_EQ(rig.view.RenderRegion(0, 10, 10, -5, 20), nullptr);
    // kMax-5 plus kMax overflows int, and the region is refused rather than wrapping.
    EXPECT_EQ(rig.view.RenderRegion(0, kMax - 5, kMax - 5, kMax, kMax), nullptr);
    EXPECT_EQ(rig.view.RenderRegion(0, -kMax, -kMax, kMax, kMax), nullptr);
    EXPECT_EQ(rig.view.RenderRegion(0, 0, 0, kMax, 2), nullptr);  // above the bitmap limit
    ASSERT_NE(rig.view.RenderRegion(0, 0, 0, 1, 1), nullptr);
}

class WritingViewExportFiles : public testing::Test {
protected:
    void SetUp() override {
        // The random seed and the fixture's address give each run and instance a directory of its
        // own.
        dir = std::filesystem::temp_directory_path() /
              ("kelm_export_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(WritingViewExportFiles, PngJpegAndGifReadBackAsTheRegion) {
    ViewTestRig rig(120, 90);
    rig.view.SetBackgroundColor(0xFFFFFFFF);
    rig.Line(20, 20, 100, 70, 20, 0.8f);
    const auto expected = rig.view.RenderRegion(0, 0, 0, 0, 0);
    ASSERT_NE(expected, nullptr);
    struct Case {
        int type;
        const char* name;
        int tolerance;
    } cases[] = {{kImageTypePng, "a.png", 0}, {kImageTypeJpeg, "a.jpg", 24}, {kImageTypeGif, "a.gif", 64}};
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        ASSERT_TRUE(rig.view.SaveImage(path, c.type, 0, 0, 0, 0, 0)) << c.name;
        auto read = gfx::LoadImageFromFile(path);
        ASSERT_NE(read, nullptr) << c.name;
        ASSERT_EQ(read->GetWidth(), expected->GetWidth());
        ASSERT_EQ(read->GetHeight(), expected->GetHeight());
        int worst = 0;
        for (int y = 0; y < read->GetHeight(); ++y) {
            for (int x = 0; x < read->GetWidth(); ++x) {
                for (int shift : {0, 8, 16, 24}) {
                    // The largest difference of any channel over all pixels.
                    worst = std::max(worst, std::abs(static_cast<int>((read->Row(y)[x] >> shift) & 0xFF) -
                                                     static_cast<int>((expected->Row(y)[x] >> shift) & 0xFF)));
                }
            }
        }
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
}

TEST_F(WritingViewExportFiles, OtherTypesAndUnwritablePathsFail) {
    ViewTestRig rig(120, 90);
    const std::string path = (dir / "x.img").string();
    // 0, 4 and -1 are not image types: the save fails and no file is written.
    for (int type : {0, 4, -1}) EXPECT_FALSE(rig.view.SaveImage(path, type, 0, 0, 0, 0, 0));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(rig.view.SaveImage((dir / "no" / "such.png").string(), kImageTypePng, 0, 0, 0, 0, 0));
    // A negative region width fails as well.
    EXPECT_FALSE(rig.view.SaveImage(path, kImageTypePng, 0, 10, 10, -3, 5));
    // Every writing mode may export.
    rig.view.OnStatusChanged(1);
    EXPECT_TRUE(rig.view.SaveImage((dir / "p.png").string(), kImageTypePng, 0, 0, 0, 0, 0));
}

// ---------------------------------------------------------------------------
// Flood fill through the view

// A ring of ink (opaque black, 3 px wide) around (cx, cy) in the canvas layer.
void Ring(WritingView& view, int cx, int cy, int inner, int outer) {
    gfx::Bitmap& layer = view.GetCanvasLayer()->GetBitmap();
    for (int y = 0; y < layer.GetHeight(); ++y) {
        for (int x = 0; x < layer.GetWidth(); ++x) {
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d2 >= inner * inner && d2 <= outer * outer) layer.Row(y)[x] = 0xFF000000;
        }
    }
}

TEST(WritingViewFill, AFillOnAnEmptyWhiteCanvasMakesTheWholeLayerTheFillColourOpaque) {
    ViewTestRig rig(100, 80);
    const int invalidations = rig.window.InvalidateAllCount();
    rig.view.FillColor(10, 10, 0x7F3366CC);  // the alpha is dropped
    const gfx::Bitmap& layer = rig.view.GetCanvasLayer()->GetBitmap();
    for (int y = 0; y < layer.GetHeight(); ++y) {
        // Every layer pixel, not only the blank ones, becomes the fill colour with full alpha.
        for (int x = 0; x < layer.GetWidth(); ++x) ASSERT_EQ(layer.Row(y)[x], 0xFF3366CCu) << x << "," << y;
    }
    EXPECT_GT(rig.window.InvalidateAllCount(), invalidations);
}

TEST(WritingViewFill, FillsInsideARingOverTheBackgroundColourAndKeepsTheInk) {
    ViewTestRig rig(120, 100);
    rig.view.SetBackgroundColor(0xFFFFFF00);
    Ring(rig.view, 60, 50, 20, 23);
    rig.view.GetCanvasLayer()->GetBitmap().SetPixel(5, 5, 0x80FF0000);
    // x = 41 is 19 from the centre, inside the ring; x = 38 is 22, on it; x = 10 is 50, outside
    // it.
    rig.view.FillColor(60, 50, 0xFF00FF00);
    const gfx::Bitmap& layer = rig.view.GetCanvasLayer()->GetBitmap();
    EXPECT_EQ(layer.Row(50)[60], 0xFF00FF00u);
    EXPECT_EQ(layer.Row(50)[41], 0xFF00FF00u);
    EXPECT_EQ(layer.Row(50)[38], 0xFF000000u);  // the ring
    EXPECT_EQ(layer.Row(50)[10], 0xFFFFFF00u);  // outside: the background colour, now opaque
    // A translucent ink pixel outside the fill is flattened onto the background colour.
    EXPECT_EQ(layer.Row(5)[5], gfx::BlendOver(0xFFFFFF00u, 0x80FF0000u));
}

TEST(WritingViewFill, FillsWhatABreadthFirstSearchOfTheVisiblePictureFinds) {
    ViewTestRig rig(100, 80);
    rig.view.SetBackgroundColor(0xFFFFFFFF);
    gfx::Bitmap& layer = rig.view.GetCanvasLayer()->GetBitmap();
    // Blobs of a few inks, some translucent, some of them white on white.
    const gfx::ARGB inks[] = {0xFF000000, 0x80FF0000, 0x00000000, 0xFFFFFFFF, 0x40FFFFFF};
    unsigned state = 12345;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 100; ++x) {
            // A fixed linear congruential sequence puts ink on about a third of the pixels, the
            // same on every run.
            state = state * 1103515245u + 12345u;
            if ((state >> 16) % 3 == 0) layer.Row(y)[x] = inks[(state >> 20) % 5];
        }
    }
    const int seedX = 37, seedY = 41;
    // Clears a 5×5 square around the seed, so the fill starts on blank.
    for (int y = seedY - 2; y <= seedY + 2; ++y) {
        for (int x = seedX - 2; x <= seedX + 2; ++x) layer.Row(y)[x] = 0x00FFFFFF;
    }
    std::vector<gfx::ARGB> seen(100 * 80);
    for (int y = 0; y < 80; ++y) {
        // What shows over the white background; the fill compares these colours, not the raw ink.
        for (int x = 0; x < 100; ++x) seen[y * 100 + x] = gfx::BlendOver(0xFFFFFFFFu, layer.Row(y)[x]);
    }
    std::vector<bool> region(seen.size());
    // A 4-connected breadth-first search from the seed over pixels whose visible colour equals the
    // seed's.
    std::vector<int> queue{seedY * 100 + seedX};
    region[queue[0]] = true;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const int x = queue[i] % 100, y = queue[i] / 100;
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= 100 || n[1] >= 80) continue;
            const int k = n[1] * 100 + n[0];
            if (!region[k] && seen[k] == seen[queue[0]]) {
                region[k] = true;
                queue.push_back(k);
            }
        }
    }
    ASSERT_GT(queue.size(), 100u);  // the white ways: blank, white ink and translucent white alike
    rig.view.FillColor(seedX, seedY, 0xFF2080F0);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Found pixels take the fill colour; every other pixel becomes its visible colour,
            // opaque.
            ASSERT_EQ(layer.Row(y)[x], region[y * 100 + x] ? 0xFF2080F0u : seen[y * 100 + x]) << x << "," << y;
        }
    }
}

TEST(WritingViewFill, AFillThatFillsNothingLeavesTheLayerTransparent) {
    struct Case {
        int x;
        int y;
        std::uint32_t colour;
    } cases[] = {{-1, 10, 0xFF00FF00}, {10, -1, 0xFF00FF00}, {100, 10, 0xFF00FF00}, {10, 80, 0xFF00FF00},
                 {10, 10, 0xFFFFFFFF}, {10, 10, 0x00FFFFFF}};
    for (const Case& c : cases) {
        ViewTestRig rig(100, 80);
        rig.view.GetCanvasLayer()->GetBitmap().SetPixel(50, 40, 0x80FF0000);
        const auto before = rig.view.GetCanvasLayer()->GetBitmap().Clone();
        const int invalidations = rig.window.InvalidateAllCount();
        rig.view.FillColor(c.x, c.y, c.colour);
        const gfx::Bitmap& after = rig.view.GetCanvasLayer()->GetBitmap();
        // Stride × 80 bytes covers the whole layer, including any row padding.
        EXPECT_EQ(std::memcmp(after.Scan0(), before->Scan0(), static_cast<std::size_t>(after.Stride()) * 80), 0)
            << c.x << "," << c.y;
        EXPECT_EQ(rig.window.InvalidateAllCount(), invalidations);
    }
}

TEST(WritingViewFill, AFillHidesTheBackgroundImageUnderTheNowOpaqueLayer) {
    ViewTestRig rig(100, 80);
    auto image = gfx::Bitmap::Create(100, 80);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 100; ++x) image->Row(y)[x] = 0xFF0000FF;
    }
    ASSERT_TRUE(rig.view.SetBackgroundImage(std::move(image)));
    Ring(rig.view, 50, 40, 10, 12);
    rig.view.FillColor(50, 40, 0xFFFF0000);
    rig.view.Paint(nullptr, 0, 0, 100, 80);
    // The fill made the layer opaque everywhere, so the blue image no longer shows.
    EXPECT_EQ(rig.view.GetBackBuffer()->Row(40)[50], 0xFFFF0000u);
    // Outside the ring the layer now holds the background colour made opaque, which paints as the
    // default background.
    EXPECT_EQ(rig.view.GetBackBuffer()->Row(2)[2], WritingView::kDefaultBackgroundColor);
}

TEST(WritingViewFill, RunningOutOfMemoryLeavesTheLayerAsItWas) {
    ViewTestRig rig(100, 80);
    Ring(rig.view, 50, 40, 10, 12);
    const auto before = rig.view.GetCanvasLayer()->GetBitmap().Clone();
    // A hook returning false makes the fill's allocation fail; the empty hook later lets the fill
    // proceed.
    rig.view.GetFloodFill().SetAllocationHook([] { return false; });
    rig.view.FillColor(50, 40, 0xFFFF0000);
    const gfx::Bitmap& after = rig.view.GetCanvasLayer()->GetBitmap();
    EXPECT_EQ(std::memcmp(after.Scan0(), before->Scan0(), static_cast<std::size_t>(after.Stride()) * 80), 0);
    rig.view.GetFloodFill().SetAllocationHook({});
    rig.view.FillColor(50, 40, 0xFFFF0000);
    EXPECT_EQ(rig.view.GetCanvasLayer()->GetBitmap().Row(40)[50], 0xFFFF0000u);
}

TEST(WritingViewFill, ARecordedFillIsReplayedByARedraw) {
    ViewTestRig rig(100, 80);
    rig.Line(10, 40, 90, 40, 20, 0.9f);
    rig.view.FillColor(50, 10, 0xFF2040FF);
    // FillColor alone is not recorded here; RecordFillColor adds it to the history so that a
    // redraw reproduces the same pixels.
    rig.view.GetRecorder()->RecordFillColor(50, 10, 0xFF2040FF);
    const auto filled = rig.view.GetCanvasLayer()->GetBitmap().Clone();
    rig.view.RedrawFromHistory();
    const gfx::Bitmap& redrawn = rig.view.GetCanvasLayer()->GetBitmap();
    EXPECT_EQ(std::memcmp(redrawn.Scan0(), filled->Scan0(), static_cast<std::size_t>(redrawn.Stride()) * 80), 0);
}

}  // namespace
}  // namespace kelm
