#pragma once

#include "platform/win/MessageTypes.h"

namespace kelm {

// The control's own private messages; the view's, the player's and the
// input driver's are declared beside their senders. Every handler returns 0.

// Fires OnTrackPlayStatusChanged with the low 16 bits of LPARAM, for any sender.
constexpr win::UINT WM_PENCTRL_PLAY_STATUS = win::WM_USER + 100;
// Fires OnTrackPlayProgressChanged with the low 16 bits of LPARAM, for any sender.
constexpr win::UINT WM_PENCTRL_PLAY_PROGRESS = win::WM_USER + 101;
// The loading dialog's progress (LPARAM) and visibility (LPARAM 1 show, 0
// hide); neither changes anything, the dialog stays hidden.
constexpr win::UINT WM_PENCTRL_LOAD_PROGRESS = win::WM_USER + 102;
constexpr win::UINT WM_PENCTRL_LOAD_SHOW = win::WM_USER + 103;

}  // namespace kelm
