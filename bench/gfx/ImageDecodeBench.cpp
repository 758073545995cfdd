// What a failing image costs: the time LoadImageFromBytes takes to refuse each
// hostile input, and the peak memory of a process that does nothing else
// (peak_MB, measured in a child: the resident size the decode added).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <span>

#include <benchmark/benchmark.h>

#include "platform/gfx/ImageCodec.h"
#include "tests/platform/gfx/HostileImages.h"

namespace {

using kelm::gfx::LoadImageFromBytes;
using kelm::gfx::test::HostileImage;

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The resident memory a decode in a fresh child adds to what the child had.
double ChildPeakMB(const HostileImage& image) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const long before = PeakKiB();
        auto decoded = LoadImageFromBytes(std::span<const std::uint8_t>(image.bytes));
        long added = PeakKiB() - before;
        if (write(pipeFds[1], &added, sizeof added) != sizeof added) _exit(1);
        _exit(decoded ? 2 : 0);
    }
    close(pipeFds[1]);
    long added = -1;
    if (read(pipeFds[0], &added, sizeof added) != sizeof added) added = -1;
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<double>(added) / 1024.0;
}

void DecodeHostile(benchmark::State& state, const HostileImage* image) {
    bool failed = true;
    for (auto _ : state) {
        auto decoded = LoadImageFromBytes(std::span<const std::uint8_t>(image->bytes));
        failed = failed && !decoded;
        benchmark::DoNotOptimize(decoded.get());
    }
    state.counters["failed"] = failed ? 1 : 0;
    state.counters["input_KB"] = static_cast<double>(image->bytes.size()) / 1024.0;
    state.counters["peak_MB"] = ChildPeakMB(*image);
}

const bool kRegistered = [] {
    for (const HostileImage& image : kelm::gfx::test::HostileImages()) {
        benchmark::RegisterBenchmark(("DecodeHostile/" + image.name).c_str(), DecodeHostile, &image)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
    }
    return true;
}();

}  // namespace
