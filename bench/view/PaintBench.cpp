// The view's paint of a 1920 x 1080 window: control colour, background
// colour, a background image, the canvas layer with ink, composed into the
// back buffer and copied to the window, at zoom 1 and 2, whole or for one
// 64 x 64 invalid rectangle; beside Cairo composing the same layers at the
// same scale the same way (clip, clear, scaled bilinear images, copy out).
// Goals: the whole paint at zoom 2 within 4 ms and at most 1.5 times Cairo's;
// the 64 x 64 paint within 0.1 ms. Arguments: zoom, clipped (0 or 1).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <memory>

#include "platform/gfx/Compositor.h"
#include "platform/gfx/Graphics.h"
#include "view/WritingView.h"
#include "view/testing/ViewTestRig.h"

namespace kelm {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr gfx::ARGB kControl = 0xFFD3D3D3;
constexpr gfx::ARGB kBackground = 0xFFFFFFF0;

std::unique_ptr<gfx::Bitmap> Photo() {
    auto image = gfx::Bitmap::Create(1600, 900);
    for (int y = 0; y < image->GetHeight(); ++y) {
        for (int x = 0; x < image->GetWidth(); ++x) {
            image->Row(y)[x] = gfx::MakeARGB(255, static_cast<std::uint8_t>(x / 7), static_cast<std::uint8_t>(y / 4),
                                             static_cast<std::uint8_t>((x ^ y) & 0xFF));
        }
    }
    return image;
}

void Ink(gfx::Graphics& graphics) {
    for (int i = 0; i < 400; ++i) {
        const float x = static_cast<float>((i * 397) % kWidth), y = static_cast<float>((i * 211) % kHeight);
        gfx::Pen pen(i % 3 ? 0xFF101010u : 0xC0803020u, 2.0f + static_cast<float>(i % 7));
        const gfx::PointF curve[4] = {{x, y}, {x + 60, y - 40}, {x + 90, y + 70}, {x + 150, y + 20}};
        graphics.DrawBeziers(pen, curve, 4);
    }
}

gfx::Rect Invalid(bool clipped) { return clipped ? gfx::Rect{900, 500, 64, 64} : gfx::Rect{0, 0, kWidth, kHeight}; }

void BM_ViewPaint(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0));
    const bool clipped = state.range(1) != 0;
    ViewTestRig rig(kWidth, kHeight);
    rig.window.SetKeeping(false);
    WritingView& view = rig.view;
    view.SetControlColor(kControl);
    view.SetBackgroundColor(kBackground);
    view.SetBackgroundImage(Photo());
    Ink(*view.GetGraphics());
    view.SetZoom(zoom);
    auto target = gfx::Bitmap::Create(kWidth, kHeight);
    auto graphics = gfx::Graphics::FromImage(target.get());
    const gfx::Rect r = Invalid(clipped);
    if (clipped) graphics->SetClip(r);  // the window's own clip, as a paint event sets it
    for (auto _ : state) {
        view.Paint(graphics.get(), r.X, r.Y, r.X + r.Width, r.Y + r.Height);
    }
    benchmark::DoNotOptimize(target->Row(540)[960]);
}

cairo_surface_t* CairoSurfaceOf(const gfx::Bitmap& image) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.GetWidth(), image.GetHeight());
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.GetHeight(); ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < image.GetWidth(); ++x) out[x] = gfx::Premultiply(image.Row(y)[x]);
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

void SetSource(cairo_t* cr, gfx::ARGB c) {
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          (c >> 24) / 255.0);
}

void BM_CairoPaint(benchmark::State& state) {
    const double zoom = static_cast<double>(state.range(0));
    const bool clipped = state.range(1) != 0;
    auto layer = gfx::Bitmap::Create(kWidth, kHeight);
    {
        auto g = gfx::Graphics::FromImage(layer.get());
        g->Clear(0x00FFFFFF);
        g->SetSmoothingMode(gfx::SmoothingMode::HighQuality);
        Ink(*g);
    }
    auto photo = Photo();
    cairo_surface_t* layerSurface = CairoSurfaceOf(*layer);
    cairo_surface_t* photoSurface = CairoSurfaceOf(*photo);
    cairo_surface_t* back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(back);
    cairo_t* out = cairo_create(target);
    const gfx::Rect r = Invalid(clipped);
    // The view's transform: scaled about the view's centre.
    const double cx = kWidth * 0.5, cy = kHeight * 0.5;
    const double imageX = (kWidth - photo->GetWidth()) / 2, imageY = (kHeight - photo->GetHeight()) / 2;
    for (auto _ : state) {
        cairo_save(cr);
        cairo_rectangle(cr, r.X, r.Y, r.Width, r.Height);
        cairo_clip(cr);
        SetSource(cr, kControl);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_translate(cr, cx - zoom * cx, cy - zoom * cy);
        cairo_scale(cr, zoom, zoom);
        SetSource(cr, kBackground);
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_fill(cr);
        cairo_set_source_surface(cr, photoSurface, imageX, imageY);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
        cairo_set_source_surface(cr, layerSurface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_save(out);
        cairo_rectangle(out, r.X, r.Y, r.Width, r.Height);
        cairo_clip(out);
        cairo_set_source_surface(out, back, 0, 0);
        cairo_paint(out);
        cairo_restore(out);
    }
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target)[0]);
    cairo_destroy(out);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_surface_destroy(back);
    cairo_surface_destroy(photoSurface);
    cairo_surface_destroy(layerSurface);
}

BENCHMARK(BM_ViewPaint)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CairoPaint)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelm
