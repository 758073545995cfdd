// Heap held per recorded point: 10,000 strokes recorded through the recorder
// as the view records live strokes (a point at a time, the stroke ended at
// pen up), the heap in use before and after compared. Counters:
// heap_per_point (bytes in use per point, everything the strokes hold) and
// point_bytes (the size of one point, the other side of the ratio). With
// pen_pressures, each point also keeps the pressure the pen was handed, as
// under a pressure curve. Goal: heap_per_point at most 40 for 32-byte points.
// Arguments: points per stroke, pen pressures (0 or 1).
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroyHelper.h"

namespace kelm {
namespace {

constexpr int kStrokes = 10000;

std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_HeapPerRecordedPoint(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    const bool penPressures = state.range(1) != 0;
    double inUse = 0.0;
    for (auto _ : state) {
        auto history = std::make_unique<StrokeActionHistroy>();
        StrokeActionHistroyHelper recorder(history.get());
        const std::size_t before = HeapInUse();
        std::uint64_t timeMs = 1000;
        for (int s = 0; s < kStrokes; ++s) {
            const int cursor = s % 3;
            ActionStroke* stroke = recorder.RecordStroke(cursor);
            for (int p = 0; p < points; ++p) {
                const float pressure = 0.25f + 0.005f * static_cast<float>(p % 100);
                recorder.AddStrokePoint(cursor, static_cast<float>(p * 3 % 800), static_cast<float>(s % 600), pressure,
                                        0.0f, 0.0f, timeMs);
                if (penPressures) stroke->SetPenPressure(static_cast<std::size_t>(p), pressure * pressure);
                timeMs += 8;
            }
            recorder.EndStroke(cursor);
        }
        const std::size_t after = HeapInUse();
        inUse = static_cast<double>(after - before) / (static_cast<double>(kStrokes) * points);
        state.PauseTiming();
        history.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["heap_per_point"] = inUse;
    state.counters["point_bytes"] = static_cast<double>(sizeof(StrokePoint));
}

BENCHMARK(BM_HeapPerRecordedPoint)
    ->ArgsProduct({{20, 50, 100, 237, 1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace kelm
