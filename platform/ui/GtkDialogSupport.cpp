#include "platform/ui/GtkDialogSupport.h"

#include "platform/ui/DialogKeys.h"
#include "platform/win/Backend.h"
#include "platform/win/Messages.h"

// Last: Xlib's macros clash with names of ours.
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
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
// The root-window position of a window's client origin, in device pixels.
bool RootOrigin(GtkWidget* area, int* rootX, int* rootY) {
    GtkNative* native = gtk_widget_get_native(area);
    GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) {
        return false;
    }
    double nativeX = 0.0;
    double nativeY = 0.0;
    if (!gtk_widget_translate_coordinates(area, GTK_WIDGET(native), 0, 0, &nativeX, &nativeY)) {
        return false;
    }
    double offsetX = 0.0;
    double offsetY = 0.0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    const int scale = gdk_surface_get_scale_factor(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    ::Window child = 0;
    return XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display),
                                 static_cast<int>((nativeX + offsetX) * scale),
                                 static_cast<int>((nativeY + offsetY) * scale), rootX, rootY, &child) != 0;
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

void PlaceGtkTopLevel(win::Window& dialog, const win::Window* owner, gfx::Point origin) {
    if (!win::IsGtkThread()) {
        return;
    }
#ifdef GDK_WINDOWING_X11
    GtkWindow* window = TopLevelOf(dialog);
    GtkNative* native = window != nullptr ? GTK_NATIVE(window) : nullptr;
    GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) {
        return;
    }
    int baseX = 0;
    int baseY = 0;
    if (owner != nullptr) {
        GtkWidget* ownerArea = static_cast<GtkWidget*>(owner->GetNativeWidget());
        if (ownerArea == nullptr || !RootOrigin(ownerArea, &baseX, &baseY)) {
            return;
        }
    }
    const int scale = gdk_surface_get_scale_factor(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    XMoveWindow(display, gdk_x11_surface_get_xid(surface), baseX + origin.X * scale, baseY + origin.Y * scale);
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
