// Saving and loading a drawing of 10,000 strokes of 100 points, beside a plain
// write and read of the same number of bytes in the same run.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/trackfile/ZVPTFileActionContentBuilder.h"
#include "recording/trackfile/ZVPTFileActionContentLoader.h"
#include "recording/trackfile/ZVPTFileBuilderListener.h"
#include "recording/trackfile/ZVPTFileHelper.h"
#include "recording/trackfile/ZVPTFileLoaderListener.h"
#include "recording/trackfile/ZVPT_Convert.h"
#include "recording/trackfile/ZVPT_DataHeaderAtom.h"
#include "recording/trackfile/ZVPT_FileByteStream.h"
#include "recording/trackfile/ZVPT_File.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "recording/trackfile/ZVPT_ZvpcAtom.h"

namespace {

using namespace kelm;

// Every measure allocates the points it reads. Freed memory stays with the
// process, so an iteration reuses the pages of the one before it instead of
// faulting in fresh ones: whether the heap had given its top back to the system
// decided the first touch of 24 MB, and the figures swung by a factor of 30.
// Every benchmark here runs on the same kept heap.
const bool kHeapKept = [] {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    return true;
}();

constexpr int kStrokes = 10000;
constexpr int kPointsPerStroke = 100;

StrokeActionHistroy& Drawing() {
    static StrokeActionHistroy* history = [] {
        auto* made = new StrokeActionHistroy;
        StrokeActionHistroySupport support(made);
        std::uint64_t timeMs = 1000;
        for (int s = 0; s < kStrokes; ++s) {
            ActionStroke* stroke = support.AddStroke(s % 3, timeMs, 0);
            for (int p = 0; p < kPointsPerStroke; ++p) {
                stroke->AddPoint({float(p * 3 % 800), float(s % 600), 0.25f + 0.005f * float(p), 0.0f, 0.0f, timeMs});
                timeMs += 8;
            }
        }
        return made;
    }();
    return *history;
}

// Builds from one history and loads into another, as the writing view does.
class ViewLikeListener : public ZVPTFileBuilderListener, public ZVPTFileLoaderListener {
public:
    bool OnBuildBegin() override { return true; }
    bool OnBuildHeader(ZVPT_DataHeaderAtom* header) override {
        header->GetFields().constant = 1;
        header->GetFields().zoom = 1.0f;
        return true;
    }
    bool OnBuildContent(ZVPT_ZvpcAtom* content) override {
        ZVPTFileActionContentBuilderListener listener(content);
        ZVPTFileActionContentBuilder builder(&Drawing(), &listener);
        return builder.ReplayToCurrent();
    }
    bool OnBuildEnd() override { return true; }

    void OnLoadBegin() override {}
    void OnLoadHeader(ZVPT_DataHeaderAtom*) override {}
    void OnLoadContent(ZVPT_ZvpcAtom* content) override {
        StrokeActionHistroyHelper recorder(&m_loaded);
        ZVPTFileActionContentLoader::Load(*content, recorder);
    }
    void OnLoadEnd() override {}

    StrokeActionHistroy m_loaded;
};

// A folder for the run's files, removed at exit.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelm-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        m_path = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string BenchPath(const char* name) {
    static const BenchFolder folder;
    return folder.Path() + "/" + name;
}

const std::string& SavedFile() {
    static const std::string path = [] {
        std::string p = BenchPath("drawing.zvpt");
        ViewLikeListener view;
        ZVPTFileHelper helper(&view);
        if (!helper.SaveFile(p)) std::abort();
        return p;
    }();
    return path;
}

std::size_t FileBytes() { return std::filesystem::file_size(SavedFile()); }

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(FileBytes()));
}

// Build from the history, write beside the target, flush to the device, rename.
void BM_Save(benchmark::State& state) {
    const std::string path = BenchPath("save.zvpt");
    for (auto _ : state) {
        ViewLikeListener view;
        ZVPTFileHelper helper(&view);
        if (!helper.SaveFile(path)) state.SkipWithError("save failed");
    }
    SetBytes(state);
}

// The same bytes with stdio, flushed to the device like the save.
void BM_PlainWriteSynced(benchmark::State& state) {
    const std::vector<char> bytes(FileBytes(), 'x');
    const std::string path = BenchPath("plain-synced.bin");
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fflush(file);
        fsync(fileno(file));
        std::fclose(file);
    }
    SetBytes(state);
}

// Build and write only: no flush to the device and no rename.
void BM_SaveWithoutSync(benchmark::State& state) {
    const std::string path = BenchPath("save-unsynced.zvpt");
    for (auto _ : state) {
        ViewLikeListener view;
        ZVPTFileHelper helper(&view);
        auto* stream = new ZVPT_FileByteStream(path, ZVPT_FILE_MODE_CREATE);
        ZVPT_StreamReleaser releaser(stream);
        if (!helper.BuildFile() || !helper.WriteFile(*stream) || stream->Close(false) != 0) {
            state.SkipWithError("write failed");
        }
    }
    SetBytes(state);
}

// Only the atoms, from the history: no bytes written.
void BM_BuildOnly(benchmark::State& state) {
    for (auto _ : state) {
        ViewLikeListener view;
        ZVPTFileHelper helper(&view);
        if (!helper.BuildFile()) state.SkipWithError("build failed");
    }
    SetBytes(state);
}

