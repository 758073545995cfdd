#pragma once

#include <functional>

// For tests of a first picture the X server refuses as a window's background:
// they see the size of the pixmap asked for and may ask for another, one the
// server fails as it fails a pixmap it has no memory for.
namespace kelm::win::seam {

struct X11BackgroundHooks {
    // Called on the window's thread before the pixmap is made.
    std::function<void(unsigned* width, unsigned* height)> onPixmap;
};

// Only while no window is shown; X11BackgroundHooks{} restores the normal behaviour.
void SetX11BackgroundHooks(X11BackgroundHooks hooks);

}  // namespace kelm::win::seam
