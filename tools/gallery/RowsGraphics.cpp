// Rows of the graphics layer: shapes, outlines, images and transparency.
#include <cmath>
#include <numbers>

#include "platform/gfx/Graphics.h"
#include "tools/gallery/Gallery.h"

namespace kelm::gallery {

namespace {

using namespace gfx;

PointF Polar(float cx, float cy, float r, float degrees) {
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    return {cx + r * std::cos(a), cy + r * std::sin(a)};
}

// A five-pointed star drawn as one self-crossing figure.
GraphicsPath Star(float cx, float cy, float r, FillMode mode) {
    GraphicsPath path(mode);
    PointF points[5];
    for (int i = 0; i < 5; ++i) points[i] = Polar(cx, cy, r, -90.0f + i * 144.0f);
    path.AddPolygon(points, 5);
    return path;
}

// A brush-tip outline: six points joined by quadratic pieces, as cubics.
GraphicsPath Tip(float cx, float cy, float h, float angle) {
    const float q = h * 0.5f, s = h * 0.866f, b = h * 0.4f, t = h * 0.3f;
    PointF p[6] = {{cx - b, cy - t}, {cx + q, cy - s}, {cx + h, cy}, {cx + q, cy + s}, {cx - b, cy + t}, {cx - h, cy}};
    Matrix turn;
    turn.Translate(cx, cy);
    turn.Rotate(angle);
    turn.Translate(-cx, -cy);
    turn.TransformPoints(p, 6);
    auto mid = [&](int i) {
        const PointF& a = p[(i + 5) % 6];
        const PointF& c = p[i];
        return PointF{(a.X + c.X) * 0.5f, (a.Y + c.Y) * 0.5f};
    };
    GraphicsPath path;
    for (int i = 0; i < 6; ++i) {
        const PointF from = mid(i), to = mid((i + 1) % 6), control = p[i];
        path.AddBezier(from, {(from.X + 2 * control.X) / 3, (from.Y + 2 * control.Y) / 3},
                       {(to.X + 2 * control.X) / 3, (to.Y + 2 * control.Y) / 3}, to);
    }
    path.CloseFigure();
    return path;
}

void DrawShapes(RecordingCanvas& canvas) {
    Graphics& g = *canvas.GetGraphics();
    SolidBrush brush(0xFF000000);

    // Alternate and winding fill of the same star.
    brush.SetColor(0xFF2050A0);
    g.FillPath(brush, Star(70, 80, 60, FillMode::Alternate));
    g.FillPath(brush, Star(200, 80, 60, FillMode::Winding));

    // Ellipses: aliased on the left, antialiased on the right.
    brush.SetColor(0xFFC03020);
    {
        GraphicsStateGuard guard(g);
        g.SetSmoothingMode(SmoothingMode::None);
        g.SetPixelOffsetMode(PixelOffsetMode::Default);
        g.FillEllipse(brush, 290.0f, 30.0f, 60.0f, 100.0f);
    }
    g.FillEllipse(brush, 360.0f, 30.0f, 60.0f, 100.0f);

    // Brush-tip outlines at growing sizes and turning angles.
    brush.SetColor(0xFF101010);
    for (int i = 0; i < 6; ++i) {
        g.FillPath(brush, Tip(460.0f + i * 38.0f, 80.0f, 6.0f + i * 3.5f, i * 30.0f));
    }

    // Rotated dabs: each ellipse through its own transform, as the stroke renderer paints.
    brush.SetColor(0xC0206020);
    for (int i = 0; i < 24; ++i) {
        GraphicsStateGuard guard(g);
        Matrix dab;
        dab.Translate(700.0f + i * 9.0f, 80.0f + 30.0f * std::sin(i * 0.35f));
        dab.Rotate(i * 12.0f);
        g.MultiplyTransform(dab, MatrixOrder::Append);
        g.FillEllipse(brush, -14.0f, -4.0f, 28.0f, 8.0f);
    }

    // One-pixel outlines: a Bezier chain, a closed path and lines.
    Pen pen(0xFF000000, 1.0f);
    const PointF curve[7] = {{940, 140}, {960, 10}, {1000, 10}, {1020, 80}, {1040, 150}, {1080, 150}, {1100, 20}};
    g.DrawBeziers(pen, curve, 7);
    pen.SetColor(0xFFB000B0);
    g.DrawPath(pen, Star(1150, 80, 40, FillMode::Alternate));
    pen.SetColor(0xFF808080);
    for (int i = 0; i < 8; ++i) g.DrawLine(pen, 930.0f, 150.0f, 1190.0f, 150.0f - i * 1.5f);
}

std::unique_ptr<Bitmap> TestImage() {
    // 32 x 24: a colour ramp with a transparent-to-opaque band and a diagonal line.
    auto image = Bitmap::Create(32, 24);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 32; ++x) {
            const std::uint8_t alpha = y < 6 ? static_cast<std::uint8_t>(x * 8) : 255;
            ARGB c = MakeARGB(alpha, static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 10), 160);
            if (((x / 4) + (y / 4)) % 2 == 0 && y >= 6) c = MakeARGB(255, 240, 240, 240);
            if (x == y + 4) c = 0xFF000000;
            image->SetPixel(x, y, c);
        }
    }
    return image;
}

