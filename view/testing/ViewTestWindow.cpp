/*
 * Implements the headless window. WritingWindow calls either record state (invalidations, load
 * progress, view size) or go through the real win::Window so that messages reach Handle. Handle
 * sends player canvas calls to the canvas bound to the attached view, passes player notifications
 * to the view, and logs input notifications. Direct sends and window-procedure dispatch both end
 * in Handle, so a message is treated the same whichever way it arrives.
 */
#include "view/testing/ViewTestWindow.h"

#include <algorithm>

#include "recording/playback/PlayerMessages.h"
#include "view/ViewMessages.h"
#include "view/WritingView.h"

namespace kelm {

ViewTestWindow::ViewTestWindow(int viewWidth, int viewHeight) : m_viewWidth(viewWidth), m_viewHeight(viewHeight) {
    // The window is created on the calling thread, which makes that thread the one whose messages
    // are handled at once.
    Create();
}

ViewTestWindow::~ViewTestWindow() { Destroy(); }

void ViewTestWindow::Attach(WritingView* view) {
    m_view = view;
    // The canvas is rebound with the view, so canvas calls always act on whatever is attached now.
    m_playerCanvas.SetView(view);
}

void ViewTestWindow::SetViewSize(int width, int height) {
    m_viewWidth = width;
    m_viewHeight = height;
}

void ViewTestWindow::InvalidateViewRect(int left, int top, int right, int bottom) {
    // Only rectangles depend on keeping; InvalidateAll is counted even with keeping off.
    if (m_keeping) {
        m_invalidations.push_back({left, top, right, bottom});
    }
}

void ViewTestWindow::InvalidateAll() { ++m_invalidateAllCount; }

void ViewTestWindow::GetViewSize(int* width, int* height) {
    if (width != nullptr) {
        *width = m_viewWidth;
    }
    if (height != nullptr) {
        *height = m_viewHeight;
    }
}

bool ViewTestWindow::SendMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept {
    // A non-zero LRESULT becomes true, as WritingWindow requires.
    return win::Window::SendMessage(message, wParam, lParam) != 0;
}

bool ViewTestWindow::PostMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept {
    return win::Window::PostMessage(message, wParam, lParam);
}

bool ViewTestWindow::SendNotifyMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept {
    // Passing Handle as the immediate handler makes a message handled at once take the same path
    // as one dispatched to WindowProc.
    return SendNotifyThrough(message, wParam, lParam,
                             [this](win::UINT m, win::WPARAM w, win::LPARAM l) { Handle(m, w, l); });
}

void ViewTestWindow::ShowLoadProgress() { m_loadProgressShown = true; }

void ViewTestWindow::SetLoadProgress(int value) { m_loadProgress = value; }

void ViewTestWindow::HideLoadProgress() { m_loadProgressShown = false; }

win::LRESULT ViewTestWindow::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    return Handle(message, wParam, lParam);
}

win::LRESULT ViewTestWindow::Handle(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    // Canvas calls return their own result; every other message returns 0.
    if (message == WM_PENCTRL_CANVAS_CALL) [[likely]] {
        return PerformPlayerCanvasCall(m_playerCanvas, wParam, lParam);
    }
    const Notification notification{message, wParam, lParam};
    if (message == WM_PENCTRL_PLAYER_NOTIFY) {
        PerformPlayerNotification(m_view, wParam, lParam);
        // Only status changes are logged; other player notifications reach the view without a log
        // entry or onNotify.
        if (wParam == static_cast<win::WPARAM>(kPlayerNotifyStatusChanged)) {
            Log(notification, "status" + std::to_string(lParam));
        }
    } else if (message == WM_PENCTRL_TOUCH_NOTIFY) {
        if (m_keeping) {
            // Any wParam other than down or up is logged as a move. For example, lParam 0x00320064
            // logs "(100,50)".
            const char* kind = wParam == kTouchDown ? "down" : wParam == kTouchUp ? "up" : "move";
            Log(notification, std::string(kind) + "(" + std::to_string(lParam & 0xFFFF) + "," +
                                  std::to_string((lParam >> 16) & 0xFFFF) + ")");
        } else if (onNotify) {
            onNotify(notification);
        }
    } else if (message == WM_PENCTRL_STROKE_FINISHED) {
        Log(notification, "finished");
    }
    return 0;
}

void ViewTestWindow::Log(const Notification& notification, std::string entry) {
    if (m_keeping) {
        m_notifications.push_back(notification);
        m_log.push_back(std::move(entry));
    }
    if (onNotify) {
        onNotify(notification);
    }
}

std::string ViewTestWindow::TakeLog() {
    std::string text;
    // Only entries after m_taken are joined, so each entry is returned once; with nothing new the
    // result is empty.
    for (std::size_t i = m_taken; i < m_log.size(); ++i) {
        if (i > m_taken) {
            text += ' ';
        }
        text += m_log[i];
    }
    m_taken = m_log.size();
    return text;
}

ViewTestWindow::Invalidation ViewTestWindow::InvalidatedBounds() const {
    if (m_invalidations.empty()) {
        // The same all-zero rectangle comes back when nothing is kept and when one zero rectangle
        // was kept.
        return {0, 0, 0, 0};
    }
    // Seeding from the first rectangle keeps the origin out of the union: {10,10,20,20} and
    // {5,30,8,40} give {5,10,20,40}.
    Invalidation bounds = m_invalidations.front();
    for (const Invalidation& r : m_invalidations) {
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    return bounds;
}

void ViewTestWindow::ResetInvalidations() {
    m_invalidations.clear();
    // The log and the kept notifications are left as they are.
    m_invalidateAllCount = 0;
}

}  // namespace kelm
