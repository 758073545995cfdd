// Cost per pen sample on a 1920 x 1080 canvas, for a fixed stroke script. The
// counter "ratio_240Hz" is the cost of one sample over the 4.17 ms between the
// samples of a 240 Hz pen; the goal is below 0.1 at width 50.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "pens/ChineseFillPen.h"
#include "pens/ChinesePen.h"
#include "pens/ChinesePenPointNP.h"
#include "pens/SpeedPen.h"
#include "pens/TemplateMask.h"
#include "platform/gfx/Graphics.h"
#include "bench/pens/BarTemplate.h"
#include "view/RecordingCanvas.h"

namespace kelm {
namespace {

constexpr int kCanvasWidth = 1920;
constexpr int kCanvasHeight = 1080;
constexpr double kSampleMs = 1000.0 / 240.0;

struct Sample {
    float x;
    float y;
    float pressure;
    double timeMs;
};

// One stroke of 480 samples (two seconds at 240 Hz): a wave across the canvas
// at about 900 pixels per second, with the pressure swelling and fading.
const std::vector<Sample>& Script() {
    static const std::vector<Sample> script = [] {
        std::vector<Sample> s;
        const int n = 480;
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n - 1);
            const float x = 100.0f + 1700.0f * t;
            const float y = 540.0f + 300.0f * std::sin(t * 4.0f * std::numbers::pi_v<float>);
            const float pressure = 0.2f + 0.8f * std::sin(t * std::numbers::pi_v<float>);
            s.push_back({x, y, pressure, i * kSampleMs});
        }
        return s;
    }();
    return script;
}

void RunStroke(KELMPen& pen, PaintCanvas& canvas, bool devicePressure) {
    const std::vector<Sample>& script = Script();
    for (std::size_t i = 0; i < script.size(); ++i) {
        const Sample& p = script[i];
        const float pressure = devicePressure ? p.pressure : -1.0f;
        if (i == 0) {
            pen.PenDown(&canvas, p.x, p.y, pressure, 0, 0, p.timeMs, nullptr);
        } else if (i + 1 == script.size()) {
            pen.PenUp(&canvas, p.x, p.y, pressure, 0, 0, p.timeMs, nullptr);
        } else {
            pen.PenMove(&canvas, p.x, p.y, pressure, 0, 0, p.timeMs, nullptr);
        }
    }
}

