/*
 * Lets tests drive time through a shared State: threads that sleep or wait on the clock park until
 * Advance reaches their wake time, their event is set, or auto-advance is turned on. Each park
 * lists a Sleeper held on the parking thread's stack; releasing it marks it and adds its thread to
 * `running`, and Settle waits for that set to empty as threads park again or end. Construction
 * installs the clock as the time source and destruction restores the previous one.
 */
#include "platform/win/ManualClock.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/win/ManualResetEvent.h"

namespace kelm::win {

namespace {

// Caps at the maximum instead of wrapping, so a long wait near the top never gets a wake time in
// the past. Example: a = max-5, b = 10 gives max.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

struct ManualClock::State {
    struct Sleeper {
        std::thread::id thread;
        std::uint64_t wakeMs = 0;
        ManualResetEvent* event = nullptr;
        bool released = false;
    };

    // Under mutex, except `now`, which any thread reads.
    std::mutex mutex;
    std::condition_variable changed;
    // Atomic so GetTickMs can read it without the mutex; writers still store it under the mutex.
    std::atomic<std::uint64_t> now{0};
    bool autoAdvance = false;
    // Points into the stacks of parked threads; each entry is valid only while its thread is
    // inside Park, which erases it before returning.
    std::vector<Sleeper*> sleepers;
    // Threads woken by the clock that have not parked again or ended yet.
    std::unordered_set<std::thread::id> running;

    // A released sleeper stays listed until its thread runs again; the flag keeps it out of
    // SleeperCount and WaitForSleepers from then on.
    void Release(Sleeper* sleeper) {
        if (!sleeper->released) {
            sleeper->released = true;
            running.insert(sleeper->thread);
        }
    }
};

namespace {

// Tells the clock a thread has ended, so Settle stops waiting for it.
struct ThreadExitNotice {
    std::weak_ptr<ManualClock::State> state;

    ~ThreadExitNotice() {
        if (auto locked = state.lock()) {
            std::lock_guard<std::mutex> lock(locked->mutex);
            locked->running.erase(std::this_thread::get_id());
            locked->changed.notify_all();
        }
    }
};

// Its destructor runs as each thread ends; the weak pointer lets a thread outlive the clock
// without touching freed state.
thread_local ThreadExitNotice t_exitNotice;

}  // namespace

ManualClock::ManualClock(std::uint64_t startMs) : m_state(std::make_shared<State>()), m_previous(nullptr) {
    m_state->now.store(startMs);
    m_previous = &CurrentTimeSource();
    SetTimeSource(this);
}

ManualClock::~ManualClock() { SetTimeSource(m_previous); }

std::uint64_t ManualClock::GetTickMs() { return m_state->now.load(std::memory_order_acquire); }

void ManualClock::Sleep(std::uint32_t ms) { Park(nullptr, ms); }

bool ManualClock::WaitForEvent(ManualResetEvent& event, std::uint32_t ms) { return Park(&event, ms); }

bool ManualClock::Park(ManualResetEvent* event, std::uint32_t ms) {
    State& state = *m_state;
    t_exitNotice.state = m_state;
    std::unique_lock<std::mutex> lock(state.mutex);
    // A thread parking again no longer counts as running, so Settle may finish.
    state.running.erase(std::this_thread::get_id());
    // An event already set returns at once without parking; the notify lets Settle see the thread
    // has left `running`.
    if (event != nullptr && event->IsSet()) {
        state.changed.notify_all();
        return true;
    }
    // No sleeper is listed here: the shared time moves on by this thread's own wait, and an event
    // wait reports only whether the event was set by then.
    if (state.autoAdvance) {
        state.now.store(SaturatingAdd(state.now.load(), ms), std::memory_order_release);
        state.changed.notify_all();
        return event != nullptr && event->IsSet();
    }
    State::Sleeper self{std::this_thread::get_id(), SaturatingAdd(state.now.load(), ms), event, false};
    state.sleepers.push_back(&self);
    state.changed.notify_all();
    // Woken either by a release or by the time alone, as with a zero wait, whose wake time equals
    // the current time.
    state.changed.wait(lock, [&] { return self.released || state.now.load() >= self.wakeMs; });
    std::erase(state.sleepers, &self);
    // A thread that woke without Release was never added to `running`, so it adds itself and
    // Settle waits for it too.
    if (!self.released) {
        state.running.insert(self.thread);
    }
    return event != nullptr && event->IsSet();
}

void ManualClock::OnEventSet() {
    State& state = *m_state;
    std::lock_guard<std::mutex> lock(state.mutex);
    for (State::Sleeper* sleeper : state.sleepers) {
        if (sleeper->event != nullptr && sleeper->event->IsSet()) {
            state.Release(sleeper);
        }
    }
    state.changed.notify_all();
}

// Turning it on releases every parked thread, since none would wake otherwise; turning it off lets
// later sleeps park again.
void ManualClock::SetAutoAdvance(bool on) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->autoAdvance = on;
    if (on) {
        for (State::Sleeper* sleeper : m_state->sleepers) {
            m_state->Release(sleeper);
        }
    }
    m_state->changed.notify_all();
}

// Example: at 1000 with sleepers due at 1100 and 1200, Advance(100) releases only the first.
void ManualClock::Advance(std::uint64_t ms) {
    State& state = *m_state;
    std::lock_guard<std::mutex> lock(state.mutex);
    const std::uint64_t now = SaturatingAdd(state.now.load(), ms);
    state.now.store(now, std::memory_order_release);
    for (State::Sleeper* sleeper : state.sleepers) {
        if (sleeper->wakeMs <= now) {
            state.Release(sleeper);
        }
    }
    state.changed.notify_all();
}

// The lock is dropped before Advance, which takes it again. Example: at 1000 with the earliest
// wake at 1100, this calls Advance(100); a wake time already passed gives Advance(0), which still
// releases that sleeper.
bool ManualClock::AdvanceToNextWake() {
    std::uint64_t wakeMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->sleepers.empty()) {
            return false;
        }
        wakeMs = std::numeric_limits<std::uint64_t>::max();
        for (const State::Sleeper* sleeper : m_state->sleepers) {
            wakeMs = std::min(wakeMs, sleeper->wakeMs);
        }
    }
    const std::uint64_t now = GetTickMs();
    Advance(wakeMs > now ? wakeMs - now : 0);
    return true;
}

bool ManualClock::AdvanceAndSettle(std::uint64_t ms) {
    Advance(ms);
    return Settle();
}

std::size_t ManualClock::SleeperCount() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    std::size_t parked = 0;
    for (const State::Sleeper* sleeper : m_state->sleepers) {
        parked += sleeper->released ? 0 : 1;
    }
    return parked;
}

bool ManualClock::WaitForSleepers(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->changed.wait_for(lock, timeout, [&] {
        std::size_t parked = 0;
        for (const State::Sleeper* sleeper : m_state->sleepers) {
            parked += sleeper->released ? 0 : 1;
        }
        return parked >= count;
    });
}

// Runs out in real time; false when some woken thread has neither parked again nor ended by then.
bool ManualClock::Settle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->changed.wait_for(lock, timeout, [&] { return m_state->running.empty(); });
}

}  // namespace kelm::win
