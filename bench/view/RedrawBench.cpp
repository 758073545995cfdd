// Undo and redo in long histories, each with its redraw, beside a full replay
// of the same history: Chinese-pen strokes of 100 points on 1920 x 1080,
// histories of 100, 1,000 and 10,000 strokes written live through the view
// (so the strokes remember their pen state and checkpoints are taken as the
// history grows). Each history is built once and shared by the benchmarks.
// Goals: undo and redo at most 50 ms at 1,000 strokes and 100 ms at 10,000;
// checkpoint memory within its budget ("checkpoint_MB"); recording with
// checkpoints at most 5% more per sample than without (BM_Record*).
//
// A full replay of 1,000 strokes (BM_FullReplay/1000) at most 0.5 s, against
// the same replay with the pens' fills through Cairo's general path
// (BM_FullReplayGeneralPath/1000, the way they were filled before the own
// coverage); and opening the 10,000-stroke history saved as a file, up to the
// first paint of the window (BM_OpenFile/10000), at most 5 s, against the same
// with Cairo's fills (BM_OpenFileGeneralPath/10000). Run the pairs with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pens/PenType.h"
#include "platform/gfx/Graphics.h"
#include "recording/playback/PenTrackPlayer.h"
#include "view/RedrawCheckpoints.h"
#include "view/WritingView.h"
#include "view/testing/ViewTestWindow.h"

namespace kelm {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPoints = 100;
constexpr double kSampleMs = 1000.0 / 240.0;

struct Writer {
    explicit Writer(std::uint64_t budget) : window(kWidth, kHeight), view(&window) {
        window.SetKeeping(false);
        window.Attach(&view);
        view.OnSize(kWidth, kHeight);
        view.SetCheckpointBudget(budget);
        view.SelectPen(kPenTypeChinese);
        view.GetSelectedPen()->GetProperties()->FromString("W=24;L=12;");
        view.GetPenHolder().SyncPenProperties();
    }
    ~Writer() { window.Attach(nullptr); }

    // A wandering stroke of 100 samples somewhere on the canvas.
    void Stroke() {
        float x = std::uniform_real_distribution<float>(100, kWidth - 100)(random);
        float y = std::uniform_real_distribution<float>(100, kHeight - 100)(random);
        float heading = std::uniform_real_distribution<float>(0, 6.283f)(random);
        for (int i = 0; i < kPoints; ++i) {
            const float pressure = 0.3f + 0.6f * std::sin(static_cast<float>(i) * 0.0314f);
            if (i == 0) {
                view.OnTouchDown(1, x, y, pressure, 0, 0, timeMs, nullptr);
            } else if (i + 1 == kPoints) {
                view.OnTouchUp(1, x, y, pressure, 0, 0, timeMs, nullptr);
            } else {
                view.OnTouchMove(1, x, y, pressure, 0, 0, timeMs, nullptr);
            }
            heading += std::uniform_real_distribution<float>(-0.15f, 0.15f)(random);
            x = std::fmin(std::fmax(x + 3.0f * std::cos(heading), 10.0f), kWidth - 10.0f);
            y = std::fmin(std::fmax(y + 3.0f * std::sin(heading), 10.0f), kHeight - 10.0f);
            timeMs += kSampleMs;
        }
        timeMs += 300.0;
    }

