#pragma once

#include <cstdint>

namespace kelm::win {

class ManualResetEvent;

// Where time comes from: the steady clock, or a clock that tests drive.
class TimeSource {
public:
    virtual ~TimeSource() = default;

    virtual std::uint64_t GetTickMs() = 0;
    virtual void Sleep(std::uint32_t ms) = 0;
    // Waits until the event is set or `ms` milliseconds passed; true when set.
    virtual bool WaitForEvent(ManualResetEvent& event, std::uint32_t ms) = 0;
    // Called after any event was set, so a source that parks waiting threads
    // of its own can wake them.
    virtual void OnEventSet() {}
};

// Milliseconds since the process started, on the current time source; never
// decreases. Safe from any thread.
std::uint64_t GetTickMs();
void Sleep(std::uint32_t ms);

// Replaces the time source; null restores the steady clock. Swap it only
// while no thread waits on the old one.
void SetTimeSource(TimeSource* source);
TimeSource& CurrentTimeSource();

}  // namespace kelm::win
