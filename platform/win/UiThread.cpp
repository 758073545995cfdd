/*
 * Keeps per-thread window-layer state. It looks up the calling thread's windows, serves pending
 * paints, moves focus with its notifications, and dispatches one queued message at a time for the
 * GLib source.
 */
#include "platform/win/UiThread.h"

#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"
#include "platform/win/WindowTable.h"

namespace kelm::win {

namespace {

// True only when the window and every ancestor up its parent chain are shown.
bool IsShownWithParents(const Window& window) {
    for (const Window* w = &window; w != nullptr; w = w->GetParent()) {
        if (!w->IsShown()) {
            return false;
        }
    }
    return true;
}

}  // namespace

UiThread& UiThread::Current() {
    // One instance per thread, built on first use on that thread.
    thread_local UiThread thread;
    return thread;
}

Window* FindOwnWindow(WindowHandle hwnd) {
    return WindowTable::Instance().FindOwnWindow(hwnd, MessageQueue::CurrentThreadQueueOrNull());
}

bool UiThread::ServeIdle() {
    // Timers run first, so paints they cause are served in the same pass. Storing the timer result
    // first keeps ServePaints from being skipped by short-circuiting.
    const bool fired = ServeTimers();
    return ServePaints() || fired;
}

bool UiThread::ServePaints() {
    if (paintPending.empty()) {
        return false;
    }
    // Windows invalidated by these paints wait for the next idle pass.
    std::vector<WindowHandle> due;
    // The swap also means the function returns true even when every entry was skipped.
    due.swap(paintPending);
    for (const WindowHandle hwnd : due) {
        Window* window = FindOwnWindow(hwnd);
        // A hidden window keeps its dirty area until it is shown.
        if (window != nullptr && window->IsVisual() && window->m_dirty.Width > 0 && IsShownWithParents(*window)) {
            window->Paint();
        }
    }
    return true;
}

void UiThread::MoveFocus(WindowHandle to) {
    if (focus == to) {
        return;
    }
    const WindowHandle from = focus;
    // The focus is recorded before any handler runs, so inside WM_KILLFOCUS the loser already sees
    // the new focus.
    focus = to;
    if (Window* loser = FindOwnWindow(from); loser != nullptr) {
        loser->WindowProc(WM_KILLFOCUS, static_cast<WPARAM>(to.index), 0);
    }
    // The loser's handler may have moved the focus on.
    if (focus == to) {
        if (Window* winner = FindOwnWindow(to); winner != nullptr) {
            winner->WindowProc(WM_SETFOCUS, static_cast<WPARAM>(from.index), 0);
        }
    }
}

bool UiThread::DispatchOneQueued() {
    Message msg;
    if (!MessageQueue::ForCurrentThread()->TryPop(&msg)) {
        return false;
    }
    // The thread's quit is only noted for the loop that runs here; it is neither dispatched nor
    // counted in dispatched.
    if (msg.hwnd.IsNull() && msg.message == WM_QUIT) {
        quitRequested = true;
        quitCode = static_cast<int>(msg.wParam);
        return true;
    }
    ++dispatched;
    DispatchMessage(&msg);
    return true;
}

}  // namespace kelm::win