void BM_PlainWrite(benchmark::State& state) {
    const std::vector<char> bytes(FileBytes(), 'x');
    const std::string path = BenchPath("plain.bin");
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    SetBytes(state);
}

// Reads, validates and rebuilds a history from the file, the stroke points
// kept in the given form while the atoms are read.
bool LoadIntoHistory(const std::string& path, ZVPT_StrokeReadForm form) {
    ViewLikeListener view;
    ZVPTFileHelper helper(nullptr, &view);
    helper.SetStrokeReadForm(form);
    return helper.LoadFile(path) && view.m_loaded.GetCount() == kStrokes;
}

// Read, validate and rebuild the history from the file, as the view does: the
// stroke points go from the bytes straight into the form the strokes keep.
void BM_Load(benchmark::State& state) {
    const std::string& path = SavedFile();
    for (auto _ : state) {
        if (!LoadIntoHistory(path, ZVPT_StrokeReadForm::kHistoryPoints)) state.SkipWithError("load failed");
    }
    SetBytes(state);
}

// The same through the file's own form: every point read into an entry of its
// atom, then copied into its stroke.
void BM_LoadThroughEntries(benchmark::State& state) {
    const std::string& path = SavedFile();
    for (auto _ : state) {
        if (!LoadIntoHistory(path, ZVPT_StrokeReadForm::kEntries)) state.SkipWithError("load failed");
    }
    SetBytes(state);
}

// Parse into atoms and validate, without rebuilding a history.
void BM_LoadAtomsOnly(benchmark::State& state) {
    const std::string& path = SavedFile();
    for (auto _ : state) {
        ZVPTFileHelper helper;
        if (!helper.LoadFile(path)) state.SkipWithError("load failed");
    }
    SetBytes(state);
}

// The same with the stroke points read in the history's form, as BM_Load reads them.
void BM_LoadAtomsOnlyForHistory(benchmark::State& state) {
    const std::string& path = SavedFile();
    for (auto _ : state) {
        ZVPTFileHelper helper;
        helper.SetStrokeReadForm(ZVPT_StrokeReadForm::kHistoryPoints);
        if (!helper.LoadFile(path)) state.SkipWithError("load failed");
    }
    SetBytes(state);
}

// Only the rebuild of the history from atoms read once in the file's form.
void BM_RebuildOnly(benchmark::State& state) {
    static ZVPTFileHelper* parsed = [] {
        auto* helper = new ZVPTFileHelper;
        if (!helper->LoadFile(SavedFile())) std::abort();
        return helper;
    }();
    for (auto _ : state) {
        ViewLikeListener view;
        view.OnLoadContent(parsed->GetFile()->GetContent());
        if (view.m_loaded.GetCount() != kStrokes) state.SkipWithError("rebuild failed");
    }
    SetBytes(state);
}

void BM_PlainRead(benchmark::State& state) {
    const std::string& path = SavedFile();
    std::vector<char> bytes(FileBytes());
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(got);
    }
    SetBytes(state);
}

// Drops the file's pages from the page cache, so the next read comes from the device.
void EvictFromCache(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// Load (as the view loads) and plain read of a file that is not in the page cache.
void BM_LoadFromDevice(benchmark::State& state) {
    const std::string& path = SavedFile();
    for (auto _ : state) {
        state.PauseTiming();
        EvictFromCache(path);
        state.ResumeTiming();
        if (!LoadIntoHistory(path, ZVPT_StrokeReadForm::kHistoryPoints)) state.SkipWithError("load failed");
    }
    SetBytes(state);
}

void BM_PlainReadFromDevice(benchmark::State& state) {
    const std::string& path = SavedFile();
    std::vector<char> bytes(FileBytes());
    for (auto _ : state) {
        state.PauseTiming();
        EvictFromCache(path);
        state.ResumeTiming();
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(got);
    }
    SetBytes(state);
}

// A lower bound for any load: the plain read, then the points of every stroke
// decoded straight from the bytes into storage of their own, with no atoms, no
// actions and no checks.
void BM_PlainReadIntoPoints(benchmark::State& state) {
    const std::string& path = SavedFile();
    std::vector<std::uint8_t> bytes(FileBytes());
    auto word = [&](std::size_t at) {
        return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
               (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
    };
    auto real = [&](std::size_t at) { return std::bit_cast<float>(word(at)); };
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        std::vector<std::vector<StrokePoint>> strokes;
        strokes.reserve(kStrokes);
        // The content's children follow 'ftyp', 'zvph' and the content's own header.
        for (std::size_t at = 96; at + 36 <= got;) {
            const std::uint32_t count = word(at + 32);
            std::vector<StrokePoint>& points = strokes.emplace_back();
            points.reserve(count);
            for (std::size_t e = at + 36; e < at + 36 + 24 * std::size_t{count}; e += 24) {
                points.push_back({real(e), real(e + 4), real(e + 8), real(e + 12), real(e + 16),
                                  static_cast<std::uint64_t>(real(e + 20))});
            }
            at += word(at);
        }
        if (strokes.size() != kStrokes) state.SkipWithError("read failed");
    }
    SetBytes(state);
}

BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteSynced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWithoutSync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadThroughEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAtomsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAtomsOnlyForHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadIntoPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromDevice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadFromDevice)->Unit(benchmark::kMillisecond);

}  // namespace
