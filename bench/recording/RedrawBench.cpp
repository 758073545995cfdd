// An at-once redraw of 10,000 strokes of 100 points, once with the player
// drawing on a counting canvas directly and once through the message-sending
// canvas, whose calls the window performs on the same counting canvas.
// The argument is the number of strokes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroySupport.h"
#include "recording/playback/PenTrackPlayer.h"
#include "recording/playback/PenTrackPlayerCanvas.h"
#include "recording/playback/PlayerMessageWindow.h"
#include "recording/playback/WritingWindowPlayerCanvas.h"

namespace kelm {
namespace {

// Also the argument that selects the full history in History; any other argument gets the small
// one.
constexpr int kStrokes = 10000;
constexpr int kPoints = 100;
// A history whose points stay in the cache, to show the cost of the calls alone.
constexpr int kSmallStrokes = 100;

// Counts every canvas call and draws nothing, so both benchmarks measure only the cost of issuing
// calls. The count grows over all iterations.
class CountingCanvas : public PenTrackPlayerCanvas {
public:
    void Clear() override { ++calls; }
    void EnableRefresh(bool) override { ++calls; }
    void Refresh() override { ++calls; }
    void Move(float, float) override { ++calls; }
    void Zoom(float) override { ++calls; }
    void ChangePen(std::int32_t) override { ++calls; }
    void SetPen(const std::string&) override { ++calls; }
    void StrokeBegin(std::int32_t, float, float, float, float, float, double, const TouchContact*) override {
        ++calls;
    }
    void StrokeEnd(std::int32_t, float, float, float, float, float, double, const TouchContact*) override {
        ++calls;
    }
    void StrokeMove(std::int32_t, float, float, float, float, float, double, const TouchContact*) override {
        ++calls;
    }
    void FillColor(std::int32_t, std::int32_t, std::uint32_t) override { ++calls; }
    bool DrawImage(const std::shared_ptr<gfx::Image>&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t, std::int32_t) override {
        ++calls;
        return true;
    }

    // Never reset between iterations, so Report divides it by the iteration count to get calls per
    // redraw.
    std::uint64_t calls = 0;
};

// Stroke s starts at 1000 + 2000·s ms and its points are 8 ms apart, so each stroke ends before
// the next begins. For example, stroke 3 runs from 7000 to 7792 ms. Pens cycle through s % 4.
std::unique_ptr<StrokeActionHistroy> MakeHistory(int strokes) {
    auto made = std::make_unique<StrokeActionHistroy>();
    StrokeActionHistroySupport support(made.get());
    for (int s = 0; s < strokes; ++s) {
        ActionStroke* stroke = support.AddStroke(s % 4, 1000u + 2000u * s, 0);
        for (int p = 0; p < kPoints; ++p) {
            stroke->AddPoint({float(p), float(s % 500), 0.5f, 0.0f, 0.0f, 1000u + 2000u * s + 8u * p});
        }
    }
    return made;
}

// Both histories are built once, on the first call, and shared by every benchmark and run that
// follows.
StrokeActionHistroy& History(int strokes) {
    static std::unique_ptr<StrokeActionHistroy> full = MakeHistory(kStrokes);
    static std::unique_ptr<StrokeActionHistroy> small = MakeHistory(kSmallStrokes);
    return strokes == kStrokes ? *full : *small;
}

void Report(benchmark::State& state, const CountingCanvas& canvas) {
    // Total calls divided by iterations gives the calls per full redraw.
    state.counters["calls"] = benchmark::Counter(static_cast<double>(canvas.calls) / state.iterations());
    // kIsRate with kInvert divides the elapsed time by the total calls, giving the time per call.
    state.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(canvas.calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RedrawDirect(benchmark::State& state) {
    CountingCanvas canvas;
    PenTrackPlayer player(&History(static_cast<int>(state.range(0))), &canvas);
    for (auto _ : state) {
        player.RedrawAll();
    }
    // Keeps the counter observable, so the calls that feed it are not optimised away.
    benchmark::DoNotOptimize(canvas.calls);
    Report(state, canvas);
}

void BM_RedrawThroughMessages(benchmark::State& state) {
    CountingCanvas canvas;
    // Performs each message it receives as a call on the counting canvas. It is created before the
    // sender and player use it.
    PlayerMessageWindow window(&canvas, nullptr);
    window.Create();
    WritingWindowPlayerCanvas sender(&window);
    PenTrackPlayer player(&History(static_cast<int>(state.range(0))), &sender);
    for (auto _ : state) {
        player.RedrawAll();
    }
    benchmark::DoNotOptimize(canvas.calls);
    Report(state, canvas);
}

// Each benchmark runs against both the cache-exceeding history and the small one.
BENCHMARK(BM_RedrawDirect)->Arg(kStrokes)->Arg(kSmallStrokes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawThroughMessages)->Arg(kStrokes)->Arg(kSmallStrokes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelm
