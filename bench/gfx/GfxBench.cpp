// Our antialiased fills and zoomed image drawing onto straight-alpha bitmaps,
// each beside Cairo's own drawing of the same thing onto a premultiplied
// surface, in the same run. Compare the pairs as ratios.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/gfx/Graphics.h"

namespace {

using namespace kelm::gfx;

constexpr int kCanvas = 512;
// The fraction of the radius at which a cubic's control points approximate a quarter circle; the
// Cairo circles are built from four such arcs.
constexpr float kKappa = 0.5522847498f;

// Positions spread over the canvas, so that fills do not all land on the same pixels.
std::vector<PointF> Positions(float size) {
    // Positions form a row-major grid with a 3.3-pixel gap between squares, and only squares that
    // end inside the canvas are kept. With size 128 the step is 131.3, so x takes 2.1, 133.4 and
    // 264.7 (396.0 + 128 passes 512), and y likewise, giving 9 positions. The list empties once
    // the size leaves no room, but the sizes benched (8, 32, 128) all give positions.
    std::vector<PointF> out;
    const float step = size + 3.3f;
    for (float y = 1.7f; y + size < kCanvas; y += step)
        for (float x = 2.1f; x + size < kCanvas; x += step) out.push_back({x, y});
    return out;
}

// The six-point tip outline of the Chinese brush at (x, y) with half width h:
// six quadratic pieces written as cubics, 19 points.
std::vector<PointF> TipOutline(float x, float y, float h) {
    // The outline sits in the square of side 2h from (x, y). The curve starts at mid(0), the
    // midpoint of p[5] and p[0]. Piece i runs from mid(i) to mid(i + 1) with p[i] as its quadratic
    // control point. It is raised to a cubic by putting the two control points two thirds of the
    // way from each end toward p[i]. One start point plus three points for each of the six pieces
    // gives 19, and the last piece ends back at mid(0).
    const float cx = x + h, cy = y + h;
    const PointF p[6] = {{cx - 0.4f * h, cy - 0.3f * h}, {cx + 0.5f * h, cy - 0.866f * h}, {cx + h, cy},
                         {cx + 0.5f * h, cy + 0.866f * h}, {cx - 0.4f * h, cy + 0.3f * h}, {cx - h, cy}};
    auto mid = [&](int i) {
        const PointF& a = p[(i + 5) % 6];
        return PointF{(a.X + p[i].X) * 0.5f, (a.Y + p[i].Y) * 0.5f};
    };
    std::vector<PointF> out{mid(0)};
    for (int i = 0; i < 6; ++i) {
        const PointF from = mid(i), to = mid((i + 1) % 6), c = p[i];
        out.push_back({(from.X + 2 * c.X) / 3, (from.Y + 2 * c.Y) / 3});
        out.push_back({(to.X + 2 * c.X) / 3, (to.Y + 2 * c.Y) / 3});
        out.push_back(to);
    }
    return out;
}

// Members are initialised in declaration order, so the bitmap exists before the graphics are made
// from it. The canvas starts as transparent white and is never cleared between fills.
struct OurCanvas {
    std::unique_ptr<Bitmap> bitmap = Bitmap::Create(kCanvas, kCanvas);
    std::unique_ptr<Graphics> graphics = Graphics::FromImage(bitmap.get());
    OurCanvas() {
        graphics->SetSmoothingMode(SmoothingMode::HighQuality);
        graphics->SetPixelOffsetMode(PixelOffsetMode::HighQuality);
        graphics->Clear(0x00FFFFFF);
    }
};

struct CairoCanvas {
    // The surface is created before the context that draws on it, and the destructor releases them
    // in the opposite order.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCanvas, kCanvas);
    cairo_t* cr = cairo_create(surface);
    explicit CairoCanvas(std::uint32_t argb) {
        // The source colour is unpacked from ARGB into channels of 0 to 1. For example, 0x80203040
        // gives red 0x20/255, green 0x30/255, blue 0x40/255 and alpha 128/255 ≈ 0.50.
        cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                              (argb >> 24) / 255.0);
    }
    ~CairoCanvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

void OurCircles(benchmark::State& state, ARGB color) {
    const float size = static_cast<float>(state.range(0));
    OurCanvas canvas;
    SolidBrush brush(color);
    const auto positions = Positions(size);
    std::size_t i = 0;
    for (auto _ : state) {
        // Each iteration fills one shape at the next grid position, cycling, so successive fills
        // spread over the canvas and pile up on earlier ones.
        const PointF& p = positions[i++ % positions.size()];
        canvas.graphics->FillEllipse(brush, p.X, p.Y, size, size);
    }
    // Reading a pixel after the loop keeps the drawing observable, so it cannot be optimised away.
    benchmark::DoNotOptimize(canvas.bitmap->Row(0)[0]);
}

void CairoCircles(benchmark::State& state, ARGB color) {
    const float size = static_cast<float>(state.range(0));
    CairoCanvas canvas(color);
    const auto positions = Positions(size);
    std::size_t i = 0;
    for (auto _ : state) {
        const PointF& p = positions[i++ % positions.size()];
        // The circle inscribed in the size-by-size square at p is drawn as four cubic quarter
        // arcs. They start at the rightmost point and run through the bottom, left and top (y
        // grows downward), each with control points k along the tangents.
        const double r = size * 0.5, cx = p.X + r, cy = p.Y + r, k = r * kKappa;
        cairo_t* cr = canvas.cr;
        cairo_new_path(cr);
        cairo_move_to(cr, cx + r, cy);
        cairo_curve_to(cr, cx + r, cy + k, cx + k, cy + r, cx, cy + r);
        cairo_curve_to(cr, cx - k, cy + r, cx - r, cy + k, cx - r, cy);
        cairo_curve_to(cr, cx - r, cy - k, cx - k, cy - r, cx, cy - r);
        cairo_curve_to(cr, cx + k, cy - r, cx + r, cy - k, cx + r, cy);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    benchmark::DoNotOptimize(cairo_image_surface_get_data(canvas.surface)[0]);
}

void OurTips(benchmark::State& state, ARGB color) {
    const float size = static_cast<float>(state.range(0));
    OurCanvas canvas;
    SolidBrush brush(color);
    // The paths are built once before timing, so only FillPath is measured. AddBeziers reads the
    // 19 points as a start point plus three per curve.
    std::vector<GraphicsPath> paths;
    for (const PointF& p : Positions(size)) {
        const auto outline = TipOutline(p.X, p.Y, size * 0.5f);
        GraphicsPath path;
        path.AddBeziers(outline.data(), static_cast<int>(outline.size()));
        path.CloseFigure();
        paths.push_back(std::move(path));
    }
    std::size_t i = 0;
    for (auto _ : state) canvas.graphics->FillPath(brush, paths[i++ % paths.size()]);
    benchmark::DoNotOptimize(canvas.bitmap->Row(0)[0]);
}

void CairoTips(benchmark::State& state, ARGB color) {
    const float size = static_cast<float>(state.range(0));
    CairoCanvas canvas(color);
    std::vector<std::vector<PointF>> outlines;
    for (const PointF& p : Positions(size)) outlines.push_back(TipOutline(p.X, p.Y, size * 0.5f));
    std::size_t i = 0;
    // Cairo has no stored path to reuse here, so each iteration rebuilds the path from the same
    // outline points; building the path is part of what is timed.
    for (auto _ : state) {
        const auto& o = outlines[i++ % outlines.size()];
        cairo_t* cr = canvas.cr;
        cairo_new_path(cr);
        cairo_move_to(cr, o[0].X, o[0].Y);
        // The loop takes k = 1, 4, ..., 16, one curve_to per triple, six curves in all for the 19
        // points.
        for (std::size_t k = 1; k + 2 < o.size(); k += 3) {
            cairo_curve_to(cr, o[k].X, o[k].Y, o[k + 1].X, o[k + 1].Y, o[k + 2].X, o[k + 2].Y);
        }
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    benchmark::DoNotOptimize(cairo_image_surface_get_data(canvas.surface)[0]);
}

constexpr ARGB kInk = 0xFF000000;
constexpr ARGB kHalfInk = 0x80203040;

// Each of our benchmarks is paired with Cairo's for the same shape, colour and sizes, so each pair
// can be compared as a ratio.
BENCHMARK_CAPTURE(OurCircles, opaque, kInk)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK_CAPTURE(CairoCircles, opaque, kInk)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK_CAPTURE(OurCircles, half_alpha, kHalfInk)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK_CAPTURE(CairoCircles, half_alpha, kHalfInk)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK_CAPTURE(OurTips, opaque, kInk)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK_CAPTURE(CairoTips, opaque, kInk)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK_CAPTURE(OurTips, half_alpha, kHalfInk)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK_CAPTURE(CairoTips, half_alpha, kHalfInk)->Arg(8)->Arg(32)->Arg(128);

// A 1024 x 1024 image with alpha, drawn at zoom 2 onto a 2048 x 2048 target.
constexpr int kImage = 1024;

std::unique_ptr<Bitmap> ZoomSource() {
    auto image = Bitmap::Create(kImage, kImage);
    // Alpha runs from 128 to 255 as (x ^ y) % 128 varies. The colour channels wrap every 256
    // pixels through the byte casts.
    for (int y = 0; y < kImage; ++y)
        for (int x = 0; x < kImage; ++x)
            image->Row(y)[x] = MakeARGB(static_cast<std::uint8_t>(128 + (x ^ y) % 128), static_cast<std::uint8_t>(x),
                                        static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x + y));
    return image;
}

void OurZoom2(benchmark::State& state) {
    auto image = ZoomSource();
    auto target = Bitmap::Create(2 * kImage, 2 * kImage);
    auto graphics = Graphics::FromImage(target.get());
    // The target is cleared to opaque white once. The 2x scale is set once and is never reset, so
    // every DrawImage covers the whole 2048 x 2048 target again.
    graphics->Clear(0xFFFFFFFF);
    graphics->ScaleTransform(2.0f, 2.0f);
    for (auto _ : state) graphics->DrawImage(*image, 0, 0);
    benchmark::DoNotOptimize(target->Row(0)[0]);
}

// Cairo's own form of a picture: premultiplied, made once.
cairo_surface_t* CairoSurfaceOf(const Bitmap& image) {
    // Rows are addressed through Cairo's stride, which may be wider than width * 4. Each channel
    // is premultiplied with truncating integer division; for example red 200 at alpha 128 becomes
    // 25600 / 255 = 100. The caller owns the returned surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.GetWidth(), image.GetHeight());
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.GetHeight(); ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < image.GetWidth(); ++x) {
            const ARGB c = image.Row(y)[x];
            const std::uint32_t a = AlphaOf(c);
            out[x] = (a << 24) | ((RedOf(c) * a / 255) << 16) | ((GreenOf(c) * a / 255) << 8) | (BlueOf(c) * a / 255);
        }
    }
    // This tells Cairo its pixel data was written directly, outside its drawing calls.
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Paints the source through the context's transform once per iteration, then
// releases the context and both surfaces.
void PaintBilinearAndRelease(benchmark::State& state, cairo_t* cr, cairo_surface_t* source,
                             cairo_surface_t* target) {
    // The source is set again each iteration with the bilinear filter, under whatever transform
    // the caller left on the context. This function takes ownership of the context and both
    // surfaces and destroys them once timing ends.
    for (auto _ : state) {
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
    }
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target)[0]);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
}

