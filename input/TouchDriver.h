#pragma once

#include "platform/com/HResult.h"
#include "platform/win/WindowHandle.h"

namespace kelm {

class TouchListener;

// Brings pen, touch and mouse input of a window to a TouchListener. The order
// of the virtual operations is part of the contract.
class TouchDriver {
public:
    virtual ~TouchDriver() = default;

    // Starts collecting the window's input for the listener (neither owned;
    // both must outlive the driver). The window must belong to the calling
    // thread, which is then the driver's user-interface thread.
    virtual com::HRESULT Attach(win::WindowHandle window, TouchListener* listener) = 0;
    virtual void OnSize(int, int) {}
    // Returns 1; kept for its place in the order.
    virtual int Reserved(void*) { return 1; }
    virtual void OnSetFocus(win::WindowHandle) {}
    virtual void OnKillFocus(win::WindowHandle) {}
    // Hands queued packets to the listener; called once per
    // WM_PENCTRL_TABLET_PACKETS on the user-interface thread.
    virtual void Pump() {}
};

}  // namespace kelm
