// The paint tools' cost per pen sample on a full-HD canvas, and the pixel
// rate of the dab blend beside a plain copy of as many pixels: the same dab
// boxes of a full-HD canvas (the like-for-like pair), a dab's box in the
// first-level cache, and the canvas lock round trip every dab makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "brush/HardPenShape.h"
#include "brush/PaintTools.h"
#include "pens/PenType.h"
#include "platform/gfx/Graphics.h"
#include "view/RecordingCanvas.h"

namespace kelm {
namespace {

constexpr int kCanvasWidth = 1920;
constexpr int kCanvasHeight = 1080;

struct Sample {
    float x, y, pressure;
    double timeMs;
};

// Two seconds of a 240 Hz pen: a spiral across the canvas at about 1000
// pixels per second, with the pressure rising and falling.
const std::vector<Sample>& Script() {
    static const std::vector<Sample> script = [] {
        std::vector<Sample> s;
        const int n = 480;
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n - 1);
            const float a = t * 5.0f * std::numbers::pi_v<float>;
            const float r = 80.0f + 300.0f * t;
            s.push_back({960.0f + r * std::cos(a), 540.0f + r * 0.8f * std::sin(a),
                         0.15f + 0.85f * std::sin(t * std::numbers::pi_v<float>), i * (1000.0 / 240.0)});
        }
        return s;
    }();
    return script;
}

