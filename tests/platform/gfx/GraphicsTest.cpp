/*
 * Checks Graphics drawing into a Bitmap: clearing, filled shapes under anti-aliasing and pixel
 * offset modes, compositing modes, refusal of bad input, clipping, lines and curves, saved states,
 * and drawing images. The GraphicsTest fixture owns one bitmap and the Graphics that draws on it.
 * Make replaces both with a freshly cleared pair, so a test calls it to start over in the default
 * state. At, Coverage, AlphaRow and Untouched read the result. GraphicsImageTest adds a 4 by 3
 * source image whose pixels differ by position, so a misplaced pixel shows.
 */
#include "platform/gfx/Graphics.h"

#include "platform/gfx/Compositor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>

namespace kelm::gfx {
namespace {

constexpr ARGB kClear = 0x00FFFFFF;

class GraphicsTest : public ::testing::Test {
protected:
    // Replaces the bitmap and its Graphics, so every mode, transform and clip returns to its
    // default; callers set any mode they need again afterwards.
    void Make(int width, int height) {
        bitmap = Bitmap::Create(width, height);
        graphics = Graphics::FromImage(bitmap.get());
        graphics->Clear(kClear);
    }
    void SetUp() override { Make(64, 64); }

    // Reads the pixel directly; x and y must lie inside the bitmap.
    ARGB At(int x, int y) const { return bitmap->Row(y)[x]; }

    // Sum of alpha over the bitmap in units of whole pixels.
    double Coverage() const {
        double sum = 0;
        for (int y = 0; y < bitmap->GetHeight(); ++y)
            for (int x = 0; x < bitmap->GetWidth(); ++x) sum += AlphaOf(At(x, y)) / 255.0;
        return sum;
    }

    // One row of alpha values as hex digits' pairs, for pixel-exact checks.
    std::string AlphaRow(int y, int x0, int x1) const {
        std::string s;
        char buf[4];
        for (int x = x0; x < x1; ++x) {
            // Two hex digits and the terminator fit in buf.
            std::snprintf(buf, sizeof buf, "%02X", AlphaOf(At(x, y)));
            if (!s.empty()) s += ' ';
            s += buf;
        }
        return s;
    }

    // True only if every pixel still equals kClear exactly.
    bool Untouched() const {
        for (int y = 0; y < bitmap->GetHeight(); ++y)
            for (int x = 0; x < bitmap->GetWidth(); ++x)
                if (At(x, y) != kClear) return false;
        return true;
    }

    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<Graphics> graphics;
};

TEST_F(GraphicsTest, ClearWritesWithoutBlendingInsideTheClip) {
    // Clear replaces pixels rather than blending, so the half-red clear is wholly gone after the
    // second Clear.
    graphics->Clear(0x80FF0000);
    graphics->Clear(kClear);
    EXPECT_EQ(At(0, 0), kClear);
    graphics->SetClip(Rect{10, 10, 5, 5});
    // Only the clip, columns and rows 10 to 14, takes the translucent colour, stored as given.
    graphics->Clear(0x40000000);
    EXPECT_EQ(At(10, 10), 0x40000000u);
    EXPECT_EQ(At(14, 14), 0x40000000u);
    EXPECT_EQ(At(15, 14), kClear);
    EXPECT_EQ(At(9, 10), kClear);
}

TEST_F(GraphicsTest, FilledCircleCoversItsArea) {
    graphics->SetSmoothingMode(SmoothingMode::HighQuality);
    // With this offset pixel x covers [x, x + 1], so the circle centres on (32.3, 30.6); radius 20
    // gives about 1256.6 pixels, ±12.6.
    graphics->SetPixelOffsetMode(PixelOffsetMode::HighQuality);
    SolidBrush brush(0xFF000000);
    ASSERT_EQ(graphics->FillEllipse(brush, 12.3f, 10.6f, 40.0f, 40.0f), Status::Ok);
    const double area = std::numbers::pi * 20.0 * 20.0;
    EXPECT_NEAR(Coverage(), area, area * 0.01);
    EXPECT_EQ(At(32, 30), 0xFF000000u);  // the inside is solid ink
    EXPECT_EQ(At(2, 2), kClear);
}

TEST_F(GraphicsTest, RotatedEllipseKeepsItsArea) {
    graphics->SetSmoothingMode(SmoothingMode::AntiAlias);
    // The rectangle (−20, −8, 40, 16) is centred on the origin, so the ellipse centres on (32, 32)
    // at any rotation; its area pi·20·8 ≈ 502.7 must survive the turn.
    graphics->TranslateTransform(32, 32);
    graphics->RotateTransform(37);
    SolidBrush brush(0xFF000000);
    graphics->FillEllipse(brush, -20.0f, -8.0f, 40.0f, 16.0f);
    const double area = std::numbers::pi * 20.0 * 8.0;
    EXPECT_NEAR(Coverage(), area, area * 0.01);
}

TEST_F(GraphicsTest, AliasedFillsHaveNoPartialPixels) {
    SolidBrush brush(0xFF000000);
    // Default smoothing is aliased: every pixel ends either empty or solid.
    graphics->FillEllipse(brush, 5.3f, 5.7f, 30.0f, 21.0f);
    int partial = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) partial += AlphaOf(At(x, y)) != 0 && AlphaOf(At(x, y)) != 255;
    EXPECT_EQ(partial, 0);

    Make(64, 64);
    graphics->SetSmoothingMode(SmoothingMode::AntiAlias);
    graphics->FillEllipse(brush, 5.3f, 5.7f, 30.0f, 21.0f);
    partial = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) partial += AlphaOf(At(x, y)) != 0 && AlphaOf(At(x, y)) != 255;
    EXPECT_GT(partial, 20);
}

TEST_F(GraphicsTest, PixelOffsetModesShiftByHalfAPixel) {
    SolidBrush brush(0xFF000000);
    graphics->SetSmoothingMode(SmoothingMode::AntiAlias);
    graphics->SetPixelOffsetMode(PixelOffsetMode::HighQuality);  // pixel x covers [x, x + 1]
    graphics->FillRectangle(brush, 1.0f, 1.0f, 2.0f, 2.0f);
    // The square spans [1, 3], so it covers pixels 1 and 2 whole.
    EXPECT_EQ(AlphaRow(1, 0, 5), "00 FF FF 00 00");

    Make(8, 8);
    graphics->SetSmoothingMode(SmoothingMode::AntiAlias);  // default offset: pixel x covers [x - 0.5, x + 0.5]
    graphics->FillRectangle(brush, 1.0f, 1.0f, 2.0f, 2.0f);
    // Row 2 is used because row 1 is half covered vertically too. Across row 2, pixels 1 and 3
    // cover [0.5, 1.5] and [2.5, 3.5], each half inside the square, hence 0x80.
    EXPECT_EQ(AlphaRow(2, 0, 5), "00 80 FF 80 00");

    Make(8, 8);  // aliased with the default offset: the same whole pixels as the rectangle
    graphics->FillRectangle(brush, 1, 1, 2, 2);
    EXPECT_EQ(AlphaRow(1, 0, 5), "00 FF FF 00 00");
    EXPECT_EQ(AlphaRow(3, 0, 5), "00 00 00 00 00");
}

TEST_F(GraphicsTest, SourceOverOverClearedLayerKeepsTheInkColour) {
    SolidBrush brush(0x80FF0000);
    graphics->FillRectangle(brush, 0, 0, 4, 4);
    EXPECT_EQ(At(1, 1), 0x80FF0000u);  // not mixed with the cleared white
    graphics->FillRectangle(brush, 0, 0, 2, 2);
    // Over a pixel already holding the ink, the result is the ink blended over itself; (3, 3) lies
    // only in the first fill.
    EXPECT_EQ(At(1, 1), BlendOver(0x80FF0000, 0x80FF0000));
    EXPECT_EQ(At(3, 3), 0x80FF0000u);
}

