// Cost per sample along a long stroke: 20,000 samples of a 240 Hz pen, about
// 3 pixels apart, on a 1920 x 1080 canvas, for every pen the factory makes
// (the glint pen draws only touch contacts and is left out). The stroke runs
// round the same loop forty times, so the first and the last thousand samples
// draw the same shapes: their median costs differ only by what the pen's work
// grows with the stroke's length. Goal: last / first at most 1.2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "pens/ChineseFillPen.h"
#include "pens/KELMPenProperties.h"
#include "pens/PenFactory.h"
#include "pens/PenType.h"
#include "platform/gfx/Graphics.h"
#include "bench/pens/BarTemplate.h"
#include "view/RecordingCanvas.h"

namespace kelm {
namespace {

constexpr int kCanvasWidth = 1920;
constexpr int kCanvasHeight = 1080;
constexpr int kSamples = 20000;
constexpr int kSamplesPerLoop = 500;
constexpr int kWindow = 1000;

struct Sample {
    float x, y, pressure;
    double timeMs;
};

// An ellipse of 350 by 160 pixels (about 1660 pixels round) with a wobble,
// 500 samples a round; the pressure swells and fades twice a round.
const std::vector<Sample>& LoopStroke() {
    static const std::vector<Sample> stroke = [] {
        std::vector<Sample> s;
        s.reserve(kSamples);
        for (int i = 0; i < kSamples; ++i) {
            const double a = 2.0 * std::numbers::pi * (i % kSamplesPerLoop) / kSamplesPerLoop;
            s.push_back({static_cast<float>(960.0 + 350.0 * std::cos(a) + 12.0 * std::cos(7.0 * a)),
                         static_cast<float>(540.0 + 160.0 * std::sin(a) + 12.0 * std::sin(7.0 * a)),
                         static_cast<float>(0.55 + 0.25 * std::sin(2.0 * a)), i * (1000.0 / 240.0)});
        }
        return s;
    }();
    return stroke;
}

// The median of a window of per-sample costs: a sample that the system
// interrupts would weigh on a mean.
double MedianOf(std::vector<double>::const_iterator begin, std::vector<double>::const_iterator end) {
    std::vector<double> window(begin, end);
    std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2), window.end());
    return window[window.size() / 2];
}

// Arguments: the pen type, and 1 for device pressure or 0 for none (-1).
void BM_LongStrokePerSample(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const bool devicePressure = state.range(1) != 0;
    const std::vector<Sample>& stroke = LoopStroke();
    std::unique_ptr<gfx::Bitmap> image = BarTemplate(kCanvasWidth, kCanvasHeight);
    std::vector<double> costs(stroke.size());
    double first = 0.0, last = 0.0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RecordingCanvas canvas(kCanvasWidth, kCanvasHeight);
        std::unique_ptr<KELMPen> pen = CreatePenByType(type);
        pen->GetProperties()->SetWidth(0.4f);
        pen->GetProperties()->SetColor(0xFF204080u);
        if (auto* fill = dynamic_cast<ChineseFillPen*>(pen.get())) {
            fill->SetTemplate(image.get(), false);
            fill->SetTemplateRect({0, 0, kCanvasWidth, kCanvasHeight});
        }
        state.ResumeTiming();
        for (std::size_t i = 0; i < stroke.size(); ++i) {
            const Sample& p = stroke[i];
            const float pressure = devicePressure ? p.pressure : -1.0f;
            const auto start = std::chrono::steady_clock::now();
            if (i == 0) {
                pen->PenDown(&canvas, p.x, p.y, pressure, 0, 0, p.timeMs, nullptr);
            } else {
                pen->PenMove(&canvas, p.x, p.y, pressure, 0, 0, p.timeMs, nullptr);
            }
            costs[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }
        state.PauseTiming();
        // The first window starts after the pen-down, which sets up the stroke.
        first += MedianOf(costs.begin() + 1, costs.begin() + 1 + kWindow);
        last += MedianOf(costs.end() - kWindow, costs.end());
        ++runs;
        pen.reset();
        state.ResumeTiming();
    }
    state.counters["first1000_median_us"] = first / runs;
    state.counters["last1000_median_us"] = last / runs;
    state.counters["last_over_first"] = last / first;
}
BENCHMARK(BM_LongStrokePerSample)
    ->ArgNames({"type", "pressure"})
    ->Args({kPenTypeChinese, 1})
    ->Args({kPenTypeChinese, 0})
    ->Args({kPenTypeChineseFill, 1})
    ->Args({kPenTypeChineseTrack, 0})
    ->Args({kPenTypeSpeed, 0})
    ->Args({kPenTypeHardPen, 1})
    ->Args({kPenTypePencil, 1})
    ->Args({kPenTypeBrush, 1})
    ->Args({kPenTypePastel, 1})
    ->Args({kPenTypeCalligraphy, 1})
    ->Args({kPenTypeModelling, 1})
    ->Args({kPenTypeKnife, 1})
    ->Args({kPenTypeBeamlight, 1})
    ->Args({kPenTypeWaterColor, 1})
    ->Args({kPenTypeEraser, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace kelm
