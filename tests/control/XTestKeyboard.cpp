/*
 * Sends synthetic keyboard input through the XTest extension on the X display GTK uses. Helpers
 * also find the GTK top-level that holds a win::Window, so a test can focus it, check whether it
 * is active or wait for it to repaint. Each key sender flushes the display so the events leave at
 * once. The focus and paint helpers return false, doing nothing, when the top-level is missing,
 * unmapped or has no frame clock.
 */
#include "tests/control/XTestKeyboard.h"

#include <chrono>

#include "platform/win/MessagePump.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kelm::testing {

namespace {

Display* XDisplayOfGtk() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

void Press(Display* display, KeySym keysym) {
    // Press and release both use the keycode found for the keysym, with CurrentTime as the
    // timestamp.
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
}

GtkWindow* TopLevelOf(const win::Window& window) {
    // Returns nullptr when the window has no native widget or when its root is not a GtkWindow.
    GtkWidget* area = static_cast<GtkWidget*>(window.GetNativeWidget());
    GtkRoot* root = area != nullptr ? gtk_widget_get_root(area) : nullptr;
    return root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

}  // namespace

void FakeTypeLine(const std::string& text) {
    Display* display = XDisplayOfGtk();
    for (const char c : text) {
        // Letters and digits use their character code as the keysym; the four punctuation
        // characters are mapped to named keysyms below.
        KeySym keysym = static_cast<KeySym>(static_cast<unsigned char>(c));
        if (c == '.') keysym = XK_period;
        if (c == ',') keysym = XK_comma;
        if (c == '-') keysym = XK_minus;
        if (c == ' ') keysym = XK_space;
        Press(display, keysym);
    }
    Press(display, XK_Return);
    XFlush(display);
}

void FakeKey(TestKey key, bool shift, bool control, bool alt) {
    // Tab is the starting value, so the keysym is set even when no case matches.
    KeySym keysym = XK_Tab;
    switch (key) {
        case TestKey::Tab: keysym = XK_Tab; break;
        case TestKey::Return: keysym = XK_Return; break;
        case TestKey::Escape: keysym = XK_Escape; break;
        case TestKey::Space: keysym = XK_space; break;
        case TestKey::Left: keysym = XK_Left; break;
        case TestKey::Up: keysym = XK_Up; break;
        case TestKey::Right: keysym = XK_Right; break;
        case TestKey::Down: keysym = XK_Down; break;
        case TestKey::F2: keysym = XK_F2; break;
        case TestKey::F4: keysym = XK_F4; break;
        case TestKey::Home: keysym = XK_Home; break;
        case TestKey::End: keysym = XK_End; break;
        case TestKey::PageUp: keysym = XK_Page_Up; break;
        case TestKey::PageDown: keysym = XK_Page_Down; break;
    }
    Display* display = XDisplayOfGtk();
    std::vector<KeySym> held;
    if (shift) held.push_back(XK_Shift_L);
    if (control) held.push_back(XK_Control_L);
    if (alt) held.push_back(XK_Alt_L);
    // Modifiers go down in the order Shift, Control, Alt before the key, and come up in that same
    // order after it.
    for (const KeySym modifier : held) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, CurrentTime);
    }
    Press(display, keysym);
    for (const KeySym modifier : held) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), False, CurrentTime);
    }
    XFlush(display);
}

void FakeKeys(const std::vector<Stroke>& strokes) {
    for (const Stroke& stroke : strokes) {
        FakeKey(stroke.key, stroke.shift, stroke.control, stroke.alt);
    }
}

bool FocusTopLevel(const win::Window& window) {
    GtkWindow* top = TopLevelOf(window);
    // An unmapped window has no X window to focus yet, so the caller gets false and may try again.
    if (top == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(top))) {
        return false;
    }
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(top));
    Display* display = XDisplayOfGtk();
    XSetInputFocus(display, gdk_x11_surface_get_xid(surface), RevertToParent, CurrentTime);
    XFlush(display);
    return true;
}

bool IsTopLevelActive(const win::Window& window) {
    GtkWindow* top = TopLevelOf(window);
    return top != nullptr && gtk_window_is_active(top);
}

bool WaitForPaint(const win::Window& window) {
    GtkWindow* top = TopLevelOf(window);
    GdkFrameClock* clock = top != nullptr ? gtk_widget_get_frame_clock(GTK_WIDGET(top)) : nullptr;
    if (clock == nullptr) {
        return false;
    }
    bool painted = false;
    // The handler sets the flag on the frame clock's next after-paint, and queuing a draw makes
    // sure a paint is due.
    const gulong handler = g_signal_connect_swapped(clock, "after-paint",
                                                    G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    gtk_widget_queue_draw(GTK_WIDGET(top));
    const bool done = win::PumpUntil([&] { return painted; }, std::chrono::seconds(10));
    // Disconnected before returning, also after a time-out, because the handler holds the address
    // of the local `painted`.
    g_signal_handler_disconnect(clock, handler);
    return done;
}

}  // namespace kelm::testing