TEST_F(GraphicsTest, SourceCopyWritesTheColourAsItIs) {
    graphics->FillRectangle(SolidBrush(0xFF000000), 0, 0, 8, 8);
    graphics->SetCompositingMode(CompositingMode::SourceCopy);
    // SourceCopy stores the brush colour unchanged, even with alpha 0 or 0x40.
    graphics->FillRectangle(SolidBrush(kClear), 2, 2, 2, 2);
    EXPECT_EQ(At(2, 2), kClear);
    EXPECT_EQ(At(1, 2), 0xFF000000u);
    graphics->FillRectangle(SolidBrush(0x40123456), 4, 4, 1, 1);
    EXPECT_EQ(At(4, 4), 0x40123456u);
}

TEST_F(GraphicsTest, BadShapesDrawNothingAndLeaveTheGraphicsUsable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    SolidBrush brush(0xFF000000);
    EXPECT_EQ(graphics->FillEllipse(brush, nan, 0, 10, 10), Status::InvalidParameter);
    EXPECT_EQ(graphics->GetLastStatus(), Status::InvalidParameter);
    EXPECT_EQ(graphics->FillEllipse(brush, 0, 0, inf, 10), Status::InvalidParameter);
    EXPECT_EQ(graphics->FillEllipse(brush, 5, 5, 10, 0), Status::Ok);  // zero height: nothing to fill
    // A negative width is accepted and draws nothing.
    EXPECT_EQ(graphics->FillRectangle(brush, 5.0f, 5.0f, -3.0f, 4.0f), Status::Ok);
    const PointF huge[3] = {{0, 0}, {3e9f, 0}, {0, 3e9f}};
    // Its status is not checked; the Untouched check below still requires that it leave every
    // pixel cleared.
    graphics->FillPolygon(brush, huge, 3);
    const PointF line[3] = {{0, 0}, {10, 10}, {20, 20}};  // no area
    EXPECT_EQ(graphics->FillPolygon(brush, line, 3), Status::Ok);
    GraphicsPath path;
    path.AddLine(0, 0, nan, 4);
    path.AddLine(nan, 4, 10, 10);
    // A NaN anywhere in a path refuses both filling and stroking it.
    EXPECT_EQ(graphics->FillPath(brush, path), Status::InvalidParameter);
    EXPECT_EQ(graphics->DrawPath(Pen(0xFF000000), path), Status::InvalidParameter);
    Matrix bad(nan, 0, 0, 1, 0, 0);
    // A transform holding NaN is refused; Untouched then shows that none of the calls above drew
    // anything.
    EXPECT_EQ(graphics->SetTransform(bad), Status::InvalidParameter);
    EXPECT_TRUE(Untouched());

    // A refused call does not stick: the next good call draws and sets the last status back to Ok.
    EXPECT_EQ(graphics->FillEllipse(brush, 10, 10, 20, 20), Status::Ok);
    EXPECT_EQ(graphics->GetLastStatus(), Status::Ok);
    EXPECT_EQ(At(20, 20), 0xFF000000u);
}

TEST_F(GraphicsTest, ShapesReachingOutsideAreClipped) {
    SolidBrush brush(0xFF0000FF);
    // A circle of radius 50 centred on (0, 0): the corner pixel is inside, and (63, 63), about 89
    // away, is not.
    graphics->FillEllipse(brush, -50, -50, 100, 100);  // reaches past the top-left corner
    EXPECT_EQ(At(0, 0), 0xFF0000FFu);
    EXPECT_EQ(At(63, 63), kClear);
    // Set with no transform, so this clip is device columns and rows 40 to 49.
    graphics->SetClip(Rect{40, 40, 10, 10});
    graphics->FillRectangle(brush, 0, 0, 64, 64);
    EXPECT_EQ(At(45, 45), 0xFF0000FFu);
    EXPECT_EQ(At(50, 45), kClear);
    EXPECT_EQ(At(39, 45), kClear);
    graphics->ResetClip();
    // After ResetClip, a rectangle reaching past the bottom-right corner fills up to the edge.
    graphics->FillRectangle(brush, 60, 60, 100, 100);
    EXPECT_EQ(At(63, 63), 0xFF0000FFu);
}

