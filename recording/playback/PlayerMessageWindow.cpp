/*
 * Performs the player's two messages on a canvas and a listener on the window's thread. They can
 * arrive through the window procedure, a send, a post or the inlined notify path, and all of these
 * end in Handle. The view callbacks it must provide as a WritingWindow do nothing and report a
 * zero size.
 */
#include "recording/playback/PlayerMessageWindow.h"

#include "recording/playback/NoPlayerCanvas.h"
#include "recording/playback/PlayerMessages.h"

namespace kelm {

[[gnu::always_inline]] inline win::LRESULT PlayerMessageWindow::Handle(win::UINT message, win::WPARAM wParam,
                                                                      win::LPARAM lParam) {
    // Canvas calls are most of the traffic, one per stroke point.
    if (message == WM_PENCTRL_CANVAS_CALL) [[likely]] {
        return PerformPlayerCanvasCall(*m_canvas, wParam, lParam);
    }
    if (message == WM_PENCTRL_PLAYER_NOTIFY) {
        PerformPlayerNotification(m_listener, wParam, lParam);
    }
    // Notifications and unknown messages answer 0; only canvas calls return their own result.
    return 0;
}

PlayerMessageWindow::PlayerMessageWindow(PenTrackPlayerCanvas* canvas, PenTrackPlayerListener* listener)
    : m_canvas(canvas != nullptr ? canvas : &NoPlayerCanvas()), m_listener(listener) {}

PlayerMessageWindow::~PlayerMessageWindow() { Destroy(); }

void PlayerMessageWindow::InvalidateViewRect(int, int, int, int) {}

void PlayerMessageWindow::InvalidateAll() {}

// Either pointer may be null; each non-null one gets 0.
void PlayerMessageWindow::GetViewSize(int* width, int* height) {
    if (width != nullptr) {
        *width = 0;
    }
    if (height != nullptr) {
        *height = 0;
    }
}

bool PlayerMessageWindow::SendMessage(win::UINT message, win::WPARAM wParam,
                                        win::MessageParam lParam) noexcept {
    // A nonzero result of the send counts as success.
    return win::Window::SendMessage(message, wParam, lParam) != 0;
}

bool PlayerMessageWindow::PostMessage(win::UINT message, win::WPARAM wParam,
                                        win::MessageParam lParam) noexcept {
    return win::Window::PostMessage(message, wParam, lParam);
}

bool PlayerMessageWindow::SendNotifyMessage(win::UINT message, win::WPARAM wParam,
                                        win::MessageParam lParam) noexcept {
    // A redraw sends every stroke point through here: the handler is inlined.
    return SendNotifyThrough(message, wParam, lParam,
                             [this](win::UINT m, win::WPARAM w, win::LPARAM l) { Handle(m, w, l); });
}

void PlayerMessageWindow::ShowLoadProgress() {}

void PlayerMessageWindow::SetLoadProgress(int) {}

void PlayerMessageWindow::HideLoadProgress() {}

win::LRESULT PlayerMessageWindow::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    return Handle(message, wParam, lParam);
}


}  // namespace kelm
