#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/win/Clock.h"

namespace kelm::win {

// A clock that tests drive. While it exists it is the time source: time
// stands still until the test advances it, and every thread that sleeps or
// waits on it is parked until its wake time is reached (or its event is set).
// So a test can let a worker run tick by tick without waiting in real time:
//
//     ManualClock clock(1000);
//     ... start the worker ...
//     clock.WaitForSleepers(1);      // the worker is parked
//     clock.AdvanceAndSettle(100);   // it runs one tick and parks again (or ends)
//
// In auto-advance mode nothing is parked: each sleep moves the clock on by
// its own length and returns, so workers run at full speed.
class ManualClock : public TimeSource {
public:
    explicit ManualClock(std::uint64_t startMs = 0);
    ~ManualClock() override;

    std::uint64_t GetTickMs() override;
    void Sleep(std::uint32_t ms) override;
    bool WaitForEvent(ManualResetEvent& event, std::uint32_t ms) override;
    void OnEventSet() override;

    void SetAutoAdvance(bool on);
    // Moves the time on and wakes every sleeper whose time has come.
    void Advance(std::uint64_t ms);
    // Advances to the earliest wake time of the parked threads; false when none is parked.
    bool AdvanceToNextWake();
    // Advance, then Settle.
    bool AdvanceAndSettle(std::uint64_t ms);

    // The number of threads parked on this clock.
    std::size_t SleeperCount() const;
    // Waits (in real time, as a safeguard) until at least `count` threads are parked.
    bool WaitForSleepers(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until every thread this clock woke is parked again or has ended.
    bool Settle(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    struct State;  // internal

private:
    bool Park(ManualResetEvent* event, std::uint32_t ms);

    std::shared_ptr<State> m_state;
    TimeSource* m_previous;
};

}  // namespace kelm::win
