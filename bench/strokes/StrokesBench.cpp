// Stroke recognition costs: loading a template set, the pen-up redraw a
// writer waits for, and the track pen's cost per sample along a long stroke.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "pens/ChineseTrackPen.h"
#include "strokes/StrokeGenerator.h"
#include "strokes/StrokeSmoothedSpeed.h"
#include "strokes/StrokeTemplateDBReader.h"
#include "strokes/StrokeTemplateDatabase.h"
#include "view/RecordingCanvas.h"

namespace kelm {
namespace {

struct Sample {
    float x, y;
    double timeMs;
};

// A turning stroke (right, then down with a slight curve), n samples about
// 2.5 pixels and 6 ms apart, at (x0, y0).
std::vector<Sample> TurnStroke(int n, float x0, float y0) {
    std::vector<Sample> s;
    const int across = n / 2;
    for (int i = 0; i < n; ++i) {
        float x, y;
        if (i < across) {
            x = x0 + 2.5f * i;
            y = y0 + 0.05f * i;
        } else {
            const int k = i - across;
            x = x0 + 2.5f * across - 0.02f * k * k / 10.0f;
            y = y0 + 0.05f * across + 2.5f * k;
        }
        s.push_back({x, y, 1000.0 + 6.0 * i});
    }
    return s;
}

// A long wavy stroke across the canvas.
std::vector<Sample> LongStroke(int n) {
    std::vector<Sample> s;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i);
        s.push_back({100.0f + std::fmod(t * 2.5f, 1700.0f), 540.0f + 300.0f * std::sin(t * 0.01f), 1000.0 + 6.0 * i});
    }
    return s;
}

// 200-sample strokes of a given length in pixels, 6 ms apart: 0 a wave of
// two periods, 1 a zigzag of six legs, 2 a spiral, 3 a straight line.
std::vector<Sample> ShapedStroke(int shape, float length) {
    constexpr int kCount = 200;
    std::vector<Sample> points;
    for (int i = 0; i < 4 * kCount; ++i) {
        const float t = static_cast<float>(i) / (4 * kCount - 1);
        float x = 0.0f, y = 0.0f;
        switch (shape) {
            case 0: x = t; y = 0.15f * std::sin(t * 4.0f * 3.14159265f); break;
            case 1: {
                const float leg = t * 6.0f;
                const int k = static_cast<int>(leg);
                x = t;
                y = 0.12f * ((k % 2 == 0) ? (leg - k) : (1.0f - (leg - k)));
                break;
            }
            case 2: {
                const float a = t * 3.0f * 2.0f * 3.14159265f;
                x = (0.05f + 0.3f * t) * std::cos(a);
                y = (0.05f + 0.3f * t) * std::sin(a);
                break;
            }
            default: x = t; y = 0.3f * t; break;
        }
        points.push_back({x, y, 0.0});
    }
    // Scaled so the path is `length` pixels long, then resampled to 200
    // samples evenly spaced along it.
    std::vector<float> along(points.size(), 0.0f);
    for (std::size_t i = 1; i < points.size(); ++i) {
        along[i] = along[i - 1] + std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    }
    const float scale = length / along.back();
    std::vector<Sample> s;
    std::size_t j = 0;
    for (int i = 0; i < kCount; ++i) {
        const float at = along.back() * static_cast<float>(i) / (kCount - 1);
        while (j + 1 < points.size() && along[j + 1] < at) ++j;
        s.push_back({500.0f + points[j].x * scale, 500.0f + points[j].y * scale, 1000.0 + 6.0 * i});
    }
    return s;
}

void BM_LoadSet(benchmark::State& state) {
    const int set = static_cast<int>(state.range(0));
    StrokeTemplateDatabase db;
    for (auto _ : state) {
        StrokeTemplateDBReader reader(&db);
        benchmark::DoNotOptimize(reader.Load(set));
    }
    state.SetLabel(std::to_string(db.GetTemplateCount()) + " templates");
}
BENCHMARK(BM_LoadSet)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

// A stored set of about 10 MB from outside: 350,000 fallback entries and
// 170,000 templates without sequences or segments, every entry naming one of
// the templates. Loading is linear in the set's size.
std::vector<std::uint8_t> LargeSet() {
    std::vector<std::uint8_t> bytes;
    const auto put = [&](std::int32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    };
    constexpr int kFallbacks = 350000;
    constexpr int kTemplates = 170000;
    for (char c : {'Z', 'V', 'S', 'T'}) bytes.push_back(static_cast<std::uint8_t>(c));
    put(1001);
    put(0);
    put(kFallbacks);
    for (int i = 0; i < kFallbacks; ++i) {
        bytes.push_back(0);
        put(0);
        bytes.push_back(0);
        put(0);
        put(static_cast<std::int32_t>(1000 + (std::int64_t{i} * 7919) % kTemplates));
    }
    put(kTemplates);
    for (int i = 0; i < kTemplates; ++i) {
        put(1000 + i);
        put(-1);
        for (int b : {0, 0}) bytes.push_back(static_cast<std::uint8_t>(b));
        put(0);
        for (int b : {0, 0, 0, 1}) bytes.push_back(static_cast<std::uint8_t>(b));
        put(0);
        put(0);  // no code sequences
        put(0);  // no segments
    }
    return bytes;
}

