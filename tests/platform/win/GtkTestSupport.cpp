/*
 * Helpers for display tests on X11: they start the GTK backend, map a window's client point to
 * root-window coordinates, read a pixel off the screen and inject pointer input through XTest.
 * ScreenPoint is the base of the rest: ScreenPixel and FakePointerMove fail whenever it does.
 * Every helper talks to the Xlib display beneath GDK's default display.
 */
#include "tests/platform/win/GtkTestSupport.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "platform/win/Backend.h"

namespace kelm::win::testing {

namespace {

Display* XDisplayOfGtk() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

}  // namespace

// True only when InitBackend actually chose the GTK backend for the GTK request.
bool StartGtk() { return InitBackend(BackendRequest::Gtk) == BackendKind::Gtk; }

// The point goes from the widget into its GtkNative, then by the surface transform into the X
// surface, then by XTranslateCoordinates onto the root window; for example client (10, 10) with
// the widget at (0, 0) in the native and a transform of (24, 24) becomes (34, 34) in the surface
// before the root offset is added.
bool ScreenPoint(const Window& window, int x, int y, int* rootX, int* rootY) {
    GtkWidget* area = static_cast<GtkWidget*>(window.GetNativeWidget());
    // An unmapped widget has no place on the screen, so there is nothing to translate.
    if (area == nullptr || !gtk_widget_get_mapped(area)) {
        return false;
    }
    GtkNative* native = gtk_widget_get_native(area);
    double nativeX = 0.0;
    double nativeY = 0.0;
    if (!gtk_widget_translate_coordinates(area, GTK_WIDGET(native), x, y, &nativeX, &nativeY)) {
        return false;
    }
    double offsetX = 0.0;
    double offsetY = 0.0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    Display* display = XDisplayOfGtk();
    ::Window child = 0;
    // The fractional positions are truncated to whole pixels; XTranslateCoordinates returns zero
    // when the two windows are not on the same screen, which becomes false.
    return XTranslateCoordinates(display, gdk_x11_surface_get_xid(gtk_native_get_surface(native)),
                                 DefaultRootWindow(display), static_cast<int>(nativeX + offsetX),
                                 static_cast<int>(nativeY + offsetY), rootX, rootY, &child) != 0;
}

std::int64_t ScreenPixel(const Window& window, int x, int y) {
    int rootX = 0;
    int rootY = 0;
    if (!ScreenPoint(window, x, y, &rootX, &rootY)) {
        return -1;
    }
    Display* display = XDisplayOfGtk();
    // A 1x1 image of the root window reads what the screen shows at that point, including anything
    // lying over the window.
    XImage* image = XGetImage(display, DefaultRootWindow(display), rootX, rootY, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return -1;
    }
    // Only the low 24 bits are kept, to give the 0xRRGGBB form the tests compare with.
    const std::int64_t pixel = static_cast<std::int64_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
}

bool FakePointerMove(const Window& window, int x, int y) {
    int rootX = 0;
    int rootY = 0;
    if (!ScreenPoint(window, x, y, &rootX, &rootY)) {
        return false;
    }
    Display* display = XDisplayOfGtk();
    // Screen -1 means the current screen, and CurrentTime sends the event at once; XFlush pushes
    // the request to the server now, since the test waits for it by pumping GTK rather than by
    // calling Xlib.
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XFlush(display);
    return true;
}

void FakeButton(unsigned button, bool press) {
    Display* display = XDisplayOfGtk();
    // button uses X's numbering, in which 1 is the primary button.
    XTestFakeButtonEvent(display, button, press ? True : False, CurrentTime);
    XFlush(display);
}

}  // namespace kelm::win::testing
