#pragma once

#include "platform/win/Window.h"

namespace kelm::win::testing {

enum class TouchPhase { Begin, Update, End };

// A finger on a touch screen at a client point of the window, as the X
// server reports one (an XInput 2.2 touch event), handed to GDK as if the
// server had sent it: Xvfb has no touch device for XTest to drive. `touch`
// names the finger from its begin to its end. GDK has taken the event when
// the call returns. False when the window is not on the screen or the server
// has no XInput 2.2.
bool FakeTouch(const Window& window, TouchPhase phase, int touch, int x, int y);

}  // namespace kelm::win::testing
