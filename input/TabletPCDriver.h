#pragma once

#include <memory>

#include "input/CTabletEventHandler.h"
#include "input/TouchDriver.h"
#include "platform/com/ComPtr.h"
#include "platform/ink/InkInterfaces.h"

namespace kelm {

// The driver of the system: an ink collector attached to the window reports
// on its own thread; the event handler queues packets and posts one
// WM_PENCTRL_TABLET_PACKETS per packet; Pump, on the window's thread, hands
// at most 32 packets per call to the listener.
//
// Destroy the driver on the window's thread. Destruction first disables the
// collector, which waits for the event it may be delivering: no event
// reaches the handler, the queue or the driver once the destructor has begun
// its work. A listener may destroy the driver (with the control) or pump
// messages from inside Pump.
class TabletPCDriver final : public TouchDriver {
public:
    TabletPCDriver();
    ~TabletPCDriver() override;

    // S_OK, or the first failing step's HRESULT; the caller then deletes the
    // driver and goes on without pen input.
    com::HRESULT Attach(win::WindowHandle window, TouchListener* listener) override;
    void Pump() override;

    // For the event handler, on the collector's thread.
    ink::IInkDisp* GetInk() const { return m_ink.Get(); }
    ink::IInkRenderer* GetRenderer() const { return m_renderer.Get(); }
    win::WindowHandle GetWindow() const { return m_window; }
    // For tests that play the collector's part themselves.
    CTabletEventHandler& GetEventHandler() { return m_handler; }

private:
    com::ComPtr<ink::IInkCollector> m_collector;
    com::ComPtr<ink::IInkDisp> m_ink;
    com::ComPtr<ink::IInkRenderer> m_renderer;
    CTabletEventHandler m_handler;
    TouchListener* m_listener = nullptr;
    win::WindowHandle m_window;

    // Pump's guards: a nested Pump (a listener that pumps messages) leaves
    // the packets to the running one, which posts one drain message for each
    // such call when it is done; a listener that ends the driver ends the
    // batch with it.
    bool m_pumping = false;
    int m_skippedPumps = 0;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

}  // namespace kelm
