// The view's paint of a 1920 x 1080 or 3840 x 2160 window: control colour,
// background colour, a background image, the canvas layer with ink, composed
// into the back buffer and copied to the window, at zoom 1 and 2, whole or for
// one 64 x 64 invalid rectangle; beside Cairo composing the same layers at the
// same scale the same way (clip, clear, scaled bilinear images, copy out).
// Goals: the whole 4K paint at zoom 1 within 16.7 ms (one frame at 60 Hz) and
// at most Cairo's; the whole 1920 x 1080 paint at zoom 2 within 4 ms; the
// 64 x 64 paint within 0.1 ms. Arguments: zoom, clipped (0 or 1), view width
// (the height follows at 16:9; the image and the ink grow with it).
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

constexpr gfx::ARGB kControl = 0xFFD3D3D3;
constexpr gfx::ARGB kBackground = 0xFFFFFFF0;

struct ViewSize {
    int width;
    int height;
    int scale;  // 1 for 1920 x 1080
};

ViewSize SizeOf(const benchmark::State& state) {
    const int width = static_cast<int>(state.range(2));
    return {width, width * 9 / 16, width / 1920};
}

std::unique_ptr<gfx::Bitmap> Photo(const ViewSize& size) {
    auto image = gfx::Bitmap::Create(1600 * size.scale, 900 * size.scale);
    for (int y = 0; y < image->GetHeight(); ++y) {
        for (int x = 0; x < image->GetWidth(); ++x) {
            image->Row(y)[x] = gfx::MakeARGB(255, static_cast<std::uint8_t>(x / 7), static_cast<std::uint8_t>(y / 4),
                                             static_cast<std::uint8_t>((x ^ y) & 0xFF));
        }
    }
    return image;
}

void Ink(gfx::Graphics& graphics, const ViewSize& size) {
    for (int i = 0; i < 400 * size.scale * size.scale; ++i) {
        const float x = static_cast<float>((i * 397) % size.width), y = static_cast<float>((i * 211) % size.height);
        gfx::Pen pen(i % 3 ? 0xFF101010u : 0xC0803020u, 2.0f + static_cast<float>(i % 7));
        const gfx::PointF curve[4] = {{x, y}, {x + 60, y - 40}, {x + 90, y + 70}, {x + 150, y + 20}};
        graphics.DrawBeziers(pen, curve, 4);
    }
}

gfx::Rect Invalid(bool clipped, const ViewSize& size) {
    return clipped ? gfx::Rect{900, 500, 64, 64} : gfx::Rect{0, 0, size.width, size.height};
}

void BM_ViewPaint(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0));
    const bool clipped = state.range(1) != 0;
    const ViewSize size = SizeOf(state);
    ViewTestRig rig(size.width, size.height);
    rig.window.SetKeeping(false);
    WritingView& view = rig.view;
    view.SetControlColor(kControl);
    view.SetBackgroundColor(kBackground);
    view.SetBackgroundImage(Photo(size));
    Ink(*view.GetGraphics(), size);
    view.SetZoom(zoom);
    auto target = gfx::Bitmap::Create(size.width, size.height);
    auto graphics = gfx::Graphics::FromImage(target.get());
    const gfx::Rect r = Invalid(clipped, size);
    if (clipped) graphics->SetClip(r);  // the window's own clip, as a paint event sets it
    for (auto _ : state) {
        view.Paint(graphics.get(), r.X, r.Y, r.X + r.Width, r.Y + r.Height);
    }
    benchmark::DoNotOptimize(target->Row(size.height / 2)[size.width / 2]);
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
    const ViewSize size = SizeOf(state);
    const int width = size.width, height = size.height;
    auto layer = gfx::Bitmap::Create(width, height);
    {
        auto g = gfx::Graphics::FromImage(layer.get());
        g->Clear(0x00FFFFFF);
        g->SetSmoothingMode(gfx::SmoothingMode::HighQuality);
        Ink(*g, size);
    }
    auto photo = Photo(size);
    cairo_surface_t* layerSurface = CairoSurfaceOf(*layer);
    cairo_surface_t* photoSurface = CairoSurfaceOf(*photo);
    cairo_surface_t* back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(back);
    cairo_t* out = cairo_create(target);
    const gfx::Rect r = Invalid(clipped, size);
    // The view's transform: scaled about the view's centre.
    const double cx = width * 0.5, cy = height * 0.5;
    const double imageX = (width - photo->GetWidth()) / 2, imageY = (height - photo->GetHeight()) / 2;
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
        cairo_rectangle(cr, 0, 0, width, height);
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

BENCHMARK(BM_ViewPaint)->ArgsProduct({{1, 2}, {0, 1}, {1920, 3840}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CairoPaint)->ArgsProduct({{1, 2}, {0, 1}, {1920, 3840}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelm
