// The paint tools' cost per pen sample on a full-HD canvas, and the pixel
// rate of the dab blend beside a plain copy of as many pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "brush/HardPenShape.h"
#include "brush/PaintTools.h"
#include "pens/PenType.h"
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

// A plain copy of as many pixels as a dab's box holds.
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
