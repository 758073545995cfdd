#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ink/InkSample.h"
#include "platform/win/WindowHandle.h"

namespace kelm::host {

class HostClock;
class HostedControl;
struct PenPoint;

// The strokes of host.pen, written into the controls one at a time through
// their input drivers, as a tablet writes. A stroke asked for while another
// is written, or while an event handler runs (the control takes no new input
// until the handler returns), waits its turn: it is written by whichever
// message loop runs next once nothing is in its way, so before the outer
// host.pen returns, or in the window's own loop.
class PenQueue {
public:
    // A control to write in; `serial` tells its reports from the others'.
    struct Target {
        std::weak_ptr<HostedControl> control;
        std::uint64_t serial = 0;
    };
    // Hears why a queued stroke could not be written; it must not throw.
    using FailureHandler = std::function<void(std::string_view message)>;

    // How long a stroke waits for the control to take one report, its lift
    // included, before it counts the report unheard: far beyond what a loaded
    // machine or a sanitizer takes, since a late report must not count as
    // unheard.
    static constexpr std::chrono::milliseconds kReportWait{10000};

    // Fast strokes move `clock` on by their delays; each report is waited for
    // up to `reportWait`. Null when the queue's message window cannot be made.
    static std::unique_ptr<PenQueue> Create(HostClock& clock, FailureHandler onQueuedFailure,
                                            std::chrono::milliseconds reportWait = kReportWait);
    ~PenQueue();
    PenQueue(const PenQueue&) = delete;
    PenQueue& operator=(const PenQueue&) = delete;

    // Writes the stroke now, or queues it behind the stroke being written or
    // the handler that runs. True when this stroke's own lift was heard; a
    // queued one gives false at once. With `fast` the samples arrive at once
    // and the clock moves on by each delay instead, so the control sees the
    // same times. False with a message for points that make no stroke, a
    // window that takes no pen input or a stroke that could not be played.
    bool Write(const Target& target, const std::vector<PenPoint>& points, int cursorId, bool fast,
               std::string* message);

    // A control reported a touch (`lift` for the end of its stroke).
    void OnTouch(std::uint64_t serial, bool lift);

    // Held while an event handler runs: strokes asked for meanwhile wait
    // until the last handler returns.
    class Handling {
    public:
        explicit Handling(PenQueue& queue);
        ~Handling();
        Handling(const Handling&) = delete;
        Handling& operator=(const Handling&) = delete;

    private:
        PenQueue& m_queue;
    };

    // The host ends: the stroke being written stops where it is (nothing more
    // of it is handed to the control, so its lift may never come), and no
    // queued stroke is written.
    void Stop();

private:
    struct QueuedStroke {
        Target target;
        std::vector<ink::InkSample> samples;
        bool fast = false;
    };
    class QueueWindow;

    PenQueue(HostClock& clock, FailureHandler onQueuedFailure, std::chrono::milliseconds reportWait);
    bool CanWriteNow() const { return !m_writing && m_handlerDepth == 0; }
    bool WriteStroke(const Target& target, const std::vector<ink::InkSample>& samples, bool fast,
                     std::string* message);
    // The two ways a stroke reaches the control: each report at once with the
    // clock moved on, or each report at its time.
    bool WriteFast(win::WindowHandle window, const std::vector<ink::InkSample>& samples, std::string* message);
    bool WriteInRealTime(win::WindowHandle window, const std::vector<ink::InkSample>& samples, std::string* message);
    bool LiftHeard() const { return m_lifts > 0 || m_stopped; }
    void PostQueue() noexcept;
    void WriteQueued() noexcept;

    HostClock& m_clock;
    FailureHandler m_onQueuedFailure;
    std::chrono::milliseconds m_reportWait;
    std::unique_ptr<QueueWindow> m_window;
    std::deque<QueuedStroke> m_strokes;
    bool m_posted = false;
    bool m_writing = false;
    // Of the stroke being written: its control's serial and the reports heard.
    std::uint64_t m_writingSerial = 0;
    std::uint64_t m_touches = 0;
    std::uint64_t m_lifts = 0;
    int m_handlerDepth = 0;
    bool m_stopped = false;
};

}  // namespace kelm::host
