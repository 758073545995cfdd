#pragma once

#include <cstdint>

namespace kelm::win {

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Message numbers as the platform numbers them.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_QUIT = 0x0012;
// Private messages of a window class start here.
constexpr UINT WM_USER = 0x0400;

}  // namespace kelm::win
