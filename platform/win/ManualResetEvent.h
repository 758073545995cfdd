#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kelm::win {

// An event that stays set until it is reset, private to its owner. Timed
// waits run on the current time source, so a test clock can drive them.
class ManualResetEvent {
public:
    ManualResetEvent() = default;
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const { return m_set.load(std::memory_order_acquire); }
    // Waits without limit.
    void Wait();
    // Waits at most `ms` milliseconds of the current time source; true when set.
    bool Wait(std::uint32_t ms);

    // For time sources: waits in real time, at most until `deadline`.
    template <class TimePoint>
    bool WaitUntilRealTime(TimePoint deadline) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_until(lock, deadline, [this] { return IsSet(); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<bool> m_set{false};
};

}  // namespace kelm::win