void DrawImagesAndTransparency(RecordingCanvas& canvas) {
    Graphics& g = *canvas.GetGraphics();
    auto image = TestImage();

    g.DrawImage(*image, 10, 10);                            // unscaled
    g.DrawImage(*image, Rect{10, 50, 64, 48});              // scaled into a rectangle
    g.DrawImage(*image, 60, 10, -8, -4, 24, 20);            // source rectangle reaching outside: clipped
    {
        GraphicsStateGuard guard(g);                        // zoom 3 through the transform
        g.ScaleTransform(3.0f, 3.0f);
        g.DrawImage(*image, 34, 4);
    }
    {
        GraphicsStateGuard guard(g);                        // turned through the transform
        g.TranslateTransform(300, 80);
        g.RotateTransform(25);
        g.DrawImage(*image, Rect{-40, -30, 80, 60});
    }

    // Semi-transparent discs over the cleared layer, then over each other.
    const ARGB colours[3] = {0x80FF0000, 0x8000C000, 0x800000FF};
    const PointF centres[3] = {{450, 65}, {490, 65}, {470, 100}};
    for (int i = 0; i < 3; ++i) {
        g.FillEllipse(SolidBrush(colours[i]), centres[i].X - 40, centres[i].Y - 40, 80, 80);
    }
    // Alpha steps of one colour.
    for (int i = 0; i < 8; ++i) {
        g.FillRectangle(SolidBrush(MakeARGB(static_cast<std::uint8_t>(32 * i + 31), 20, 20, 20)), 560 + i * 30, 20, 28,
                        60);
    }
    // Source-copy punches a transparent hole into ink.
    g.FillRectangle(SolidBrush(0xFF3060C0), 560, 100, 240, 50);
    {
        GraphicsStateGuard guard(g);
        g.SetCompositingMode(CompositingMode::SourceCopy);
        g.FillEllipse(SolidBrush(0x00FFFFFF), 650, 105, 60, 40);
        g.FillRectangle(SolidBrush(0x60FFD000), 730, 105, 60, 40);
    }
    // A clip keeps a large fill to its rectangle.
    {
        GraphicsStateGuard guard(g);
        g.SetClip(Rect{830, 20, 150, 130});
        g.FillEllipse(SolidBrush(0xFFE08000), 800, 0, 300, 300);
        g.FillEllipse(SolidBrush(0x80000000), 860, 40, 60, 60);
    }
    // The whole row image drawn back at half size: a scaled copy of what is above.
    auto snapshot = canvas.Layer()->GetBitmap().Clone();
    g.DrawImage(*snapshot, RectF{1000, 20, 190, 26}, 0, 0, 1000, 140);
}

const RowRegistrar kShapes({100, "Graphics: star (alternate, winding), ellipses (aliased, antialiased), brush tips, dabs, "
                                 "Beziers and one-pixel outlines",
                            160, DrawShapes});
const RowRegistrar kImages({101, "Graphics: images unscaled, scaled, clipped, zoomed and turned; "
                                 "semi-transparent colours, source-copy, clip",
                            160, DrawImagesAndTransparency});

}  // namespace

}  // namespace kelm::gallery