TEST_F(GraphicsTest, OnePixelLinesAndBeziers) {
    Pen pen(0xFF000000, 1.0f);
    ASSERT_EQ(graphics->DrawLine(pen, 2, 10, 12, 10), Status::Ok);
    // Default offset, aliased: exactly one row of pixels.
    EXPECT_EQ(AlphaRow(9, 2, 12), "00 00 00 00 00 00 00 00 00 00");
    // AlphaRow's end is exclusive, so x 2 to 11 are checked.
    EXPECT_EQ(AlphaRow(10, 2, 12), "FF FF FF FF FF FF FF FF FF FF");
    EXPECT_EQ(AlphaRow(11, 2, 12), "00 00 00 00 00 00 00 00 00 00");

    // A width below one still draws one pixel, also through a scale.
    Make(64, 64);
    graphics->ScaleTransform(4, 4);
    graphics->DrawLine(Pen(0xFF000000, 0.5f), 1, 5, 10, 5);
    // World y 5 is device row 20 under the scale of 4; the rows on either side must stay empty.
    EXPECT_EQ(AlphaOf(At(20, 20)), 255);
    EXPECT_EQ(AlphaOf(At(20, 19)), 0);
    EXPECT_EQ(AlphaOf(At(20, 21)), 0);

    Make(64, 64);
    graphics->SetSmoothingMode(SmoothingMode::AntiAlias);
    const PointF curve[4] = {{5, 50}, {20, 0}, {40, 0}, {55, 50}};
    ASSERT_EQ(graphics->DrawBeziers(pen, curve, 4), Status::Ok);
    // At t = 0.5 the curve passes ((5 + 60 + 120 + 55) / 8, (50 + 0 + 0 + 50) / 8) = (30, 12.5),
    // so rows 12 to 14 at x 30 share its ink.
    EXPECT_GT(AlphaOf(At(30, 13)) + AlphaOf(At(30, 12)) + AlphaOf(At(30, 14)), 200);
    EXPECT_EQ(At(30, 40), kClear);  // an outline, not a fill
    // Three points is not 1 + 3n, so the call is refused.
    EXPECT_EQ(graphics->DrawBeziers(pen, curve, 3), Status::InvalidParameter);
}

TEST_F(GraphicsTest, TransformSaveAndRestore) {
    graphics->TranslateTransform(10, 0);
    const GraphicsState outer = graphics->Save();
    graphics->ScaleTransform(2, 2);
    graphics->SetClip(Rect{0, 0, 5, 5});
    graphics->SetSmoothingMode(SmoothingMode::AntiAlias);
    const GraphicsState inner = graphics->Save();
    graphics->TranslateTransform(1, 1);
    Matrix m;
    graphics->GetTransform(&m);
    // Translate (10, 0), scale 2, then translate (1, 1) in the scaled space, which adds (2, 2) to
    // the offset.
    EXPECT_EQ(m, Matrix(2, 0, 0, 2, 12, 2));

    EXPECT_EQ(graphics->Restore(outer), Status::Ok);
    graphics->GetTransform(&m);
    EXPECT_EQ(m, Matrix(1, 0, 0, 1, 10, 0));
    EXPECT_EQ(graphics->GetSmoothingMode(), SmoothingMode::Default);
    Rect clip;
    graphics->GetClipBounds(&clip);
    // The restored clip is the whole 64 by 64 bitmap again, read in world units under the
    // translation by 10, hence x −10.
    EXPECT_EQ(clip, (Rect{-10, 0, 64, 64}));
    // A restore drops every later save.
    EXPECT_EQ(graphics->Restore(inner), Status::InvalidParameter);
    {
        // Saves on construction and restores at the end of the block, which drops the appended
        // translation.
        GraphicsStateGuard guard(*graphics);
        // Append applies the translation after the existing transform, so the offset becomes (10,
        // 7) directly.
        graphics->MultiplyTransform(Matrix(1, 0, 0, 1, 0, 7), MatrixOrder::Append);
        graphics->GetTransform(&m);
        EXPECT_EQ(m, Matrix(1, 0, 0, 1, 10, 7));
    }
    graphics->GetTransform(&m);
    EXPECT_EQ(m, Matrix(1, 0, 0, 1, 10, 0));
}

