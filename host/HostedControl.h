#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/win/WindowHandle.h"

namespace kelm::gfx {
class Bitmap;
}

namespace kelm::host {

class EventSink;

// One pen control as the host holds it: created by ProgID through the
// registry and the module's class factory (or the host's own module, as
// ControlModule finds it), activated in place in the host's window, its
// events heard through a connection-point sink.
class HostedControl {
public:
    // Called with the event's DISPID and arguments in order.
    using EventHandler = std::function<void(com::DISPID id, std::vector<com::Variant>& args)>;

    // Null with a message when the control cannot be created or activated.
    static std::unique_ptr<HostedControl> Create(win::WindowHandle parent, int width, int height,
                                                 EventHandler onEvent, std::string* message);
    ~HostedControl();
    HostedControl(const HostedControl&) = delete;
    HostedControl& operator=(const HostedControl&) = delete;

    com::IDispatch* GetDispatch() const { return m_dispatch.Get(); }
    // The control's own window: where pen input goes.
    win::WindowHandle GetWindow() const;
    // Draws the control through its view object, at its size.
    std::unique_ptr<gfx::Bitmap> Draw() const;
    // Gives the control a new size in its window's parent, as a container
    // does (IOleInPlaceObject::SetObjectRects): its window gets WM_SIZE.
    void SetSize(int width, int height);

private:
    HostedControl() = default;

    com::ComPtr<com::IDispatch> m_dispatch;
    com::ComPtr<EventSink> m_sink;
    com::ComPtr<com::IConnectionPoint> m_point;
    com::DWORD m_cookie = 0;
    int m_width = 0;
    int m_height = 0;
};

// The names of the control's events, by DISPID; null for another id.
const char* EventName(com::DISPID id);
com::DISPID EventId(const std::string& name);

}  // namespace kelm::host
