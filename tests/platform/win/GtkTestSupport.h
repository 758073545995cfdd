#pragma once

#include <cstdint>

#include "platform/win/Window.h"

namespace kelm::win::testing {

// The display tests run GTK on the test's main thread, on the X server that
// their command started. No X header here: Xlib's macros clash with our names.
bool StartGtk();

// The root-window position of a client point of the window, once it is mapped.
bool ScreenPoint(const Window& window, int x, int y, int* rootX, int* rootY);

// The screen's pixel at a client point of the window, 0xRRGGBB; -1 when unknown.
std::int64_t ScreenPixel(const Window& window, int x, int y);

// Pointer input as a device would give it, through XTest.
bool FakePointerMove(const Window& window, int x, int y);
void FakeButton(unsigned button, bool press);

}  // namespace kelm::win::testing
