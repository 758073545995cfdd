#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win/WindowHandle.h"
#include "view/WritingWindow.h"

namespace kelm {

class CKELMPenCtrl;

// The control's side of the view's WritingWindow: invalidation and size go
// to the control's window on the user-interface thread; messages go to that
// window by its handle, so the player's worker thread may send while the
// user-interface thread works. Without a control (or before the control has
// a window) nothing is invalidated and the three message operations return
// false.
class CKELMPenWindow final : public WritingWindow {
public:
    // Not owned; the control owns the wrapper and deletes it after the view.
    explicit CKELMPenWindow(CKELMPenCtrl* control) : m_control(control) {}

    // The control's window, set by the control when it has one.
    void SetWindowHandle(win::WindowHandle hwnd) {
        m_hwnd.store(std::uint64_t{hwnd.generation} << 32 | hwnd.index, std::memory_order_release);
    }
    win::WindowHandle GetWindowHandle() const {
        const std::uint64_t packed = m_hwnd.load(std::memory_order_acquire);
        return win::WindowHandle{static_cast<std::uint32_t>(packed), static_cast<std::uint32_t>(packed >> 32)};
    }

    void InvalidateViewRect(int left, int top, int right, int bottom) override;
    void InvalidateAll() override;
    void GetViewSize(int* width, int* height) override;
    bool SendMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept override;
    bool PostMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept override;
    bool SendNotifyMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept override;
    void ShowLoadProgress() override;
    void SetLoadProgress(int value) override;
    void HideLoadProgress() override;

private:
    CKELMPenCtrl* m_control;
    // Packed into one word, which every compiler keeps lock-free; the
    // playback worker reads it while the user-interface thread may set it.
    std::atomic<std::uint64_t> m_hwnd{0};
};

}  // namespace kelm