void CairoZoom2(benchmark::State& state) {
    auto image = ZoomSource();
    cairo_surface_t* source = CairoSurfaceOf(*image);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * kImage, 2 * kImage);
    cairo_t* cr = cairo_create(target);
    // The white fill happens before the scale, so it covers the whole target, as our Clear does.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, 2.0, 2.0);
    PaintBilinearAndRelease(state, cr, source, target);
}

BENCHMARK(OurZoom2)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoZoom2)->Unit(benchmark::kMillisecond);

// An image of 64 rows and a width of the argument, partly transparent, drawn
// scaled into 32 x 32 pixels: the work should follow the 32 x 32, not the width.
std::unique_ptr<Bitmap> WideSource(int width) {
    auto image = Bitmap::Create(width, 64);
    // Every pixel has alpha 0x80; red wraps with x, and green and blue stay constant.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < width; ++x) image->Row(y)[x] = MakeARGB(0x80, static_cast<std::uint8_t>(x), 0x40, 0x20);
    return image;
}

void OurThumbnail(benchmark::State& state) {
    auto image = WideSource(static_cast<int>(state.range(0)));
    auto target = Bitmap::Create(32, 32);
    auto graphics = Graphics::FromImage(target.get());
    for (auto _ : state) graphics->DrawImage(*image, Rect{0, 0, 32, 32});
    benchmark::DoNotOptimize(target->Row(0)[0]);
}

