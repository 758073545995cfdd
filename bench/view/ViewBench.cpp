// One live pen sample through the writing view (routing, mapping, pressure
// curve, pen, recorder, invalidation) beside the same pen's own calls on a
// plain canvas: a Chinese pen of width 50 on a 1920 x 1080 canvas, for a
// fixed stroke of 480 samples at 240 Hz. Compare "per_sample" of the two;
// the goal is the view at most 1.2 times the pen alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "pens/ChinesePen.h"
#include "pens/PenType.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "view/RecordingCanvas.h"
#include "view/WritingView.h"
#include "view/testing/ViewTestWindow.h"

namespace kelm {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kSampleMs = 1000.0 / 240.0;
const std::string kPenText = "W=50;L=16;";

struct Sample {
    float x;
    float y;
    float pressure;
    double timeMs;
};

const std::vector<Sample>& Script() {
    static const std::vector<Sample> script = [] {
        std::vector<Sample> s;
        const int n = 480;
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n - 1);
            s.push_back({100.0f + 1700.0f * t, 540.0f + 300.0f * std::sin(t * 4.0f * std::numbers::pi_v<float>),
                         0.2f + 0.8f * std::sin(t * std::numbers::pi_v<float>), i * kSampleMs});
        }
        return s;
    }();
    return script;
}

void Report(benchmark::State& state) {
    const double samples = static_cast<double>(state.iterations()) * static_cast<double>(Script().size());
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PenAlone(benchmark::State& state) {
    RecordingCanvas canvas(kWidth, kHeight);
    ChinesePen pen;
    pen.GetProperties()->FromString(kPenText);
    const std::vector<Sample>& script = Script();
    for (auto _ : state) {
        for (std::size_t i = 0; i < script.size(); ++i) {
            const Sample& s = script[i];
            if (i == 0) {
                pen.PenDown(&canvas, s.x, s.y, s.pressure, 0, 0, s.timeMs, nullptr);
            } else if (i + 1 == script.size()) {
                pen.PenUp(&canvas, s.x, s.y, s.pressure, 0, 0, s.timeMs, nullptr);
            } else {
                pen.PenMove(&canvas, s.x, s.y, s.pressure, 0, 0, s.timeMs, nullptr);
            }
        }
        state.PauseTiming();
        canvas.ResetRecord();
        state.ResumeTiming();
    }
    Report(state);
}

void BM_ThroughTheView(benchmark::State& state) {
    ViewTestWindow window(kWidth, kHeight);
    window.SetKeeping(false);
    WritingView view(&window);
    window.Attach(&view);
    view.OnSize(kWidth, kHeight);
    view.SelectPenType(kPenTypeChinese);
    view.GetSelectedPen()->GetProperties()->FromString(kPenText);
    PressureCurveTable& curve = view.GetPressureCurve();
    curve.count = 3;
    curve.x[0] = 0.0f, curve.y[0] = 0.0f;
    curve.x[1] = 0.5f, curve.y[1] = 0.5f;
    curve.x[2] = 1.0f, curve.y[2] = 1.0f;
    const std::vector<Sample>& script = Script();
    for (auto _ : state) {
        for (std::size_t i = 0; i < script.size(); ++i) {
            const Sample& s = script[i];
            if (i == 0) {
                view.OnTouchDown(1, s.x, s.y, s.pressure, 0, 0, s.timeMs, nullptr);
            } else if (i + 1 == script.size()) {
                view.OnTouchUp(1, s.x, s.y, s.pressure, 0, 0, s.timeMs, nullptr);
            } else {
                view.OnTouchMove(1, s.x, s.y, s.pressure, 0, 0, s.timeMs, nullptr);
            }
        }
        state.PauseTiming();
        // Keeps the history from growing over the run.
        view.GetRecorder()->Clear();
        state.ResumeTiming();
    }
    window.Attach(nullptr);
    Report(state);
}

BENCHMARK(BM_PenAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThroughTheView)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelm
