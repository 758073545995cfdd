#pragma once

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

protected:
    friend LRESULT DispatchToWindow(Window& window, UINT message, WPARAM wParam, LPARAM lParam);

    // The one dispatcher; returns 0 for messages it does not handle.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    WindowHandle m_handle;
};

}  // namespace kelm::win
