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
    bool SendNotifyMessage(UINT message, WPARAM wParam, MessageParam lParam) noexcept {
        return SendNotifyThrough(message, wParam, lParam,
                                 [this](UINT m, WPARAM w, LPARAM l) { WindowProc(m, w, l); });
    }
    bool PostMessage(UINT message, WPARAM wParam, MessageParam lParam);
    LRESULT SendMessage(UINT message, WPARAM wParam, MessageParam lParam);

protected:
    friend LRESULT DispatchToWindow(Window& window, UINT message, WPARAM wParam, LPARAM lParam);

    // The one dispatcher; returns 0 for messages it does not handle.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // SendNotifyMessage with the own-thread handling given as `handle`, which
    // must do what WindowProc does. A window class whose calls are hot uses
    // it to have its handler inlined instead of dispatched.
    template <class Handle>
    bool SendNotifyThrough(UINT message, WPARAM wParam, MessageParam lParam, Handle&& handle) noexcept {
        if (!IsOwnThread()) [[unlikely]] {
            return SendNotifyFromOtherThread(message, wParam, lParam);
        }
        handle(message, wParam, lParam.Get());
        return true;
    }

private:
    // The owner of a window that does not exist: no thread's queue.
    static inline const char kNoOwner = 0;

    // One comparison: a thread without a queue has none, and a window that
    // does not exist has the no-owner mark. Only the owning thread ever
    // writes the owner, so a relaxed read tells every thread the truth about
    // itself.
    bool IsOwnThread() const {
        return m_ownerQueue.load(std::memory_order_relaxed) == MessageQueue::CurrentThreadQueueOrNull();
    }
    bool SendNotifyFromOtherThread(UINT message, WPARAM wParam, MessageParam lParam) noexcept;

    WindowHandle m_handle;
    std::atomic<const void*> m_ownerQueue{&kNoOwner};  // the creating thread's queue
};

}  // namespace kelm::win
