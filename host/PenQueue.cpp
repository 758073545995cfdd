#include "host/PenQueue.h"

#include <chrono>
#include <new>
#include <span>

#include "host/HostClock.h"
#include "host/HostedControl.h"
#include "host/PenStroke.h"
#include "platform/ink/ScriptedInkSource.h"
#include "platform/win/MessagePump.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace kelm::host {

using std::chrono::milliseconds;

namespace {

constexpr const char* kNoPenInput = "the control's window takes no pen input";
constexpr const char* kNoPlayer = "the stroke could not be played: no thread could be started for it";

}  // namespace

// A message-only window whose message writes the queued strokes, so that
// whichever loop runs next (a pump of the script's or the window's own loop)
// writes them once nothing is in their way.
class PenQueue::QueueWindow final : public win::Window {
public:
    static constexpr win::UINT kWriteQueued = win::WM_USER + 0x100;
    explicit QueueWindow(PenQueue& queue) : m_queue(queue) {}
    ~QueueWindow() override { Destroy(); }

protected:
    // Runs inside the message loop, under GTK through GLib's C frames:
    // WriteQueued lets no exception out.
    win::LRESULT WindowProc(win::UINT message, win::WPARAM, win::LPARAM) override {
        if (message == kWriteQueued) m_queue.WriteQueued();
        return 0;
    }

private:
    PenQueue& m_queue;
};

std::unique_ptr<PenQueue> PenQueue::Create(HostClock& clock, FailureHandler onQueuedFailure,
                                           milliseconds reportWait) {
    std::unique_ptr<PenQueue> queue(new PenQueue(clock, std::move(onQueuedFailure), reportWait));
    queue->m_window = std::make_unique<QueueWindow>(*queue);
    if (!queue->m_window->Create()) return nullptr;
    return queue;
}

PenQueue::PenQueue(HostClock& clock, FailureHandler onQueuedFailure, milliseconds reportWait)
    : m_clock(clock), m_onQueuedFailure(std::move(onQueuedFailure)), m_reportWait(reportWait) {}

PenQueue::~PenQueue() = default;

PenQueue::Handling::Handling(PenQueue& queue) : m_queue(queue) { ++m_queue.m_handlerDepth; }

PenQueue::Handling::~Handling() {
    --m_queue.m_handlerDepth;
    if (m_queue.CanWriteNow() && !m_queue.m_strokes.empty()) m_queue.PostQueue();
}

void PenQueue::Stop() { m_stopped = true; }

void PenQueue::OnTouch(std::uint64_t serial, bool lift) {
    if (!m_writing || serial != m_writingSerial) return;
    ++m_touches;
    if (lift) ++m_lifts;
}

bool PenQueue::Write(const Target& target, const std::vector<PenPoint>& points, int cursorId, bool fast,
                     std::string* message) {
    std::vector<ink::InkSample> samples;
    if (!MakePenSamples(points, cursorId, &samples, message)) return false;
    if (!CanWriteNow()) {
        // Inside a handler the control takes no new input until the handler
        // returns, and one stroke is written at a time: this one waits its turn.
        m_strokes.push_back({target, std::move(samples), fast});
        PostQueue();
        return false;
    }
    const bool heard = WriteStroke(target, samples, fast, message);
    // Strokes queued by its handlers are written before the call returns.
    win::PumpMessages();
    return heard;
}

void PenQueue::PostQueue() noexcept {
    if (m_posted) return;
    try {
        m_posted = m_window->PostMessage(QueueWindow::kWriteQueued, 0, 0);
    } catch (...) {
        // No memory for the message: the strokes wait for the next post, made
        // when the next stroke or handler is done.
        m_posted = false;
    }
}

