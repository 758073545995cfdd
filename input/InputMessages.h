#pragma once

#include "platform/win/MessageTypes.h"

namespace kelm {

// Input packets are waiting: the control calls TouchDriver::Pump once per message.
constexpr win::UINT WM_PENCTRL_TABLET_PACKETS = win::WM_USER + 110;

}  // namespace kelm
