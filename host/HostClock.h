#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win/Clock.h"

namespace kelm::host {

// The host's time source: the steady clock plus a lead that a fast pen
// stroke adds to, so that samples delivered at once still carry their
// intended times. While held (during a fast stroke) the clock moves only by
// what Advance adds, so those times are exact; released, it runs on from
// there with the steady clock. It never runs backwards.
class HostClock final : public win::TimeSource {
public:
    HostClock();
    ~HostClock() override;
    HostClock(const HostClock&) = delete;
    HostClock& operator=(const HostClock&) = delete;

    std::uint64_t GetTickMs() override;
    void Sleep(std::uint32_t ms) override;
    bool WaitForEvent(win::ManualResetEvent& event, std::uint32_t ms) override;

    void Advance(std::uint64_t ms);
    void Hold();
    void Release();

private:
    std::atomic<std::uint64_t> m_leadMs{0};
    // While held: the time in force, else kNotHeld.
    static constexpr std::uint64_t kNotHeld = ~std::uint64_t{0};
    std::atomic<std::uint64_t> m_heldMs{kNotHeld};
    win::TimeSource* m_previous;
};

}  // namespace kelm::host
