#include "platform/com/ControlWindow.h"

#include "platform/com/OleControl.h"

namespace kelm::com {

bool ControlWindow::Create(HWND parent, const RECT& position) {
    if (!win::Window::Create()) return false;
    m_parent = parent;
    m_position = position;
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
    if (resized) {
        SendMessage(WM_SIZE, 0, MakeSizeParam(position.right - position.left, position.bottom - position.top));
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
