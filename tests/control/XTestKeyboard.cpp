#include "tests/control/XTestKeyboard.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kelm::testing {

namespace {

void Press(Display* display, KeySym keysym) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
}

}  // namespace

void FakeTypeLine(const std::string& text) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    for (const char c : text) {
        KeySym keysym = static_cast<KeySym>(static_cast<unsigned char>(c));
        if (c == '.') keysym = XK_period;
        if (c == '-') keysym = XK_minus;
        if (c == ' ') keysym = XK_space;
        Press(display, keysym);
    }
    Press(display, XK_Return);
    XFlush(display);
}

}  // namespace kelm::testing