// Seconds per sample ("per_sample") and that time over the 240 Hz interval ("ratio_240Hz").
void Report(benchmark::State& state) {
    const double samples = static_cast<double>(state.iterations()) * static_cast<double>(Script().size());
    state.counters["per_sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ratio_240Hz"] =
        benchmark::Counter(samples * kSampleMs * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void SetChineseWidth(KELMPen& pen, int width) {
    pen.GetProperties()->FromString("W=" + std::to_string(width) + ";L=" + std::to_string(width / 3));
}

void BM_ChinesePenDevicePressure(benchmark::State& state) {
    RecordingCanvas canvas(kCanvasWidth, kCanvasHeight);
    ChinesePen pen;
    SetChineseWidth(pen, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        RunStroke(pen, canvas, true);
        canvas.ResetRecord();
    }
    Report(state);
}

void BM_ChinesePenSimulatedPressure(benchmark::State& state) {
    RecordingCanvas canvas(kCanvasWidth, kCanvasHeight);
    ChinesePen pen;
    SetChineseWidth(pen, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ChinesePenPointNP::ResetSmoothedSpeed();
        RunStroke(pen, canvas, false);
        canvas.ResetRecord();
    }
    Report(state);
}

void BM_ChineseFillPen(benchmark::State& state) {
    RecordingCanvas canvas(kCanvasWidth, kCanvasHeight);
    ChineseFillPen pen;
    SetChineseWidth(pen, static_cast<int>(state.range(0)));
    std::unique_ptr<gfx::Bitmap> image = BarTemplate(kCanvasWidth, kCanvasHeight);
    pen.SetTemplate(image.get(), false);  // the mask is built at pen-down; timed on its own below
    pen.SetTemplateRect({0, 0, kCanvasWidth, kCanvasHeight});
    for (auto _ : state) {
        RunStroke(pen, canvas, true);
        canvas.ResetRecord();
    }
    Report(state);
}

// What the view does at every pen-down of the fill pen: set the template
// (here unchanged since the last stroke) and put the pen down. Goal: under 1 ms.
void BM_ChineseFillPenTemplateAtPenDown(benchmark::State& state) {
    RecordingCanvas canvas(kCanvasWidth, kCanvasHeight);
    ChineseFillPen pen;
    std::unique_ptr<gfx::Bitmap> image = BarTemplate(kCanvasWidth, kCanvasHeight);
    pen.SetTemplate(image.get(), false);
    for (auto _ : state) {
        pen.SetTemplate(image.get(), false);
        pen.SetTemplateRect({0, 0, kCanvasWidth, kCanvasHeight});
        pen.PenDown(&canvas, 500.0f, 500.0f, 0.5f, 0, 0, 1000.0, nullptr);
        benchmark::DoNotOptimize(pen.GetMask());
    }
}

// Making the mask of a 1920 x 1080 template (a changed template at
// pen-down): into the previous mask (arg 1, the size unchanged) or a new one
// (arg 0). Its peer is BM_OpenCvGreyThreshold; goal: at most twice its time.
void BM_TemplateMaskBuild(benchmark::State& state) {
    const bool reuse = state.range(0) != 0;
    std::unique_ptr<gfx::Bitmap> image = BarTemplate(kCanvasWidth, kCanvasHeight);
    std::unique_ptr<gfx::Bitmap> mask;
    for (auto _ : state) {
        mask = BuildTemplateMask(*image, false, reuse ? std::move(mask) : nullptr);
        benchmark::DoNotOptimize(mask.get());
    }
    state.SetItemsProcessed(state.iterations() * kCanvasWidth * kCanvasHeight);
}

// OpenCV's grey conversion and threshold of the same pixels, read in place:
// cv::cvtColor (BGRA to grey) into a grey matrix kept between runs, then
// cv::threshold in place. Arg: OpenCV's thread count (0 for its default).
void BM_OpenCvGreyThreshold(benchmark::State& state) {
    const int threads = cv::getNumThreads();
    if (state.range(0) > 0) cv::setNumThreads(static_cast<int>(state.range(0)));
    std::unique_ptr<gfx::Bitmap> image = BarTemplate(kCanvasWidth, kCanvasHeight);
    const cv::Mat pixels(kCanvasHeight, kCanvasWidth, CV_8UC4, image->Scan0(), static_cast<std::size_t>(image->Stride()));
    cv::Mat grey;
    for (auto _ : state) {
        cv::cvtColor(pixels, grey, cv::COLOR_BGRA2GRAY);
        cv::threshold(grey, grey, 230.0, 255.0, cv::THRESH_BINARY_INV);
        benchmark::DoNotOptimize(grey.data);
    }
    cv::setNumThreads(threads);
    state.SetItemsProcessed(state.iterations() * kCanvasWidth * kCanvasHeight);
}

void BM_SpeedPen(benchmark::State& state) {
    RecordingCanvas canvas(kCanvasWidth, kCanvasHeight);
    SpeedPen pen;
    // Width w: a resulting size of w / 2, so that slow dabs are about w across.
    pen.ParseProperties("RS=" + std::to_string(state.range(0) / 2.0));
    for (auto _ : state) {
        RunStroke(pen, canvas, true);
        canvas.ResetRecord();
    }
    Report(state);
}

BENCHMARK(BM_ChinesePenDevicePressure)->Arg(10)->Arg(30)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChinesePenSimulatedPressure)->Arg(10)->Arg(30)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChineseFillPen)->Arg(10)->Arg(30)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChineseFillPenTemplateAtPenDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TemplateMaskBuild)->ArgName("reuse")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvGreyThreshold)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpeedPen)->Arg(10)->Arg(30)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelm
