/*
 * Implements the WritingWindow the view draws through. Invalidation and size queries go to the
 * control's ControlWindow. Messages go by the stored window handle. The load-progress calls are
 * posted messages that the window handles later. Without a control or a window, each call does
 * nothing or returns false.
 */
#include "control/CKELMPenWindow.h"

#include <algorithm>
#include <cstdint>

#include "control/CKELMPenCtrl.h"
#include "control/ControlMessages.h"
#include "platform/win/Messages.h"

namespace kelm {

namespace {

// Saturates to the 32-bit range; for example, right = INT32_MAX and left = -1 give a width of
// 2^31, which is clamped to INT32_MAX.
int ClampToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void CKELMPenWindow::InvalidateViewRect(int left, int top, int right, int bottom) {
    com::ControlWindow* window = m_control != nullptr ? m_control->GetControlWindow() : nullptr;
    // An empty or inverted rectangle is ignored. The width and height are computed in 64 bits, so
    // the subtraction cannot overflow.
    if (window == nullptr || right <= left || bottom <= top) {
        return;
    }
    window->InvalidateRect(gfx::Rect{left, top, ClampToInt(std::int64_t{right} - left),
                                     ClampToInt(std::int64_t{bottom} - top)});
}

void CKELMPenWindow::InvalidateAll() {
    if (com::ControlWindow* window = m_control != nullptr ? m_control->GetControlWindow() : nullptr) {
        window->Invalidate();
    }
}

// Without a window both sizes are 0. A negative size is reported as 0, and a null out-parameter is
// skipped.
void CKELMPenWindow::GetViewSize(int* width, int* height) {
    int w = 0;
    int h = 0;
    if (const com::ControlWindow* window = m_control != nullptr ? m_control->GetControlWindow() : nullptr) {
        // A window without a display area has the size the host gave.
        const com::RECT& position = window->Position();
        w = window->IsVisual() ? window->GetClientWidth() : ClampToInt(std::int64_t{position.right} - position.left);
        h = window->IsVisual() ? window->GetClientHeight() : ClampToInt(std::int64_t{position.bottom} - position.top);
    }
    if (width != nullptr) {
        *width = std::max(w, 0);
    }
    if (height != nullptr) {
        *height = std::max(h, 0);
    }
}

bool CKELMPenWindow::SendMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept {
    const win::WindowHandle hwnd = GetWindowHandle();
    // True only when the handler's result is nonzero; the post and notify forms report the
    // platform call's success.
    return m_control != nullptr && !hwnd.IsNull() && win::SendMessage(hwnd, message, wParam, lParam) != 0;
}

bool CKELMPenWindow::PostMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept {
    const win::WindowHandle hwnd = GetWindowHandle();
    return m_control != nullptr && !hwnd.IsNull() && win::PostMessage(hwnd, message, wParam, lParam);
}

bool CKELMPenWindow::SendNotifyMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept {
    const win::WindowHandle hwnd = GetWindowHandle();
    return m_control != nullptr && !hwnd.IsNull() && win::SendNotifyMessage(hwnd, message, wParam, lParam);
}

// Show and hide share one message, with lParam 1 or 0. Posting returns at once, and the change
// takes effect when the window's thread handles the message.
void CKELMPenWindow::ShowLoadProgress() { PostMessage(WM_PENCTRL_LOAD_SHOW, 0, 1); }

void CKELMPenWindow::SetLoadProgress(int value) { PostMessage(WM_PENCTRL_LOAD_PROGRESS, 0, value); }

void CKELMPenWindow::HideLoadProgress() { PostMessage(WM_PENCTRL_LOAD_SHOW, 0, 0); }

}  // namespace kelm
