#pragma once

// Makes slowness fail an input like a crash: the fuzzers time each input
// themselves, so the limit does not hang on the options a run is given.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace kelm::fuzz {

// Sanitizers slow the code down many times; the limits below are for
// sanitized builds, which is how the fuzzers are built.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELM_FUZZ_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELM_FUZZ_SANITIZED 1
#endif

template <typename Run>
double MillisecondsOf(Run&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs the input; if it takes longer than the limit, runs it once more (a
// busy machine can stall anything once) and aborts when it is slow again.
template <typename Run>
void FailIfSlow(double limitMs, Run&& run) {
    if (MillisecondsOf(run) <= limitMs) return;
    const double again = MillisecondsOf(run);
    if (again <= limitMs) return;
    std::fprintf(stderr, "the input took %.1f ms, over the limit of %.1f ms\n", again, limitMs);
    std::abort();
}

// A limit for work that should grow linearly with the input's size.
inline double LinearLimitMs(std::size_t size, double baseMs, double msPerKilobyte) {
    return baseMs + msPerKilobyte * static_cast<double>(size) / 1024.0;
}

}  // namespace kelm::fuzz