TEST_F(GraphicsTest, ClipIsKeptInDevicePixelsAndMappedBack) {
    Make(400, 300);
    graphics->SetClip(Rect{40, 30, 100, 60});  // set before the transform: device pixels
    graphics->ScaleTransform(2, 2);
    graphics->TranslateTransform(-5, 3);
    Rect r;
    ASSERT_EQ(graphics->GetClipBounds(&r), Status::Ok);
    // Device = 2 · (world + (−5, 3)), so world = device / 2 + (5, −3): x 40 → 25, y 30 → 12, and
    // 100 by 60 → 50 by 30.
    EXPECT_EQ(r, (Rect{25, 12, 50, 30}));
    RectF f;
    graphics->GetClipBounds(&f);
    EXPECT_FLOAT_EQ(f.X, 25.0f);
    EXPECT_FLOAT_EQ(f.Width, 50.0f);

    // A clip set under the transform is in world units.
    graphics->SetClip(Rect{30, 20, 10, 10});
    graphics->FillRectangle(SolidBrush(0xFF000000), 0, 0, 400, 300);
    EXPECT_EQ(At(50, 46), 0xFF000000u);  // world (30, 20) -> device (50, 46)
    EXPECT_EQ(At(69, 65), 0xFF000000u);
    EXPECT_EQ(At(70, 65), kClear);
    EXPECT_EQ(At(49, 46), kClear);
}

class GraphicsImageTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        image = Bitmap::Create(4, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) image->SetPixel(x, y, MakeARGB(x == 0 ? 0x80 : 0xFF, 10 + x, 20 + y, 30));
    }
    std::unique_ptr<Bitmap> image;
};

TEST_F(GraphicsImageTest, UnscaledImagesLandOnWholePixelsExactly) {
    graphics->SetSmoothingMode(SmoothingMode::HighQuality);
    graphics->SetPixelOffsetMode(PixelOffsetMode::HighQuality);
    ASSERT_EQ(graphics->DrawImage(*image, 5, 7), Status::Ok);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(5 + x, 7 + y), image->Row(y)[x]) << x << "," << y;
    EXPECT_EQ(At(4, 7), kClear);
    EXPECT_EQ(At(9, 7), kClear);

    // The same through a whole-pixel translation with the default pixel offset.
    Make(64, 64);
    graphics->TranslateTransform(3, 2);
    // Translation (3, 2) plus position (2, 5) puts the image at (5, 7), as before.
    graphics->DrawImage(*image, 2, 5);
    EXPECT_EQ(At(5, 7), image->Row(0)[0]);
    EXPECT_EQ(At(8, 9), image->Row(2)[3]);
}

TEST_F(GraphicsImageTest, SourceRectanglesReachingOutsideAreClipped) {
    // Two columns and one row before the image: those are cut and the rest moves with them.
    ASSERT_EQ(graphics->DrawImage(*image, 10, 10, -2, -1, 5, 3), Status::Ok);
    EXPECT_EQ(At(10, 10), kClear);
    EXPECT_EQ(At(11, 11), kClear);
    // Source (0, 0) sits 2 columns and 1 row into the destination, at (12, 11).
    EXPECT_EQ(At(12, 11), image->Row(0)[0]);
    EXPECT_EQ(At(14, 12), image->Row(1)[2]);
    EXPECT_EQ(At(15, 11), kClear);  // only three source columns were inside
    // Source row 2 lies outside the source rectangle's rows −1 to 1.
    EXPECT_EQ(At(12, 13), kClear);

    EXPECT_EQ(graphics->DrawImage(*image, 0, 0, 10, 10, 5, 5), Status::Ok);  // wholly outside
    EXPECT_EQ(graphics->DrawImage(*image, 0, 0, 0, 0, 0, 3), Status::Ok);    // empty
    // A NaN source size is refused; (0, 0) stays clear after all three calls.
    EXPECT_EQ(graphics->DrawImage(*image, RectF{0, 0, 4, 4}, 0, 0, std::nanf(""), 3), Status::InvalidParameter);
    EXPECT_EQ(At(0, 0), kClear);
}