    ViewTestWindow window;
    WritingView view;
    std::mt19937 random{42};
    double timeMs = 1000.0;
};

Writer& History(int strokes) {
    static std::map<int, std::unique_ptr<Writer>> histories;
    std::unique_ptr<Writer>& writer = histories[strokes];
    if (writer == nullptr) {
        writer = std::make_unique<Writer>(RedrawCheckpoints::kDefaultBudgetBytes);
        for (int i = 0; i < strokes; ++i) {
            writer->Stroke();
        }
    }
    return *writer;
}

void ReportCheckpoints(benchmark::State& state, WritingView& view) {
    state.counters["checkpoints"] = static_cast<double>(view.GetCheckpoints().GetCount());
    state.counters["checkpoint_MB"] = static_cast<double>(view.GetCheckpoints().GetBytes()) / (1 << 20);
}

// Undo of the last stroke, with its redraw.
void BM_Undo(benchmark::State& state) {
    Writer& w = History(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        w.view.Undo();
        state.PauseTiming();
        w.view.Redo();
        state.ResumeTiming();
    }
    ReportCheckpoints(state, w.view);
}

// Redo of the last stroke, with its redraw.
void BM_Redo(benchmark::State& state) {
    Writer& w = History(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        w.view.Undo();
        state.ResumeTiming();
        w.view.Redo();
    }
    ReportCheckpoints(state, w.view);
}

// The redraw a player without checkpoints does: every action from the first.
void FullReplay(benchmark::State& state, bool ownCoverage) {
    Writer& w = History(static_cast<int>(state.range(0)));
    PenTrackPlayer* player = w.view.GetPlayer();
    PlayerCheckpointSource* source = player->GetCheckpointSource();
    player->SetCheckpointSource(nullptr);
    w.view.GetGraphics()->SetPathFastPath(ownCoverage);
    for (auto _ : state) {
        w.view.RedrawFromHistory();
    }
    w.view.GetGraphics()->SetPathFastPath(true);
    player->SetCheckpointSource(source);
}

void BM_FullReplay(benchmark::State& state) { FullReplay(state, true); }
void BM_FullReplayGeneralPath(benchmark::State& state) { FullReplay(state, false); }

// The history of that many strokes saved as a pen-track file, once; the
// files go when the run ends.
const std::string& SavedHistory(int strokes) {
    struct Files {
        std::map<int, std::string> paths;
        ~Files() {
            for (const auto& [count, path] : paths) {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
        }
    };
    static Files files;
    std::string& path = files.paths[strokes];
    if (path.empty()) {
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("kelm-redraw-bench-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(strokes) + ".zvpt");
        path = file.string();
        if (!History(strokes).view.SaveFile(path)) {
            path.clear();
        }
    }
    return path;
}

// OpenFile of the saved history in a fresh view, then the window's first paint.
void OpenFile(benchmark::State& state, bool ownCoverage) {
    const std::string& path = SavedHistory(static_cast<int>(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("the history could not be saved");
        return;
    }
    auto target = gfx::Bitmap::Create(kWidth, kHeight);
    auto graphics = gfx::Graphics::FromImage(target.get());
    for (auto _ : state) {
        state.PauseTiming();
        auto reader = std::make_unique<Writer>(RedrawCheckpoints::kDefaultBudgetBytes);
        reader->view.GetGraphics()->SetPathFastPath(ownCoverage);
        state.ResumeTiming();
        if (!reader->view.OpenFile(path)) {
            state.SkipWithError("OpenFile failed");
            break;
        }
        reader->view.Paint(graphics.get(), 0, 0, kWidth, kHeight);
        state.PauseTiming();
        reader.reset();
        state.ResumeTiming();
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void BM_OpenFile(benchmark::State& state) { OpenFile(state, true); }
void BM_OpenFileGeneralPath(benchmark::State& state) { OpenFile(state, false); }

// Live writing into a growing history, with checkpoints (the default budget)
// and without; compare "per_sample". Checkpoint pixels are new memory, and on
// this machine a page's first touch costs about 20 us: the warm variants run
// on a heap that already holds the budget's worth of freed pages (as a long
// session does once thinning recycles them), so they show the checkpoints'
// own work. A cold variant run after another reuses the pages its
// predecessor freed: compare the cold pair each in a process of its own
// (--benchmark_filter='^BM_RecordWithCheckpoints' and so on).
void WarmHeap() {
    static const bool kWarm = [] {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, -1);
        std::vector<std::unique_ptr<std::uint8_t[]>> pages(RedrawCheckpoints::kDefaultBudgetBytes / 4096);
        for (auto& page : pages) {
            page.reset(new std::uint8_t[4096]);
            std::memset(page.get(), 1, 4096);
        }
        return true;
    }();
    (void)kWarm;
}

void Record(benchmark::State& state, std::uint64_t budget, bool warm) {
    if (warm) {
        WarmHeap();
    }
    Writer w(budget);
    std::int64_t samples = 0;
    for (auto _ : state) {
        w.Stroke();
        samples += kPoints;
    }
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    ReportCheckpoints(state, w.view);
}

void BM_RecordWithCheckpoints(benchmark::State& state) {
    Record(state, RedrawCheckpoints::kDefaultBudgetBytes, false);
}
void BM_RecordWithoutCheckpoints(benchmark::State& state) { Record(state, 0, false); }
// After the cold ones: the heap stays warm for the rest of the process.
void BM_RecordWarmWithCheckpoints(benchmark::State& state) {
    Record(state, RedrawCheckpoints::kDefaultBudgetBytes, true);
}
void BM_RecordWarmWithoutCheckpoints(benchmark::State& state) { Record(state, 0, true); }

BENCHMARK(BM_Undo)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Redo)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FullReplay)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullReplay)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullReplayGeneralPath)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenFile)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenFileGeneralPath)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RecordWithCheckpoints)->Unit(benchmark::kMillisecond)->Iterations(1500);
BENCHMARK(BM_RecordWithoutCheckpoints)->Unit(benchmark::kMillisecond)->Iterations(1500);
BENCHMARK(BM_RecordWarmWithCheckpoints)->Unit(benchmark::kMillisecond)->Iterations(1500);
BENCHMARK(BM_RecordWarmWithoutCheckpoints)->Unit(benchmark::kMillisecond)->Iterations(1500);

}  // namespace
}  // namespace kelm
namespace kelm {
namespace {

// Taking a checkpoint of a 1920 x 1080 layer that equals the previous one but
// for a pixel: every tile compared (0), or only the fifth marked as written (1).
void BM_TakePixels(benchmark::State& state) {
    auto layer = gfx::Bitmap::Create(kWidth, kHeight);
    std::memset(layer->Scan0(), 0x7F, static_cast<std::size_t>(kWidth) * kHeight * 4);
    RedrawCheckpoints store;
    RedrawCheckpoint first;
    store.TakePixels(*layer, nullptr, &first);
    std::vector<std::uint8_t> written(RedrawCheckpoints::TileColumns(kWidth) * RedrawCheckpoints::TileRows(kHeight), 0);
    for (std::size_t i = 0; i < written.size(); i += 5) {
        written[i] = 1;
    }
    for (auto _ : state) {
        layer->Scan0()[0] ^= 1;
        RedrawCheckpoint next;
        store.TakePixels(*layer, &first, &next, state.range(0) != 0 ? &written : nullptr);
        benchmark::DoNotOptimize(next.tiles.data());
    }
}
BENCHMARK(BM_TakePixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelm
