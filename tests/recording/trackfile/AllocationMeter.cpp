// Replaces the global allocation functions of the test program that links it,
// so a test can see the peak of memory held while a file is read.
#include "tests/recording/trackfile/AllocationMeter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_held{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_allocations{0};

// Keeps max_align_t alignment for the caller's block.
constexpr std::size_t kPrefix = alignof(std::max_align_t);

void* Allocate(std::size_t n) {
    void* block = std::malloc(n + kPrefix);
    if (block == nullptr) return nullptr;
    *static_cast<std::size_t*>(block) = n;
    g_allocations.fetch_add(1);
    std::size_t held = g_held.fetch_add(n) + n;
    std::size_t peak = g_peak.load();
    while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
    }
    return static_cast<char*>(block) + kPrefix;
}

void Free(void* p) noexcept {
    if (p == nullptr) return;
    char* block = static_cast<char*>(p) - kPrefix;
    g_held.fetch_sub(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace

#include "tests/ReplacedAllocationFunctions.h"

namespace kelm::test {

AllocationMeter::AllocationMeter() : m_start(g_held.load()), m_startAllocations(g_allocations.load()) {
    g_peak.store(m_start);
}

std::size_t AllocationMeter::Allocations() const { return g_allocations.load() - m_startAllocations; }

std::size_t AllocationMeter::PeakBytes() const {
    std::size_t peak = g_peak.load();
    return peak > m_start ? peak - m_start : 0;
}

}  // namespace kelm::test
