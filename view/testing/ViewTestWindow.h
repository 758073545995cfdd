#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/Types.h"
#include "platform/win/Window.h"
#include "view/WritingViewPlayerCanvas.h"
#include "view/WritingWindow.h"

namespace kelm {

class WritingView;

// A headless stand-in for the control's window, for tests, tools and
// benchmarks that drive a writing view: it reports a view size, keeps every
// invalidation, performs the player's canvas calls (WM_PENCTRL_CANVAS_CALL)
// on the attached view and its notifications (WM_PENCTRL_PLAYER_NOTIFY) on
// the view's player listener, as the control does, and keeps the view's
// input notifications (WM_PENCTRL_STROKE_FINISHED, WM_PENCTRL_TOUCH_NOTIFY)
// in a log. Messages sent from its own thread are handled at once; from
// another thread they wait for PumpMessages on the window's thread.
class ViewTestWindow final : public WritingWindow, public win::Window {
public:
    // A rectangle passed to InvalidateViewRect (view pixels).
    struct Invalidation {
        int left;
        int top;
        int right;
        int bottom;
        friend bool operator==(const Invalidation&, const Invalidation&) = default;
    };
    struct Notification {
        win::UINT message;
        win::WPARAM wParam;
        win::LPARAM lParam;
    };

    // Makes the window on the calling thread.
    ViewTestWindow(int viewWidth = 400, int viewHeight = 300);
    ~ViewTestWindow() override;

    // The view the player's calls are performed on; null detaches (do so
    // before the view goes).
    void Attach(WritingView* view);
    WritingView* GetView() const { return m_view; }
    void SetViewSize(int width, int height);

    // WritingWindow
    void InvalidateViewRect(int left, int top, int right, int bottom) override;
    void InvalidateAll() override;
    void GetViewSize(int* width, int* height) override;
    bool SendMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept override;
    bool PostMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept override;
    bool SendNotifyMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept override;
    void ShowLoadProgress() override;
    void SetLoadProgress(int value) override;
    void HideLoadProgress() override;

    // What happened, in order: "down(x,y)", "move(x,y)", "up(x,y)" for touch
    // notifications (the two unsigned halves of the packed position),
    // "finished" for a finished stroke, "status<n>" for a player status
    // handled; entries since the last call, joined by spaces.
    std::string TakeLog();
    const std::vector<Notification>& Notifications() const { return m_notifications; }
    // Runs after each input notification and player status is handled, as the host's event would.
    std::function<void(const Notification&)> onNotify;

    const std::vector<Invalidation>& Invalidations() const { return m_invalidations; }
    int InvalidateAllCount() const { return m_invalidateAllCount; }
    // The union of the rectangles kept (empty when none).
    Invalidation InvalidatedBounds() const;
    void ResetInvalidations();
    // Off: nothing is kept or logged (for benchmarks); counts still run.
    void SetKeeping(bool on) { m_keeping = on; }

    int GetLoadProgress() const { return m_loadProgress; }
    bool IsLoadProgressShown() const { return m_loadProgressShown; }

protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

private:
    win::LRESULT Handle(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    void Log(const Notification& notification, std::string entry);

    WritingView* m_view = nullptr;
    WritingViewPlayerCanvas m_playerCanvas{nullptr};
    int m_viewWidth;
    int m_viewHeight;
    bool m_keeping = true;
    std::vector<Invalidation> m_invalidations;
    int m_invalidateAllCount = 0;
    std::vector<Notification> m_notifications;
    std::vector<std::string> m_log;
    std::size_t m_taken = 0;
    int m_loadProgress = 0;
    bool m_loadProgressShown = false;
};

}  // namespace kelm
