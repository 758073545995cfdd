/*
 * Keeps a set flag under a mutex and condition variable; Set wakes untimed waiters directly and
 * then tells the current time source, so a timed wait parked on a test clock is released too.
 */
#include "platform/win/ManualResetEvent.h"

#include "platform/win/Clock.h"

namespace kelm::win {

void ManualResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set.store(true, std::memory_order_release);
    }
    m_changed.notify_all();
    CurrentTimeSource().OnEventSet();
}

void ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set.store(false, std::memory_order_release);
}

void ManualResetEvent::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return IsSet(); });
}

bool ManualResetEvent::Wait(std::uint32_t ms) {
    if (IsSet()) {
        return true;
    }
    return CurrentTimeSource().WaitForEvent(*this, ms);
}

}  // namespace kelm::win
