#pragma once

#include "platform/win/MessageTypes.h"

namespace kelm {

// A pen-up in write mode ended a stroke: WPARAM 0, LPARAM 0. Sent before that
// packet's WM_PENCTRL_TOUCH_NOTIFY.
constexpr win::UINT WM_PENCTRL_STROKE_FINISHED = win::WM_USER + 106;
// The view routed an input packet: WPARAM one of the kTouch* values, LPARAM
// the packet's view position packed by PackTouchPosition.
constexpr win::UINT WM_PENCTRL_TOUCH_NOTIFY = win::WM_USER + 111;

constexpr win::WPARAM kTouchMove = 0;
constexpr win::WPARAM kTouchDown = 1;
constexpr win::WPARAM kTouchUp = 2;

// x and y each truncated toward zero to a 32-bit integer (saturating, NaN as
// 0) and cut to its low 16 bits; x in the low half, y in the high half, so
// both halves read back as unsigned.
win::LPARAM PackTouchPosition(float viewX, float viewY);

}  // namespace kelm
