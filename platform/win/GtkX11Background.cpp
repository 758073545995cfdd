#include "platform/win/GtkX11Background.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gfx/Bitmap.h"
#include "platform/win/GtkX11BackgroundSeam.h"

// After our headers: Xlib's macros clash with their names.
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace kelm::win {

namespace {

seam::X11BackgroundHooks& Hooks() {
    static seam::X11BackgroundHooks hooks;
    return hooks;
}

}  // namespace

void seam::SetX11BackgroundHooks(X11BackgroundHooks hooks) { Hooks() = std::move(hooks); }

#ifdef GDK_WINDOWING_X11

namespace {

// The X window of a top-level that GTK draws without decorations of its own.
bool PlainX11Window(GtkWidget* toplevel, Display** display, ::Window* window, GdkDisplay** gdkDisplay = nullptr) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(toplevel));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface) || gtk_widget_has_css_class(toplevel, "csd") ||
        gtk_widget_has_css_class(toplevel, "solid-csd")) {
        return false;
    }
    if (gdkDisplay != nullptr) *gdkDisplay = gdk_surface_get_display(surface);
    *display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    *window = gdk_x11_surface_get_xid(surface);
    return true;
}

}  // namespace

bool SetX11Background(GtkWidget* toplevel, const gfx::Bitmap& picture) {
    Display* display = nullptr;
    ::Window window = 0;
    GdkDisplay* gdkDisplay = nullptr;
    XWindowAttributes attributes;
    if (!PlainX11Window(toplevel, &display, &window, &gdkDisplay) ||
        !XGetWindowAttributes(display, window, &attributes)) {
        return false;
    }
    const Visual* visual = attributes.visual;
    if (visual->c_class != TrueColor || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF || (attributes.depth != 24 && attributes.depth != 32)) {
        return false;
    }
    // What lies beyond the screen is never seen.
    const int width = std::min(picture.GetWidth(), WidthOfScreen(attributes.screen));
    const int height = std::min(picture.GetHeight(), HeightOfScreen(attributes.screen));
    XImage* image = XCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0,
                                 nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) {
        return false;
    }
    // XDestroyImage frees the data with free().
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * height));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const gfx::ARGB* row = picture.Row(y);
        for (int x = 0; x < width; ++x) {
            XPutPixel(image, x, y, 0xFF000000u | (row[x] & 0xFFFFFFu));
        }
    }
    unsigned pixmapWidth = static_cast<unsigned>(width);
    unsigned pixmapHeight = static_cast<unsigned>(height);
    if (Hooks().onPixmap) Hooks().onPixmap(&pixmapWidth, &pixmapHeight);
    // The server may refuse the pixmap (BadAlloc when it is short of memory),
    // and an X error no trap expects ends the process once GDK reads it. The
    // trap's pop waits for the server's answer, so a refusal is known here and
    // the window shows as it would without the picture.
    gdk_x11_display_error_trap_push(gdkDisplay);
    const Pixmap pixmap =
        XCreatePixmap(display, window, pixmapWidth, pixmapHeight, static_cast<unsigned>(attributes.depth));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display, gc);
    XDestroyImage(image);
    const bool taken = gdk_x11_display_error_trap_pop(gdkDisplay) == 0;
    // Freed either way: a pixmap made that then could not take the picture
    // must go, and freeing one the server refused is an error this trap takes.
    gdk_x11_display_error_trap_push(gdkDisplay);
    if (taken) XSetWindowBackgroundPixmap(display, window, pixmap);
    XFreePixmap(display, pixmap);  // the window holds it while it is the background
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    return taken;
}

void ClearX11Background(GtkWidget* toplevel) {
    Display* display = nullptr;
    ::Window window = 0;
    if (PlainX11Window(toplevel, &display, &window)) {
        XSetWindowBackgroundPixmap(display, window, None);
        XFlush(display);
    }
}

#else

bool SetX11Background(GtkWidget*, const gfx::Bitmap&) { return false; }
void ClearX11Background(GtkWidget*) {}

#endif

}  // namespace kelm::win
