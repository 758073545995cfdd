#include "platform/com/ModuleLock.h"

#include <atomic>

namespace kelm::com {

namespace {
std::atomic<LONG> g_count{0};
}  // namespace

void ModuleLock::ObjectMade() noexcept { g_count.fetch_add(1, std::memory_order_relaxed); }
void ModuleLock::ObjectGone() noexcept { g_count.fetch_sub(1, std::memory_order_acq_rel); }
void ModuleLock::Lock() noexcept { g_count.fetch_add(1, std::memory_order_relaxed); }
void ModuleLock::Unlock() noexcept {
    // A surplus unlock must not make the module look busy forever nor free.
    LONG current = g_count.load(std::memory_order_relaxed);
    while (current > 0 && !g_count.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) {
    }
}
LONG ModuleLock::Count() noexcept { return g_count.load(std::memory_order_acquire); }

}  // namespace kelm::com
