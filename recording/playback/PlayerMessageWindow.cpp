#include "recording/playback/PlayerMessageWindow.h"

#include "recording/playback/PlayerMessages.h"

namespace kelm {

PlayerMessageWindow::PlayerMessageWindow(PenTrackPlayerCanvas* canvas, PenTrackPlayerListener* listener)
    : m_canvas(canvas), m_listener(listener) {}

PlayerMessageWindow::~PlayerMessageWindow() { Destroy(); }

void PlayerMessageWindow::InvalidateViewRect(int, int, int, int) {}

void PlayerMessageWindow::InvalidateAll() {}

void PlayerMessageWindow::GetViewSize(int* width, int* height) {
    if (width != nullptr) {
        *width = 0;
    }
    if (height != nullptr) {
        *height = 0;
    }
}

bool PlayerMessageWindow::SendMessage(win::UINT message, win::WPARAM wParam, win::MessageParam&& lParam) {
    return win::Window::SendMessage(message, wParam, std::move(lParam)) != 0;
}

bool PlayerMessageWindow::PostMessage(win::UINT message, win::WPARAM wParam, win::MessageParam&& lParam) {
    return win::Window::PostMessage(message, wParam, std::move(lParam));
}

bool PlayerMessageWindow::SendNotifyMessage(win::UINT message, win::WPARAM wParam, win::MessageParam&& lParam) {
    return win::Window::SendNotifyMessage(message, wParam, std::move(lParam));
}

void PlayerMessageWindow::ShowLoadProgress() {}

void PlayerMessageWindow::SetLoadProgress(int) {}

void PlayerMessageWindow::HideLoadProgress() {}

win::LRESULT PlayerMessageWindow::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == WM_PENCTRL_CANVAS_CALL) {
        return PerformPlayerCanvasCall(m_canvas, wParam, lParam);
    }
    if (message == WM_PENCTRL_PLAYER_NOTIFY) {
        PerformPlayerNotification(m_listener, wParam, lParam);
    }
    return 0;
}

}  // namespace kelm
