/*
 * Top-level window procedure: the first WM_DESTROY posts a quit message, and each WM_SIZE gives
 * its client size to the handler before the base procedure runs.
 */
#include "host/HostWindow.h"

#include "platform/win/Messages.h"

namespace kelm::host {

HostWindow::HostWindow() {
    SetResizable(true);
    SetDevicePixels(true);
}

win::LRESULT HostWindow::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_DESTROY && !m_closed) {
        m_closed = true;
        win::PostQuitMessage(0);
    }
    if (message == win::WM_SIZE && m_onSize) {
        const auto size = static_cast<std::uint32_t>(lParam);
        // The low word is the width and the high word the height, so 0x01E00280 gives 640 by 480.
        m_onSize(static_cast<int>(size & 0xFFFF), static_cast<int>(size >> 16));
    }
    return Window::WindowProc(message, wParam, lParam);
}

}  // namespace kelm::host
