#include "platform/ui/GtkDialogSupport.h"

#include <algorithm>
#include <string>

#include "platform/ui/DialogKeys.h"
#include "platform/win/Backend.h"
#include "platform/win/Messages.h"

// Last: Xlib's macros clash with names of ours.
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>
#endif

namespace kelm::ui {

namespace {

GtkWindow* TopLevelOf(const win::Window& window) {
    GtkWidget* area = static_cast<GtkWidget*>(window.GetNativeWidget());
    if (area == nullptr) {
        return nullptr;
    }
    GtkRoot* root = gtk_widget_get_root(area);
    return root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

int VirtualKeyOf(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
        case GDK_KEY_ISO_Left_Tab:  // Shift+Tab
            return VK_TAB;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            return VK_RETURN;
        case GDK_KEY_Escape:
            return VK_ESCAPE;
        case GDK_KEY_space:
        case GDK_KEY_KP_Space:
            return VK_SPACE;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            return VK_LEFT;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            return VK_UP;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            return VK_RIGHT;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            return VK_DOWN;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up:
            return VK_PRIOR;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down:
            return VK_NEXT;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            return VK_HOME;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            return VK_END;
        case GDK_KEY_F2:
            return VK_F2;
        case GDK_KEY_F4:
            return VK_F4;
        default:
            return 0;
    }
}

gboolean OnKeyPressed(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state,
                      gpointer data) {
    const int key = VirtualKeyOf(keyval);
    if (key == 0) {
        return FALSE;
    }
    GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (focus != nullptr && GTK_IS_EDITABLE(focus) && key != VK_TAB && key != VK_ESCAPE) {
        return FALSE;  // typing, Return and the arrows belong to the text field
    }
    unsigned modifiers = 0;
    if ((state & GDK_SHIFT_MASK) != 0) modifiers |= kKeyShift;
    if ((state & GDK_CONTROL_MASK) != 0) modifiers |= kKeyControl;
    if ((state & GDK_ALT_MASK) != 0) modifiers |= kKeyAlt;
    // Queued behind the pointer's messages, in the order the user gave them.
    win::PostMessage(*static_cast<const win::WindowHandle*>(data), WM_KEYDOWN, static_cast<win::WPARAM>(key),
                     static_cast<win::LPARAM>(modifiers));
    return TRUE;
}

#ifdef GDK_WINDOWING_X11
// A rectangle of the root window, in device pixels.
struct RootRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

GdkSurface* X11SurfaceOf(GtkWidget* widget) {
    GtkNative* native = widget != nullptr ? gtk_widget_get_native(widget) : nullptr;
    GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
    return surface != nullptr && GDK_IS_X11_SURFACE(surface) ? surface : nullptr;
}

// Where a widget's top-left lies in its X window, in device pixels: the
// window's own decorations and shadow (drawn by GTK) come first.
bool OffsetInSurface(GtkWidget* widget, int* x, int* y) {
    GtkNative* native = gtk_widget_get_native(widget);
    double nativeX = 0.0;
    double nativeY = 0.0;
    if (native == nullptr || !gtk_widget_translate_coordinates(widget, GTK_WIDGET(native), 0, 0, &nativeX, &nativeY)) {
        return false;
    }
    double offsetX = 0.0;
    double offsetY = 0.0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    const int scale = gdk_surface_get_scale_factor(gtk_native_get_surface(native));
    *x = static_cast<int>((nativeX + offsetX) * scale);
    *y = static_cast<int>((nativeY + offsetY) * scale);
    return true;
}

// The root-window position of a widget's top-left, once it is on the screen.
bool RootOriginOf(GtkWidget* widget, int* rootX, int* rootY) {
    GdkSurface* surface = X11SurfaceOf(widget);
    int offsetX = 0;
    int offsetY = 0;
    if (surface == nullptr || !gtk_widget_get_mapped(widget) || !OffsetInSurface(widget, &offsetX, &offsetY)) {
        return false;
    }
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    ::Window child = 0;
    return XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), offsetX,
                                 offsetY, rootX, rootY, &child) != 0;
}

// The root-window rectangle of a top-level's X window. Known from the moment
// it is shown, before GTK lays the window out: a dialog opened at once over a
// new window finds it.
bool RootRectOf(GdkSurface* surface, RootRect* rect) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const ::Window xid = gdk_x11_surface_get_xid(surface);
    XWindowAttributes attributes;
    ::Window child = 0;
    if (XGetWindowAttributes(display, xid, &attributes) == 0 || attributes.map_state == IsUnmapped ||
        XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &rect->x, &rect->y, &child) == 0) {
        return false;
    }
    rect->width = attributes.width;
    rect->height = attributes.height;
    return true;
}

// The work area (the screen less panels and docks) of the monitor that shows
// `surface`, or of the primary one.
bool WorkAreaOf(GdkDisplay* display, GdkSurface* surface, int scale, RootRect* area) {
    GdkMonitor* monitor = surface != nullptr ? gdk_display_get_monitor_at_surface(display, surface) : nullptr;
    if (monitor == nullptr) {
        monitor = gdk_x11_display_get_primary_monitor(display);
    }
    if (monitor == nullptr) {
        return false;
    }
    GdkRectangle workArea{};
    gdk_x11_monitor_get_workarea(monitor, &workArea);
    *area = {workArea.x * scale, workArea.y * scale, workArea.width * scale, workArea.height * scale};
    return area->width > 0 && area->height > 0;
}

