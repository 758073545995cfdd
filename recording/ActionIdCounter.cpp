#include "recording/ActionIdCounter.h"

#include <atomic>

namespace kelm {

namespace {

// Actions are made on the user-interface thread, but tests run several such
// threads in one process; an atomic keeps the ids unique there too.
std::atomic<std::int32_t>& Counter() {
    static std::atomic<std::int32_t> counter{0};
    return counter;
}

}  // namespace

std::int32_t ActionIdCounter::Next() { return Counter().fetch_add(1, std::memory_order_relaxed); }

std::int32_t ActionIdCounter::Peek() { return Counter().load(std::memory_order_relaxed); }

void ActionIdCounter::ResetForTests(std::int32_t next) { Counter().store(next, std::memory_order_relaxed); }

}  // namespace kelm
