#pragma once

#include <gtk/gtk.h>

namespace kelm::gfx {
class Bitmap;
}

namespace kelm::win {

// X shows a window that has just appeared with its background until the
// program draws in it, and GTK leaves that empty: black, or whatever was on
// the screen. A realized top-level that GTK draws without decorations of its
// own can take the picture its first frame draws as that background, so it
// looks as it will from its first moment; false where it cannot (another
// backend, GTK's own title bar, a visual that is not 24-bit true colour).
bool SetX11Background(GtkWidget* toplevel, const gfx::Bitmap& picture);
// Back to GTK's own empty background once GTK draws, so a window the user
// grows shows no pieces of its first picture.
void ClearX11Background(GtkWidget* toplevel);

}  // namespace kelm::win