void BM_LoadLargeSet(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = LargeSet();
    StrokeTemplateDatabase db;
    for (auto _ : state) {
        StrokeTemplateDBReader reader(&db);
        benchmark::DoNotOptimize(reader.LoadBytes(bytes));
    }
    state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(BM_LoadLargeSet)->Unit(benchmark::kMillisecond);

// What a writer waits for at pen up: the trace wiped, the stroke analysed,
// recognised and redrawn on a 1920 x 1080 canvas.
// Times the pen up alone: the stroke up to its last sample is written
// untimed before each run.
void TimePenUp(benchmark::State& state, ChineseTrackPen& pen, const std::vector<Sample>& stroke) {
    RecordingCanvas canvas(1920, 1080);
    for (auto _ : state) {
        state.PauseTiming();
        ResetStrokeSmoothedSpeed();
        pen.PenDown(&canvas, stroke[0].x, stroke[0].y, -1, 0, 0, stroke[0].timeMs, nullptr);
        for (std::size_t i = 1; i + 1 < stroke.size(); ++i) {
            pen.PenMove(&canvas, stroke[i].x, stroke[i].y, -1, 0, 0, stroke[i].timeMs, nullptr);
        }
        canvas.ResetRecord();
        state.ResumeTiming();
        const Sample& last = stroke.back();
        pen.PenUp(&canvas, last.x, last.y, -1, 0, 0, last.timeMs, nullptr);
    }
    state.counters["dabs"] = pen.Generator().Renderer().GetDabCount();
}

void BM_PenUp200Samples(benchmark::State& state) {
    ChineseTrackPen pen;
    pen.GetProperties()->FromString("CS=" + std::to_string(state.range(0)) + ";");
    TimePenUp(state, pen, TurnStroke(200, 400.0f, 300.0f));
}
BENCHMARK(BM_PenUp200Samples)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// Pen up for 200-sample strokes of several shapes, 600 and 1,000 pixels
// long, set 3, on 1920 x 1080. Goal: under 8 ms for any of them.
void BM_PenUpShaped(benchmark::State& state) {
    ChineseTrackPen pen;
    TimePenUp(state, pen, ShapedStroke(static_cast<int>(state.range(0)), static_cast<float>(state.range(1))));
}
BENCHMARK(BM_PenUpShaped)
    ->ArgNames({"shape", "length"})
    ->ArgsProduct({{0, 1, 2, 3}, {600, 1000}})
    ->Unit(benchmark::kMillisecond);

// A new track pen's first pen-down on a 1920 x 1080 canvas: it makes its
// trace bitmap. The pens are kept until the end, so that each one gets memory
// the process has not used before, as a pen made once does. Goal: under 4 ms.
void BM_TrackPenFirstPenDown(benchmark::State& state) {
    RecordingCanvas canvas(1920, 1080);
    std::vector<std::unique_ptr<ChineseTrackPen>> pens;
    for (auto _ : state) {
        state.PauseTiming();
        pens.push_back(std::make_unique<ChineseTrackPen>());
        state.ResumeTiming();
        pens.back()->PenDown(&canvas, 500.0f, 500.0f, -1, 0, 0, 1000.0, nullptr);
    }
}
BENCHMARK(BM_TrackPenFirstPenDown)->Unit(benchmark::kMillisecond)->Iterations(300)->Repetitions(1);

// The generator alone (analysis, matching and painting), without the pen;
// opaque dabs filled in shared batches (1) or one by one (0).
void BM_Generate200Samples(benchmark::State& state) {
    RecordingCanvas canvas(1920, 1080);
    ChineseTrackPenProperties properties;
    StrokeGenerator generator;
    generator.SetProperties(&properties);
    generator.Renderer().SetBatchOpaqueDabs(state.range(0) != 0);
    std::vector<StrokeSample> samples;
    for (const Sample& s : TurnStroke(200, 400.0f, 300.0f)) samples.push_back({s.x, s.y, s.timeMs});
    for (auto _ : state) {
        ResetStrokeSmoothedSpeed();
        benchmark::DoNotOptimize(generator.Generate(&canvas, samples));
    }
}
BENCHMARK(BM_Generate200Samples)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The track pen's cost per sample along a 2,000-sample stroke on 1920 x
// 1080: the mean over the first and over the last hundred samples.
void BM_TrackPenPerSample(benchmark::State& state) {
    RecordingCanvas canvas(1920, 1080);
    const std::vector<Sample> stroke = LongStroke(2000);
    double first = 0.0, last = 0.0, all = 0.0;
    int runs = 0;
    for (auto _ : state) {
        ChineseTrackPen pen;
        std::vector<double> costs;
        costs.reserve(stroke.size());
        for (std::size_t i = 0; i < stroke.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (i == 0) {
                pen.PenDown(&canvas, stroke[i].x, stroke[i].y, -1, 0, 0, stroke[i].timeMs, nullptr);
            } else {
                pen.PenMove(&canvas, stroke[i].x, stroke[i].y, -1, 0, 0, stroke[i].timeMs, nullptr);
            }
            costs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        canvas.ResetRecord();
        double a = 0.0, b = 0.0, c = 0.0;
        for (int i = 0; i < 100; ++i) {
            a += costs[static_cast<std::size_t>(i)];
            b += costs[costs.size() - 1 - static_cast<std::size_t>(i)];
        }
        for (double v : costs) c += v;
        first += a / 100.0;
        last += b / 100.0;
        all += c / static_cast<double>(costs.size());
        ++runs;
    }
    state.counters["first100_us"] = first / runs;
    state.counters["last100_us"] = last / runs;
    state.counters["mean_us"] = all / runs;
    state.counters["last_over_first"] = last / first;
}
BENCHMARK(BM_TrackPenPerSample)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kelm