// The frame a window manager drew around a window, as it announces it;
// nothing without a window manager.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

FrameExtents FrameExtentsOf(Display* display, ::Window window) {
    FrameExtents extents;
    const std::string selection = "WM_S" + std::to_string(DefaultScreen(display));
    if (XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) == None) {
        return extents;  // what one that has gone left behind does not count
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    if (XGetWindowProperty(display, window, property, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4) {
        // Xlib hands 32-bit items over as longs.
        const long* values = reinterpret_cast<const long*>(data);
        const auto side = [&](int i) { return static_cast<int>(std::clamp(values[i], 0L, 1000L)); };
        extents = {side(0), side(1), side(2), side(3)};
    }
    if (data != nullptr) {
        XFree(data);
    }
    return extents;
}
#endif

}  // namespace

void PrepareGtkTopLevel(win::Window& dialog, win::Window* owner, bool modal, bool decorated) {
    if (!win::IsGtkThread()) {
        return;
    }
    GtkWindow* window = TopLevelOf(dialog);
    if (window == nullptr) {
        return;
    }
    if (!decorated) {
        gtk_window_set_decorated(window, FALSE);
    }
    if (owner != nullptr) {
        if (GtkWindow* ownerWindow = TopLevelOf(*owner); ownerWindow != nullptr && ownerWindow != window) {
            gtk_window_set_transient_for(window, ownerWindow);
        }
    }
    gtk_window_set_modal(window, modal ? TRUE : FALSE);
    // Before GTK's own handling, which would move its focus among the drawing areas.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect_data(keys, "key-pressed", G_CALLBACK(OnKeyPressed), new win::WindowHandle(dialog.GetHandle()),
                          [](gpointer data, GClosure*) { delete static_cast<win::WindowHandle*>(data); },
                          GConnectFlags{});
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

void PlaceGtkTopLevel(win::Window& dialog, const win::Window* owner, const std::optional<gfx::Point>& origin) {
    if (!win::IsGtkThread()) {
        return;
    }
#ifdef GDK_WINDOWING_X11
    GtkWidget* area = static_cast<GtkWidget*>(dialog.GetNativeWidget());
    GtkWindow* window = TopLevelOf(dialog);
    GdkSurface* surface = window != nullptr ? X11SurfaceOf(GTK_WIDGET(window)) : nullptr;
    if (surface == nullptr) {
        return;
    }
    GdkDisplay* gdkDisplay = gdk_surface_get_display(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
    const int scale = gdk_surface_get_scale_factor(surface);
    // The client area's size on the screen, in device pixels.
    const int width = dialog.GetClientWidth() * scale / dialog.GetPixelScale();
    const int height = dialog.GetClientHeight() * scale / dialog.GetPixelScale();
    GtkWidget* ownerArea = owner != nullptr ? static_cast<GtkWidget*>(owner->GetNativeWidget()) : nullptr;
    GtkWindow* ownerWindow = owner != nullptr ? TopLevelOf(*owner) : nullptr;
    GdkSurface* ownerSurface = ownerWindow != nullptr ? X11SurfaceOf(GTK_WIDGET(ownerWindow)) : nullptr;
    RootRect workArea;
    const bool hasWorkArea = WorkAreaOf(gdkDisplay, ownerSurface, scale, &workArea);
    int x = 0;
    int y = 0;
    if (origin) {
        int baseX = 0;
        int baseY = 0;
        if (ownerArea != nullptr && !RootOriginOf(ownerArea, &baseX, &baseY)) {
            return;
        }
        x = baseX + origin->X * scale;
        y = baseY + origin->Y * scale;
    } else {
        // Centred on the owner's window, as dialogs open; on the screen without one.
        RootRect around;
        if (ownerSurface == nullptr || !RootRectOf(ownerSurface, &around)) {
            if (!hasWorkArea) {
                return;
            }
            around = workArea;
        }
        x = around.x + (around.width - width) / 2;
        y = around.y + (around.height - height) / 2;
    }
    // A new dialog's frame is not known yet: it is taken to be its owner's.
    const FrameExtents frame =
        ownerSurface != nullptr ? FrameExtentsOf(display, gdk_x11_surface_get_xid(ownerSurface)) : FrameExtents{};
    if (hasWorkArea) {
        // Wholly on the screen, title bar and all; the top-left first where it cannot be.
        x = std::max(std::min(x, workArea.x + workArea.width - width - frame.right), workArea.x + frame.left);
        y = std::max(std::min(y, workArea.y + workArea.height - height - frame.bottom), workArea.y + frame.top);
    }
    int offsetX = 0;
    int offsetY = 0;
    if (area != nullptr && !OffsetInSurface(area, &offsetX, &offsetY)) {
        offsetX = 0;
        offsetY = 0;
    }
    // A window manager puts the frame's corner where the window asks to go.
    XMoveWindow(display, gdk_x11_surface_get_xid(surface), x - offsetX - frame.left, y - offsetY - frame.top);
#else
    (void)dialog;
    (void)owner;
    (void)origin;
#endif
}

void* GtkContainerOf(const win::Window& window) {
    if (!win::IsGtkThread()) {
        return nullptr;
    }
    GtkWidget* area = static_cast<GtkWidget*>(window.GetNativeWidget());
    if (area == nullptr) {
        return nullptr;
    }
    GtkWidget* parent = gtk_widget_get_parent(area);
    return parent != nullptr && GTK_IS_FIXED(parent) ? parent : nullptr;
}

}  // namespace kelm::ui
