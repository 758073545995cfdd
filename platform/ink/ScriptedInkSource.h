#pragma once

#include <atomic>
#include <span>
#include <thread>
#include <vector>

#include "platform/ink/InkSample.h"
#include "platform/win/WindowHandle.h"

namespace kelm::ink {

// Plays a timed list of samples into a window's collector as a device would:
// on a thread of its own, each sample when the time source reaches its time
// (relative times: the first sample's time is the start). Samples with the
// same time reach the collector as one report, so several moves of a cursor
// with one time travel in one NewPackets event. The collector sees each
// sample's scripted time on the time source's scale (the start plus its
// offset), however late the thread delivers it.
class ScriptedInkSource {
public:
    ScriptedInkSource() = default;
    ScriptedInkSource(const ScriptedInkSource&) = delete;
    ScriptedInkSource& operator=(const ScriptedInkSource&) = delete;
    // Stops and joins the player.
    ~ScriptedInkSource();

    // Starts playing; false while a play is still running, or when no thread
    // can be started for it (nothing then plays).
    bool Play(win::WindowHandle window, std::vector<InkSample> samples) noexcept;
    // Waits until everything was handed over (or Stop).
    void Wait();
    void Stop();
    // How many samples the collector refused (no enabled collector for the window).
    std::size_t RefusedCount() const { return m_refused.load(); }

    // Hands the samples over at once on the calling thread, grouped by time
    // as Play groups them, each report stamped with the current time.
    static std::size_t FeedNow(win::WindowHandle window, std::span<const InkSample> samples);

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_refused{0};
};

}  // namespace kelm::ink
