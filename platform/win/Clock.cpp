#include "platform/win/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win/ManualResetEvent.h"

namespace kelm::win {

namespace {

// The steady clock in milliseconds from the start of the process, so that
// times held in floats stay exact to the millisecond for hours.
class SteadyTimeSource : public TimeSource {
public:
    std::uint64_t GetTickMs() override {
        const auto elapsed = std::chrono::steady_clock::now() - Origin();
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }
    void Sleep(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    bool WaitForEvent(ManualResetEvent& event, std::uint32_t ms) override {
        return event.WaitUntilRealTime(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
    }

    static std::chrono::steady_clock::time_point Origin() {
        static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
        return origin;
    }
};

SteadyTimeSource& Steady() {
    static SteadyTimeSource source;
    return source;
}

// Fixes the origin while the process loads, before any caller asks.
[[maybe_unused]] const bool g_originFixed = (SteadyTimeSource::Origin(), true);

std::atomic<TimeSource*> g_source{nullptr};

}  // namespace

TimeSource& CurrentTimeSource() {
    TimeSource* source = g_source.load(std::memory_order_acquire);
    return source != nullptr ? *source : Steady();
}

std::uint64_t GetTickMs() { return CurrentTimeSource().GetTickMs(); }

void Sleep(std::uint32_t ms) { CurrentTimeSource().Sleep(ms); }

void SetTimeSource(TimeSource* source) { g_source.store(source, std::memory_order_release); }

}  // namespace kelm::win
