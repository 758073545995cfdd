/*
 * Implements a time source that reads the steady clock plus a stored lead, or a frozen value while
 * held. It installs itself process-wide from construction until destruction, and Advance, Hold and
 * Release move it between the two states.
 */
#include "host/HostClock.h"

#include <chrono>
#include <thread>

#include "platform/win/ManualResetEvent.h"

namespace kelm::host {

namespace {

std::uint64_t SteadyMs() {
    // The origin is taken at the first call, so the count starts from then.
    static const auto origin = std::chrono::steady_clock::now();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count());
}

}  // namespace

HostClock::HostClock() : m_previous(&win::CurrentTimeSource()) {
    // Starts where the clock in force stands, so nothing sees time go back.
    const std::uint64_t now = m_previous->GetTickMs();
    const std::uint64_t steady = SteadyMs();
    // Example: a previous source at 5000 with SteadyMs 0 gives a lead of 5000. If the steady count
    // is already ahead, the lead stays 0.
    m_leadMs.store(now > steady ? now - steady : 0);
    win::SetTimeSource(this);
}

HostClock::~HostClock() { win::SetTimeSource(nullptr); }

std::uint64_t HostClock::GetTickMs() {
    const std::uint64_t held = m_heldMs.load(std::memory_order_acquire);
    return held != kNotHeld ? held : SteadyMs() + m_leadMs.load(std::memory_order_acquire);
}

void HostClock::Advance(std::uint64_t ms) {
    // While held, Advance moves the frozen time; otherwise it pushes the running clock forward
    // through the lead.
    if (m_heldMs.load(std::memory_order_acquire) != kNotHeld) {
        m_heldMs.fetch_add(ms, std::memory_order_acq_rel);
    } else {
        m_leadMs.fetch_add(ms, std::memory_order_acq_rel);
    }
}

void HostClock::Hold() {
    if (m_heldMs.load(std::memory_order_acquire) == kNotHeld) m_heldMs.store(GetTickMs(), std::memory_order_release);
}

void HostClock::Release() {
    const std::uint64_t held = m_heldMs.load(std::memory_order_acquire);
    if (held == kNotHeld) return;
    // Runs on from the held time, or later if the steady clock is already past it.
    const std::uint64_t steady = SteadyMs();
    // Example: held 10000, steady 9000 and lead 500 give 9500, so the lead becomes 1000 and time
    // resumes at 10000. A clock already at or past the held time keeps its lead.
    if (held > steady + m_leadMs.load(std::memory_order_acquire)) {
        m_leadMs.store(held - steady, std::memory_order_release);
    }
    m_heldMs.store(kNotHeld, std::memory_order_release);
}

void HostClock::Sleep(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool HostClock::WaitForEvent(win::ManualResetEvent& event, std::uint32_t ms) {
    // Waits in real time, unaffected by hold or lead.
    return event.WaitUntilRealTime(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

}  // namespace kelm::host
