#pragma once

#include <atomic>

#include "platform/win/MessageParam.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/MessageTypes.h"
#include "platform/win/WindowHandle.h"

namespace kelm::win {

// A window: a handle and one dispatcher, WindowProc, that runs on the thread
// that created the window. Messages sent or posted to it from other threads
// wait in that thread's queue until the thread pumps.
class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Destroys the window if it still exists; must run on its own thread.
    virtual ~Window();

    // Makes the window on the calling thread. False when it already exists or
    // no handle is left.
    bool Create();
    // Ends the window on its own thread: its handle names nothing from now on
    // and its queued messages are dropped, their blocks freed.
    void Destroy();

    // The null handle before Create and after Destroy.
    WindowHandle GetHandle() const { return m_handle; }

    // As the free functions of the same names, addressed to this window. From
    // the window's own thread the handler runs without looking the handle up.
    // The window object must outlive every thread that calls these.
    bool SendNotifyMessage(UINT message, WPARAM wParam, MessageParam&& lParam) {
        if (!IsOwnThread()) {
            return SendNotifyFromOtherThread(message, wParam, std::move(lParam));
        }
        if (!lParam.IsStale()) {
            WindowProc(message, wParam, lParam.Get());
        }
        lParam.Reset();
        return true;
    }
    bool PostMessage(UINT message, WPARAM wParam, MessageParam&& lParam);
    LRESULT SendMessage(UINT message, WPARAM wParam, MessageParam&& lParam);

protected:
    friend LRESULT DispatchToWindow(Window& window, UINT message, WPARAM wParam, LPARAM lParam);

    // The one dispatcher; returns 0 for messages it does not handle.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    bool IsOwnThread() const {
        const MessageQueue* own = MessageQueue::CurrentThreadQueueOrNull();
        return own != nullptr && m_ownerQueue.load(std::memory_order_acquire) == own;
    }
    bool SendNotifyFromOtherThread(UINT message, WPARAM wParam, MessageParam&& lParam);

    WindowHandle m_handle;
    std::atomic<const void*> m_ownerQueue{nullptr};  // the creating thread's queue
};

}  // namespace kelm::win
