#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win/Clock.h"

namespace kelm::host {

// The host's time source: the steady clock plus a lead that a fast pen
// stroke adds to, so that samples delivered at once still carry their
// intended times. The lead only grows, so time never runs backwards.
class HostClock final : public win::TimeSource {
public:
    HostClock();
    ~HostClock() override;
    HostClock(const HostClock&) = delete;
    HostClock& operator=(const HostClock&) = delete;

    std::uint64_t GetTickMs() override;
    void Sleep(std::uint32_t ms) override;
    bool WaitForEvent(win::ManualResetEvent& event, std::uint32_t ms) override;

    void Advance(std::uint64_t ms) { m_leadMs.fetch_add(ms, std::memory_order_acq_rel); }

private:
    std::atomic<std::uint64_t> m_leadMs{0};
    win::TimeSource* m_previous;
};

}  // namespace kelm::host
