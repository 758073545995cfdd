#include "host/HostWindow.h"

#include "platform/win/Messages.h"

namespace kelm::host {

win::LRESULT HostWindow::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_DESTROY && !m_closed) {
        m_closed = true;
        win::PostQuitMessage(0);
    }
    return Window::WindowProc(message, wParam, lParam);
}

}  // namespace kelm::host
