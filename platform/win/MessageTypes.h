#pragma once

#include <cstdint>

namespace kelm::win {

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

using UINT_PTR = std::uintptr_t;

// Message numbers as the platform numbers them.
constexpr UINT WM_NULL = 0x0000;
// lParam: the CreateStruct; a result of -1 refuses the window.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
// lParam: MakeLParam(width, height) of the new client size.
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
// A top-level window's close request; a non-zero result keeps it open.
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
// wParam: the timer id.
constexpr UINT WM_TIMER = 0x0113;
// Mouse messages: wParam the MK_* keys down, lParam MakeLParam(x, y) in
// client pixels (signed; outside the window while it has the capture).
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
// To the window that loses the capture; lParam: the handle index of the new one, or 0.
constexpr UINT WM_CAPTURECHANGED = 0x0215;
// Private messages of a window class start here.
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Two signed 16-bit values in one LPARAM, low word first.
constexpr LPARAM MakeLParam(int low, int high) {
    return static_cast<LPARAM>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(low)) |
                               (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16));
}
constexpr int LowWordSigned(LPARAM value) { return static_cast<std::int16_t>(value & 0xFFFF); }
constexpr int HighWordSigned(LPARAM value) { return static_cast<std::int16_t>((value >> 16) & 0xFFFF); }

}  // namespace kelm::win
