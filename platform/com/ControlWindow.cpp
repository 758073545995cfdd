#include "platform/com/ControlWindow.h"

#include "platform/com/OleControl.h"

namespace kelm::com {

namespace {
gfx::Rect ToRect(const RECT& r) { return gfx::Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; }
}  // namespace

bool ControlWindow::Create(HWND parent, const RECT& position) {
    m_parent = parent;
    m_position = position;
    // A window of ours on this thread holds the control as a child window:
    // a real one on the GTK backend, one in memory when headless. Creating it
    // sends WM_CREATE and WM_SIZE.
    win::Window* parentWindow = win::Window::FromHandle(parent);
    if (parentWindow != nullptr && parentWindow->IsVisual()) {
        // The container's rectangles are in its pixels, and the control draws in the same.
        SetDevicePixels(parentWindow->UsesDevicePixels());
        return CreateChild(win::WindowParent::OfWindow(parentWindow), ToRect(position));
    }
    // Any other parent (none, or a handle that names no window of ours here):
    // a window without a display area, which still carries the messages.
    if (!win::Window::Create()) return false;
    if (SendMessage(WM_CREATE, 0, 0) == -1) {
        Destroy();
        return false;
    }
    SendMessage(WM_SIZE, 0, MakeSizeParam(position.right - position.left, position.bottom - position.top));
    return true;
}

void ControlWindow::SetPosition(const RECT& position) {
    const bool resized = position.right - position.left != m_position.right - m_position.left ||
                         position.bottom - position.top != m_position.bottom - m_position.top;
    m_position = position;
    if (IsVisual()) {
        SetRect(ToRect(position));
        return;
    }
    if (resized) {
        SendMessage(WM_SIZE, 0, MakeSizeParam(position.right - position.left, position.bottom - position.top));
    }
}

void ControlWindow::OnPaint(gfx::Graphics& graphics, const gfx::Rect& invalid) {
    if (m_control.IsDestroying()) return;
    const ComPtr<IUnknown> keep(m_control.GetUnknown());
    const RECT bounds{0, 0, GetClientWidth(), GetClientHeight()};
    const RECT dirty{invalid.X, invalid.Y, invalid.X + invalid.Width, invalid.Y + invalid.Height};
    try {
        m_control.OnDraw(graphics, bounds, dirty);
    } catch (...) {
        // A failed paint leaves the old pixels.
    }
}

win::LRESULT ControlWindow::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    // A host may release the control from an event that a message fires.
    ComPtr<IUnknown> keep;
    if (!m_control.IsDestroying()) keep = ComPtr<IUnknown>(m_control.GetUnknown());
    try {
        return m_control.WindowProc(message, wParam, lParam);
    } catch (...) {
        return message == WM_CREATE ? -1 : 0;
    }
}

}  // namespace kelm::com
