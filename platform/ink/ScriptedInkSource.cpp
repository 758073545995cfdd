#include "platform/ink/ScriptedInkSource.h"

#include "platform/ink/InkCollector.h"
#include "platform/ink/ScriptedInkSourceSeam.h"
#include "platform/win/Clock.h"

namespace kelm::ink {

namespace {

std::function<void()>& PlayerStartHook() {
    static std::function<void()> hook;
    return hook;
}

// The end of the run of samples that share the first one's time.
std::size_t ReportEnd(std::span<const InkSample> samples, std::size_t begin) {
    std::size_t end = begin + 1;
    while (end < samples.size() && samples[end].timeMs == samples[begin].timeMs) {
        ++end;
    }
    return end;
}

// Feeds one report stamped with `timeMs` on the GetTickMs scale; the number refused.
std::size_t FeedReport(win::WindowHandle window, std::span<const InkSample> report, std::uint64_t timeMs) {
    std::vector<InkSample> stamped(report.begin(), report.end());
    for (InkSample& sample : stamped) {
        sample.timeMs = timeMs;
    }
    return FeedInkToWindow(window, stamped) ? 0 : stamped.size();
}

}  // namespace

void seam::SetPlayerStartHook(std::function<void()> hook) { PlayerStartHook() = std::move(hook); }

ScriptedInkSource::~ScriptedInkSource() { Stop(); }

bool ScriptedInkSource::Play(win::WindowHandle window, std::vector<InkSample> samples) noexcept {
    if (m_thread.joinable()) {
        return false;
    }
    m_stop.store(false);
    auto player = [this, window, samples = std::move(samples)] {
        if (samples.empty()) {
            return;
        }
        const std::uint64_t start = win::GetTickMs();
        const std::uint64_t firstMs = samples.front().timeMs;
        for (std::size_t begin = 0; begin < samples.size() && !m_stop.load();) {
            const std::uint64_t dueMs = start + (samples[begin].timeMs - firstMs);
            for (std::uint64_t now = win::GetTickMs(); now < dueMs && !m_stop.load(); now = win::GetTickMs()) {
                win::Sleep(static_cast<std::uint32_t>(std::min<std::uint64_t>(dueMs - now, 5)));
            }
            const std::size_t end = ReportEnd(samples, begin);
            // The scripted time, not the time of delivery: a late thread
            // must not make the samples look faster than they were written.
            m_refused += FeedReport(window, std::span<const InkSample>(samples).subspan(begin, end - begin), dueMs);
            begin = end;
        }
    };
    try {
        if (PlayerStartHook()) PlayerStartHook()();
        m_thread = std::thread(std::move(player));
    } catch (...) {
        // No thread to be had, or no memory for one.
        return false;
    }
    return true;
}

void ScriptedInkSource::Wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void ScriptedInkSource::Stop() {
    m_stop.store(true);
    Wait();
}

std::size_t ScriptedInkSource::FeedNow(win::WindowHandle window, std::span<const InkSample> samples) {
    std::size_t refused = 0;
    for (std::size_t begin = 0; begin < samples.size();) {
        const std::size_t end = ReportEnd(samples, begin);
        refused += FeedReport(window, samples.subspan(begin, end - begin), win::GetTickMs());
        begin = end;
    }
    return refused;
}

}  // namespace kelm::ink