void CairoThumbnail(benchmark::State& state) {
    auto image = WideSource(static_cast<int>(state.range(0)));
    cairo_surface_t* source = CairoSurfaceOf(*image);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_t* cr = cairo_create(target);
    // The scale maps the whole source onto 32 x 32. For example, width 16384 gives a horizontal
    // factor of 1/512, and the height factor is always 0.5.
    cairo_scale(cr, 32.0 / image->GetWidth(), 32.0 / image->GetHeight());
    PaintBilinearAndRelease(state, cr, source, target);
}

// Cairo's images end at 32767 pixels.
BENCHMARK(OurThumbnail)->Arg(1024)->Arg(16384)->Arg(262144)->Unit(benchmark::kMicrosecond);
BENCHMARK(CairoThumbnail)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond);

// A 1920 x 1080 canvas layer (transparent white with ink) drawn into a 1920 x
// 1080 back buffer at zoom 1 or 2, whole or clipped to a 64 x 64 invalid
// rectangle, the way the view paints its canvas layer: the clip bounds in
// canvas pixels, grown by 10, drawn at themselves through the view transform.
// Arguments: zoom, clipped (0 or 1).
constexpr int kViewWidth = 1920, kViewHeight = 1080;

std::unique_ptr<Bitmap> InkLayer() {
    auto layer = Bitmap::Create(kViewWidth, kViewHeight);
    auto graphics = Graphics::FromImage(layer.get());
    graphics->Clear(0x00FFFFFF);
    graphics->SetSmoothingMode(SmoothingMode::HighQuality);
    // The 400 curves, 2 to 8 pixels wide, are spread by stepping 397 and 211 pixels modulo the
    // layer's size. Every third curve (i % 3 == 0) gets the translucent reddish ink and the rest
    // are opaque near-black. Curves reaching past the right or bottom edge are clipped there.
    for (int i = 0; i < 400; ++i) {
        const float x = static_cast<float>((i * 397) % kViewWidth), y = static_cast<float>((i * 211) % kViewHeight);
        Pen pen(i % 3 ? 0xFF101010u : 0xC0803020u, 2.0f + static_cast<float>(i % 7));
        const PointF curve[4] = {{x, y}, {x + 60, y - 40}, {x + 90, y + 70}, {x + 150, y + 20}};
        graphics->DrawBeziers(pen, curve, 4);
    }
    return layer;
}

