#pragma once

#include "platform/com/OleInterfaces.h"
#include "platform/win/Window.h"

namespace kelm::com {

class COleControl;

// Window messages the framework delivers to a control, with the platform's
// numbers.
constexpr win::UINT WM_CREATE = 0x0001;
constexpr win::UINT WM_SIZE = 0x0005;
constexpr win::UINT WM_SETFOCUS = 0x0007;
constexpr win::UINT WM_KILLFOCUS = 0x0008;

// WM_SIZE's lParam: the client width in the low and the height in the high word.
constexpr win::LPARAM MakeSizeParam(int width, int height) {
    return static_cast<win::LPARAM>((static_cast<std::uint32_t>(height & 0xFFFF) << 16) |
                                    static_cast<std::uint32_t>(width & 0xFFFF));
}

// The control's window: the one place where the framework uses the window
// layer. It is made on the control's thread as a child of the parent window
// the host gives, when that names a visual window of ours on this thread (a
// GTK widget on the GTK backend, a window in memory when headless); for any
// other parent it is a window without a display area that still carries the
// control's messages. It hands every message to the control's WindowProc and
// every paint to its OnDraw with the control kept alive for the call, and no
// exception leaves it.
class ControlWindow final : public win::Window {
public:
    explicit ControlWindow(COleControl& control) : m_control(control) {}

    // Makes the window, then sends WM_CREATE and WM_SIZE. False when the
    // window cannot be made or the control's WM_CREATE answers -1 (the
    // window is then gone again).
    bool Create(HWND parent, const RECT& position);
    // A new rectangle: WM_SIZE when the size changed.
    void SetPosition(const RECT& position);
    const RECT& Position() const { return m_position; }
    HWND Parent() const { return m_parent; }

protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
    void OnPaint(gfx::Graphics& graphics, const gfx::Rect& invalid) override;

private:
    COleControl& m_control;
    HWND m_parent;
    RECT m_position{};
};

}  // namespace kelm::com
