#pragma once

#include "platform/win/MessageTypes.h"

namespace kelm::ui {

// Keys as dialogs see them. A key pressed in a dialog's window reaches the
// dialog as WM_KEYDOWN with the virtual key in wParam and the modifiers held
// in lParam (kKeyShift, kKeyControl, kKeyAlt); the dialog hands it on to
// the focused custom control when that control asks for it.
constexpr win::UINT WM_KEYDOWN = 0x0100;

// Sent to the focused custom control before the dialog acts on a key:
// wParam the key, lParam the modifiers; DLGC_WANTMESSAGE in the result
// means the control takes the key (as WM_KEYDOWN) instead of the dialog.
constexpr win::UINT WM_GETDLGCODE = 0x0087;
constexpr win::LRESULT DLGC_WANTMESSAGE = 0x0004;

// To a custom control: wParam 1 when it becomes the dialog's focused
// control, 0 when the focus leaves it. It shows a focus mark meanwhile.
constexpr win::UINT WM_SHOWFOCUS = 0x8000 + 0x0D1C;
// From a custom control to its dialog when the user gave it the focus
// (clicked it): lParam the control's window.
constexpr win::UINT WM_CHILDFOCUS = 0x8000 + 0x0D1D;

constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;  // Page Up
constexpr int VK_NEXT = 0x22;   // Page Down
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_F2 = 0x71;
constexpr int VK_F4 = 0x73;

constexpr unsigned kKeyShift = 0x1;
constexpr unsigned kKeyControl = 0x2;
constexpr unsigned kKeyAlt = 0x4;

constexpr bool IsArrowKey(int key) { return key >= VK_LEFT && key <= VK_DOWN; }
// Page Up, Page Down, End and Home: the keys that move through a list by pages or to its ends.
constexpr bool IsPageKey(int key) { return key >= VK_PRIOR && key <= VK_HOME; }

}  // namespace kelm::ui