void PenQueue::WriteQueued() noexcept {
    m_posted = false;
    // Posted again once the stroke being written or the handler is done.
    if (!CanWriteNow()) return;
    while (!m_strokes.empty() && !m_stopped && CanWriteNow()) {
        QueuedStroke stroke = std::move(m_strokes.front());
        m_strokes.pop_front();
        // Each stroke fails alone, as its own host.pen call would: the
        // strokes behind it are still written.
        const char* failure = nullptr;
        std::string message;
        try {
            if (!stroke.target.control.expired()) WriteStroke(stroke.target, stroke.samples, stroke.fast, &message);
        } catch (const std::bad_alloc&) {
            failure = "out of memory";
        } catch (...) {
            failure = "an unexpected failure";
        }
        if (!m_onQueuedFailure) continue;
        if (failure != nullptr) {
            m_onQueuedFailure(failure);
        } else if (!message.empty()) {
            m_onQueuedFailure(message);
        }
    }
    if (m_stopped) m_strokes.clear();
}

bool PenQueue::WriteStroke(const Target& target, const std::vector<ink::InkSample>& samples, bool fast,
                           std::string* message) {
    const std::shared_ptr<HostedControl> control = target.control.lock();
    if (control == nullptr) return false;
    const win::WindowHandle window = control->GetWindow();
    struct Writing {
        PenQueue& queue;
        Writing(PenQueue& q, std::uint64_t serial) : queue(q) {
            queue.m_writing = true;
            queue.m_writingSerial = serial;
            queue.m_touches = 0;
            queue.m_lifts = 0;
        }
        ~Writing() {
            queue.m_writing = false;
            if (!queue.m_strokes.empty()) queue.PostQueue();
        }
    } writing(*this, target.serial);
    return fast ? WriteFast(window, samples, message) : WriteInRealTime(window, samples, message);
}

bool PenQueue::WriteFast(win::WindowHandle window, const std::vector<ink::InkSample>& samples,
                         std::string* message) {
    m_clock.Hold();
    struct Release {
        HostClock& clock;
        ~Release() { clock.Release(); }
    } release{m_clock};
    // The input driver stamps each report with the clock when it takes it:
    // the clock moves on only once the control heard the report.
    bool waitForEach = true;
    std::uint64_t lastMs = 0;
    for (std::size_t begin = 0; begin < samples.size() && !m_stopped;) {
        std::size_t end = begin + 1;
        // Samples of one time travel in one report, as the scripted source sends them.
        while (end < samples.size() && samples[end].timeMs == samples[begin].timeMs) {
            ++end;
        }
        m_clock.Advance(samples[begin].timeMs - lastMs);
        lastMs = samples[begin].timeMs;
        const std::uint64_t touchesBefore = m_touches;
        const std::span<const ink::InkSample> report(samples.data() + begin, end - begin);
        if (ink::ScriptedInkSource::FeedNow(window, report) > 0) {
            *message = kNoPenInput;
            return false;
        }
        if (waitForEach) {
            // A control that stays silent is not waited for again.
            waitForEach = win::PumpUntil([&] { return m_touches > touchesBefore || m_stopped; }, m_reportWait);
        } else {
            win::PumpMessages();
        }
        begin = end;
    }
    return win::PumpUntil([this] { return LiftHeard(); }, m_reportWait) && !m_stopped;
}

bool PenQueue::WriteInRealTime(win::WindowHandle window, const std::vector<ink::InkSample>& samples,
                               std::string* message) {
    const std::uint64_t firstMs = samples.front().timeMs;
    if (firstMs > 0) win::PumpFor(milliseconds(firstMs));
    ink::ScriptedInkSource source;
    if (!source.Play(window, samples)) {
        *message = kNoPlayer;
        return false;
    }
    // Pumped while the stroke is played, so it shows as it is written.
    win::PumpUntil([&] { return LiftHeard() || source.RefusedCount() > 0; },
                   milliseconds(samples.back().timeMs - firstMs) + m_reportWait);
    if (m_stopped || source.RefusedCount() > 0) {
        // The host ends, or the window takes no input: the rest of the stroke goes nowhere.
        source.Stop();
    } else {
        // Played to its end however late its thread runs: a stroke cut off
        // after its pen-down would stay live in the view with no lift.
        source.Wait();
    }
    if (source.RefusedCount() > 0) {
        *message = kNoPenInput;
        return false;
    }
    return win::PumpUntil([this] { return LiftHeard(); }, m_reportWait) && !m_stopped;
}

}  // namespace kelm::host