Rect InvalidRect(bool clipped) { return clipped ? Rect{900, 500, 64, 64} : Rect{0, 0, kViewWidth, kViewHeight}; }

void OurLayerPaint(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0));
    const bool clipped = state.range(1) != 0;
    auto layer = InkLayer();
    auto target = Bitmap::Create(kViewWidth, kViewHeight);
    auto graphics = Graphics::FromImage(target.get());
    graphics->Clear(0xFFE0E0E0);
    for (auto _ : state) {
        // The guard restores the clip and transform at the end of each iteration, so the zoom does
        // not compound across iterations.
        GraphicsStateGuard guard(*graphics);
        graphics->SetClip(InvalidRect(clipped));
        graphics->ScaleTransform(zoom, zoom);
        Rect r;
        // With the transform set, the clip bounds come back in layer pixels. At zoom 2, clipped,
        // the 900, 500, 64 x 64 rectangle becomes 450, 250, 32 x 32. Growing it by 10 gives 440,
        // 240, 52 x 52, which is drawn through the transform at 880, 480, 104 x 104 and clipped
        // back to the 64 x 64 rectangle.
        graphics->GetClipBounds(&r);
        r = Rect{r.X - 10, r.Y - 10, r.Width + 20, r.Height + 20};
        graphics->DrawImage(*layer, RectF{float(r.X), float(r.Y), float(r.Width), float(r.Height)}, float(r.X),
                            float(r.Y), float(r.Width), float(r.Height));
    }
    benchmark::DoNotOptimize(target->Row(0)[0]);
}

void CairoLayerPaint(benchmark::State& state) {
    const double zoom = static_cast<double>(state.range(0));
    const bool clipped = state.range(1) != 0;
    auto layer = InkLayer();
    cairo_surface_t* source = CairoSurfaceOf(*layer);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kViewWidth, kViewHeight);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo_paint(cr);
    const Rect invalid = InvalidRect(clipped);
    for (auto _ : state) {
        // The clip is set before the scale, so it stays in back-buffer pixels. Save and restore
        // undo both the clip and the scale each iteration. Cairo is given the whole source, and
        // only the clipped area is touched.
        cairo_save(cr);
        cairo_rectangle(cr, invalid.X, invalid.Y, invalid.Width, invalid.Height);
        cairo_clip(cr);
        cairo_scale(cr, zoom, zoom);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target)[0]);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
}

BENCHMARK(OurLayerPaint)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(CairoLayerPaint)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
