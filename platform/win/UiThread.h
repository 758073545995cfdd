#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win/Messages.h"
#include "platform/win/WindowHandle.h"

namespace kelm::win {

class MessageQueue;
class Window;

// What the window layer keeps per user-interface thread besides its queue:
// windows waiting for a paint, headless timers, focus, capture, and the state
// of the loops that run there. Internal to the window layer.
struct UiThread {
    static UiThread& Current();

    std::vector<WindowHandle> paintPending;  // in the order they were first invalidated
    std::vector<WindowHandle> timerWindows;  // windows with headless timers
    WindowHandle focus;
    WindowHandle capture;
    bool gtk = false;             // the GTK thread: its queue is a GLib source
    int sourceSuspended = 0;      // GetMessage takes messages itself meanwhile
    int messageLoopDepth = 0;     // RunMessageLoop calls running
    bool quitRequested = false;   // WM_QUIT taken by the GLib source
    int quitCode = 0;
    std::uint64_t dispatched = 0; // messages the GLib source dispatched
    // The earliest time-out of the PumpUntil calls running; the GLib source
    // stops taking messages once it has passed.
    std::chrono::steady_clock::time_point pumpDeadline = std::chrono::steady_clock::time_point::max();

    bool HasIdleWork() const { return !paintPending.empty(); }
    // Fires due headless timers, then paints every dirty window; true when
    // anything ran.
    bool ServeIdle();
    bool ServeTimers();
    bool ServePaints();
    // Milliseconds until the next headless timer, if any.
    std::optional<std::uint64_t> NextTimerDelayMs() const;

    // Moves the focus, sending WM_KILLFOCUS and WM_SETFOCUS.
    void MoveFocus(WindowHandle to);
    // Takes one queued message and dispatches it; false when none was
    // queued. A WM_QUIT of the thread is noted in quitRequested.
    bool DispatchOneQueued();
};

// The window of the calling thread with that handle, or null.
Window* FindOwnWindow(WindowHandle hwnd);

}  // namespace kelm::win