void BM_ToolSample(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    RecordingCanvas canvas(kCanvasWidth, kCanvasHeight);
    std::unique_ptr<HardPen> pen = CreatePaintTool(type);
    pen->GetProperties()->SetWidth(0.5f);
    pen->GetProperties()->SetColor(0xFF2050A0);
    const std::vector<Sample>& script = Script();
    std::int64_t dabs = 0;
    for (auto _ : state) {
        canvas.ResetRecord();
        pen->PenDown(&canvas, script[0].x, script[0].y, script[0].pressure, 0, 0, script[0].timeMs, nullptr);
        for (std::size_t i = 1; i < script.size(); ++i) {
            pen->PenMove(&canvas, script[i].x, script[i].y, script[i].pressure, 0, 0, script[i].timeMs, nullptr);
            dabs += pen->LastSampleDabs();
        }
    }
    const double samples = static_cast<double>(script.size() - 1);
    // Seconds per sample (shown with an SI prefix: "u" is microseconds).
    state.counters["per_sample"] = benchmark::Counter(
        samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["dabs_per_sample"] =
        static_cast<double>(dabs) / (samples * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ToolSample)
    ->ArgName("type")
    ->Arg(kPenTypeHardPen)
    ->Arg(kPenTypePencil)
    ->Arg(kPenTypeBrush)
    ->Arg(kPenTypePastel)
    ->Arg(kPenTypeCalligraphy)
    ->Arg(kPenTypeModelling)
    ->Arg(kPenTypeKnife)
    ->Arg(kPenTypeBeamlight)
    ->Arg(kPenTypeWaterColor)
    ->Arg(kPenTypeEraser)
    ->Unit(benchmark::kMicrosecond);

// Brush texts that ask for the most work a sample can take: dabs without
// end, big ones, and smudge that samples the canvas for each. Each is read
// over the pen preset, then the width is set to 0.5 (arg 1) or left as the
// text gives it (arg 0). The slowest sample of a 240 Hz stroke over ink, on
// 1920 x 1080, counts, in the thread's processor time (a busy machine would
// stretch the wall-clock time of any sample). Goal: at most 10 ms.
const char* const kHostileTexts[] = {
    "dabs_per_actual_radius 1e9\nsmudge 1\nsmudge_length 0\nradius_logarithmic 4.4",
    "dabs_per_actual_radius 1e9\nsmudge 1\nsmudge_length 0\nsmudge_radius_log 9\nradius_logarithmic -5",
    "dabs_per_second 1e30\nradius_logarithmic 4.4\nopaque 1\nhardness 0.5",
    "dabs_per_basic_radius 1e9\nradius_logarithmic -5",
    "dabs_per_actual_radius 1e9\nsmudge 1\nsmudge_length 0.5\nradius_by_random 3\noffset_by_random 2",
    "dabs_per_actual_radius 1e9\nelliptical_dab_ratio 10\nradius_logarithmic 4.4\nsmudge 0.5\nsmudge_length 0",
};

double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void BM_HostileBrushSample(benchmark::State& state) {
    const char* text = kHostileTexts[state.range(0)];
    const bool halfWidth = state.range(1) != 0;
    RecordingCanvas canvas(kCanvasWidth, kCanvasHeight);
    {
        gfx::Graphics* g = canvas.GetGraphics();
        for (int x = 0; x < kCanvasWidth; x += 200) g->FillRectangle(gfx::SolidBrush(0xA0C04020u), x, 0, 100, kCanvasHeight);
    }
    const std::vector<Sample>& script = Script();
    double slowest = 0.0;
    std::int64_t work = 0;
    for (auto _ : state) {
        std::unique_ptr<HardPen> pen = CreatePaintTool(kPenTypeHardPen);
        pen->GetProperties()->FromString(text);
        if (halfWidth) pen->GetProperties()->SetWidth(0.5f);
        pen->PenDown(&canvas, script[0].x, script[0].y, script[0].pressure, 0, 0, script[0].timeMs, nullptr);
        for (std::size_t i = 1; i < 40; ++i) {
            const double start = ThreadMs();
            pen->PenMove(&canvas, script[i].x, script[i].y, script[i].pressure, 0, 0, script[i].timeMs, nullptr);
            slowest = std::max(slowest, ThreadMs() - start);
            work = std::max(work, pen->LastSampleWork());
            canvas.ResetRecord();
        }
    }
    state.counters["slowest_sample_ms"] = slowest;
    state.counters["most_work"] = static_cast<double>(work);
}
BENCHMARK(BM_HostileBrushSample)
    ->ArgNames({"text", "width"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// A soft, slightly elliptical dab of the given radius, half opaque.
HardPenShape MakeDab(float radius) {
    const float c = radius + HardPenShape::kBoxMargin;
    return HardPenShape(c + 0.3f, c + 0.6f, radius, 0.2f, 0.4f, 0.8f, 0.5f, 0.6f, 1.0f, 1.5f, 30.0f);
}

// The blend loop over the dab's box, as Render runs it on the locked copy.
void BlendLoop(benchmark::State& state, bool simd) {
    HardPenShape dab = MakeDab(static_cast<float>(state.range(0)));
    dab.Prepare();
    const int w = dab.BoxWidth(), h = dab.BoxHeight();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4, 0x80);
    for (auto _ : state) {
        if (simd) {
            dab.BlendRows(pixels.data(), w, h, 0, 0);
        } else {
            dab.BlendRowsScalar(pixels.data(), w, h, 0, 0);
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
void BM_DabBlend(benchmark::State& state) { BlendLoop(state, true); }
void BM_DabBlendScalar(benchmark::State& state) { BlendLoop(state, false); }
BENCHMARK(BM_DabBlend)->ArgName("radius")->Arg(5)->Arg(20)->Arg(80);
BENCHMARK(BM_DabBlendScalar)->ArgName("radius")->Arg(5)->Arg(20)->Arg(80);

// A whole dab on the canvas: lock (copy out), blend, unlock (copy back),
// outline and invalidation.
void BM_DabRender(benchmark::State& state) {
    RecordingCanvas canvas(kCanvasWidth, kCanvasHeight);
    const float radius = static_cast<float>(state.range(0));
    int w = 0, h = 0;
    for (auto _ : state) {
        HardPenShape dab(900.3f, 500.6f, radius, 0.2f, 0.4f, 0.8f, 0.5f, 0.6f, 1.0f, 1.5f, 30.0f);
        dab.Render(&canvas);
        w = dab.BoxWidth();
        h = dab.BoxHeight();
        canvas.ResetRecord();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_DabRender)->ArgName("radius")->Arg(5)->Arg(20)->Arg(80);

// The dabs of a stroke along the script's spiral, two per radius as the
// default spacing paints them, each with its box clipped to the canvas as
// Render clips it.
struct CanvasDab {
    HardPenShape shape;
    int left, top, width, height;
};

std::vector<CanvasDab> SpiralDabs(float radius, float r, float g, float b) {
    std::vector<CanvasDab> dabs;
    const std::vector<Sample>& script = Script();
    const float spacing = radius / 2.0f;
    float carried = 0.0f;
    for (std::size_t i = 1; i < script.size(); ++i) {
        const float dx = script[i].x - script[i - 1].x, dy = script[i].y - script[i - 1].y;
        const float length = std::hypot(dx, dy);
        for (float d = spacing - carried; d <= length; d += spacing) {
            const float t = d / length;
            HardPenShape shape(script[i - 1].x + dx * t, script[i - 1].y + dy * t, radius, r, g, b, 0.5f, 0.6f, 1.0f,
                               1.5f, 30.0f);
            if (!shape.Prepare()) continue;
            const int left = std::max(0, shape.BoxX()), top = std::max(0, shape.BoxY());
            const int right = std::min(shape.BoxX() + shape.BoxWidth(), kCanvasWidth - 1);
            const int bottom = std::min(shape.BoxY() + shape.BoxHeight(), kCanvasHeight - 1);
            if (right > left && bottom > top) dabs.push_back({shape, left, top, right - left, bottom - top});
            carried = length - d;
        }
        if (spacing > length) carried += length;
    }
    return dabs;
}

std::int64_t PixelsOf(const std::vector<CanvasDab>& dabs) {
    std::int64_t pixels = 0;
    for (const CanvasDab& d : dabs) pixels += static_cast<std::int64_t>(d.width) * d.height;
    return pixels;
}

constexpr std::size_t kCanvasStride = static_cast<std::size_t>(kCanvasWidth) * 4;

// The blend loop in place on the canvas: every dab of the stroke blended into
// its box of a full-HD canvas that starts cleared, as the canvas layer does.
// Ink 0: the stroke paints over itself and the cleared canvas, as a stroke
// does (the exact shortcut for pixels of the dab's own colour or transparent).
// Ink 1: each pass alternates between two colours, so every dab lands on
// other ink of partial alpha (the general weighted average).
void BM_DabLoopOnCanvas(benchmark::State& state) {
    const float radius = static_cast<float>(state.range(0));
    const bool otherInk = state.range(1) != 0;
    const std::vector<CanvasDab> blue = SpiralDabs(radius, 0.2f, 0.4f, 0.8f);
    const std::vector<CanvasDab> red = otherInk ? SpiralDabs(radius, 0.9f, 0.3f, 0.1f) : blue;
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight, 0x00FFFFFFu);
    auto* bytes = reinterpret_cast<std::uint8_t*>(canvas.data());
    bool odd = false;
    for (auto _ : state) {
        for (const CanvasDab& d : odd ? red : blue) {
            d.shape.BlendRows(bytes + static_cast<std::size_t>(d.top) * kCanvasStride + static_cast<std::size_t>(d.left) * 4,
                              d.width, d.height, kCanvasStride, d.left, d.top);
        }
        odd = !odd;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PixelsOf(blue));
    state.counters["dabs"] = static_cast<double>(blue.size());
}
BENCHMARK(BM_DabLoopOnCanvas)->ArgNames({"radius", "ink"})->ArgsProduct({{5, 20, 80}, {0, 1}});

// The like-for-like copy: the same boxes of a full-HD canvas, in the same
// order, copied row by row to the same place of a second full-HD canvas.
void BM_CopyOnCanvas(benchmark::State& state) {
    const std::vector<CanvasDab> dabs = SpiralDabs(static_cast<float>(state.range(0)), 0.2f, 0.4f, 0.8f);
    std::vector<std::uint32_t> from(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight, 0x00FFFFFFu);
    std::vector<std::uint32_t> to(from.size());
    for (auto _ : state) {
        for (const CanvasDab& d : dabs) {
            for (int i = 0; i < d.height; ++i) {
                const std::size_t at = static_cast<std::size_t>(d.top + i) * kCanvasWidth + static_cast<std::size_t>(d.left);
                std::memcpy(&to[at], &from[at], static_cast<std::size_t>(d.width) * 4);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PixelsOf(dabs));
}
BENCHMARK(BM_CopyOnCanvas)->ArgName("radius")->Arg(5)->Arg(20)->Arg(80);

// An in-cache copy of as many pixels as a dab's box holds: an upper bound, not
// the like-for-like peer (the buffers stay in the first-level cache).
void BM_PlainCopy(benchmark::State& state) {
    const float radius = static_cast<float>(state.range(0));
    const int side = static_cast<int>(2.0f * (radius + HardPenShape::kBoxMargin));
    const std::size_t bytes = static_cast<std::size_t>(side) * side * 4;
    std::vector<std::uint8_t> from(bytes, 0x80), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_PlainCopy)->ArgName("radius")->Arg(5)->Arg(20)->Arg(80);

// The copy a dab makes anyway: its box locked out of the canvas and written
// back, without blending.
void BM_LockRoundTrip(benchmark::State& state) {
    RecordingCanvas canvas(kCanvasWidth, kCanvasHeight);
    const float radius = static_cast<float>(state.range(0));
    const int side = static_cast<int>(2.0f * (radius + HardPenShape::kBoxMargin));
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(side) * side * 4);
    for (auto _ : state) {
        std::unique_ptr<gfx::BitmapData> lock = canvas.LockBits(
            900 - side / 2, 500 - side / 2, side, side, static_cast<int>(gfx::PixelFormat::Format32bppARGB), buffer.data());
        canvas.UnlockBits(lock.get());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_LockRoundTrip)->ArgName("radius")->Arg(5)->Arg(20)->Arg(80);

}  // namespace
}  // namespace kelm