TEST_F(GraphicsImageTest, ScaledImagesAreBilinearAndKeepFlatColours) {
    auto flat = Bitmap::Create(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) flat->SetPixel(x, y, 0xFF336699);
    graphics->ScaleTransform(2, 2);
    // Drawn at world (4, 4) at its own 8 by 8 size under scale 2: device pixels 8 to 23 each way.
    ASSERT_EQ(graphics->DrawImage(*flat, 4, 4), Status::Ok);
    // Bilinear sampling of a flat colour must give exactly that colour, with no fade at the edges.
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x) ASSERT_EQ(At(x, y), 0xFF336699u) << x << "," << y;
    EXPECT_EQ(At(7, 8), kClear);
    EXPECT_EQ(At(24, 8), kClear);

    // A black-white edge scaled by 4 ramps smoothly in between.
    Make(64, 64);
    auto edge = Bitmap::Create(2, 1);
    edge->SetPixel(0, 0, 0xFF000000);
    edge->SetPixel(1, 0, 0xFFFFFFFF);
    // Two source pixels are stretched over 8: the ends stay pure, and red must not fall anywhere
    // in between.
    graphics->DrawImage(*edge, Rect{0, 0, 8, 1});
    EXPECT_EQ(At(0, 0), 0xFF000000u);
    EXPECT_EQ(At(7, 0), 0xFFFFFFFFu);
    int previous = -1;
    for (int x = 0; x < 8; ++x) {
        const int red = RedOf(At(x, 0));
        EXPECT_GE(red, previous);
        previous = red;
    }
    EXPECT_GT(RedOf(At(4, 0)), 0x40);
    EXPECT_LT(RedOf(At(4, 0)), 0xC0);
}

TEST_F(GraphicsImageTest, ImageAlphaBlendsOverTheTarget) {
    graphics->FillRectangle(SolidBrush(0xFF0000FF), 0, 0, 64, 64);
    auto half = Bitmap::Create(1, 1);
    half->SetPixel(0, 0, 0x80FF0000);
    graphics->DrawImage(*half, 3, 3);
    // Half-transparent red over opaque blue gives red 0xFF · 128/255 ≈ 0x80 and blue 0xFF ·
    // 127/255 = 0x7F, while alpha stays 0xFF.
    EXPECT_EQ(At(3, 3), 0xFF80007Fu);
    // Drawn scaled, the same colour results inside.
    graphics->DrawImage(*half, Rect{10, 10, 4, 4});
    EXPECT_EQ(At(11, 11), 0xFF80007Fu);
}

TEST_F(GraphicsImageTest, ZoomedImageUnderAClipMatchesTheUnclippedDrawing) {
    auto big = Bitmap::Create(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) big->SetPixel(x, y, MakeARGB(std::uint8_t(100 + x * 3), std::uint8_t(x * 6), std::uint8_t(y * 6), 90));
    // Each call starts a fresh bitmap. The clip is set before the transform, so it is device x 37
    // to 45 and y 20 to 30.
    auto draw = [&](bool clipped) {
        Make(64, 64);
        if (clipped) graphics->SetClip(Rect{37, 20, 9, 11});
        graphics->TranslateTransform(-3.25f, 1.5f);
        graphics->ScaleTransform(1.7f, 1.7f);
        graphics->RotateTransform(10.0f);
        EXPECT_EQ(graphics->DrawImage(*big, 2, 1), Status::Ok);
        return bitmap->Clone();
    };
    auto full = draw(false);
    auto part = draw(true);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 37 && x < 46 && y >= 20 && y < 31;
            // Inside the clip each pixel must match the unclipped drawing exactly; outside it
            // nothing is drawn.
            ASSERT_EQ(part->Row(y)[x], inside ? full->Row(y)[x] : kClear) << x << "," << y;
        }
    }
}

TEST_F(GraphicsImageTest, DrawingABitmapOntoItselfReadsTheOldPixels) {
    for (int x = 0; x < 8; ++x) bitmap->SetPixel(x, 0, 0xFF000000 | x);
    // Copies columns 0 to 5 onto columns 2 to 7 of the same row. The ranges overlap, so reading
    // pixels already written would repeat values.
    graphics->DrawImage(*bitmap, 2, 0, 0, 0, 6, 1);
    // Each column x must end with the old value of column x − 2.
    for (int x = 2; x < 8; ++x) EXPECT_EQ(At(x, 0), 0xFF000000u | (x - 2)) << x;
}

}  // namespace
}  // namespace kelm::gfx
