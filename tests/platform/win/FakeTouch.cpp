/*
 * Synthesises XInput2 touch events on an X11 display for a window's GTK widget and dispatches them
 * through GDK. The point, in window pixels, is converted to the native widget, then to surface
 * device pixels and root coordinates. The event is wrapped in a generic-event cookie, put at the
 * head of Xlib's queue, and dispatched by iterating the GLib main context until the queue drains.
 * Returns false if the widget is unmapped, the point cannot be translated, the XInput extension is
 * absent, or no master pointer with an attached slave exists.
 */
#include "tests/platform/win/FakeTouch.h"

#include <chrono>

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace kelm::win::testing {

namespace {

// The master pointer and one of its physical devices, as GDK knows them.
bool PointerDevices(Display* display, int* master, int* source) {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    *master = -1;
    *source = -1;
    for (int i = 0; i < count; ++i) {
        // The first master pointer listed is used.
        if (devices[i].use == XIMasterPointer && *master < 0) *master = devices[i].deviceid;
    }
    for (int i = 0; i < count; ++i) {
        // The source must be a slave pointer attached to that master; without one, the function
        // reports false.
        if (devices[i].use == XISlavePointer && devices[i].attachment == *master && *source < 0) {
            *source = devices[i].deviceid;
        }
    }
    XIFreeDeviceInfo(devices);
    return *master >= 0 && *source >= 0;
}

}  // namespace

bool FakeTouch(const Window& window, TouchPhase phase, int touch, int x, int y) {
    GtkWidget* area = static_cast<GtkWidget*>(window.GetNativeWidget());
    GtkNative* native = area != nullptr ? gtk_widget_get_native(area) : nullptr;
    double nativeX = 0.0;
    double nativeY = 0.0;
    // x and y are in the window's pixels, and dividing by its pixel scale gives GTK's logical
    // coordinates: with scale 2, (40, 20) becomes (20, 10).
    if (native == nullptr || !gtk_widget_get_mapped(area) ||
        !gtk_widget_translate_coordinates(area, GTK_WIDGET(native), x / double(window.GetPixelScale()),
                                          y / double(window.GetPixelScale()), &nativeX, &nativeY)) {
        return false;
    }
    double offsetX = 0.0;
    double offsetY = 0.0;
    // The surface transform is the offset of the native widget's origin within its surface.
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    GdkSurface* surface = gtk_native_get_surface(native);
    const int scale = gdk_surface_get_scale_factor(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    int master = -1;
    int source = -1;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) ||
        !PointerDevices(display, &master, &source)) {
        return false;
    }
    const ::Window xid = gdk_x11_surface_get_xid(surface);
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    // The offset is added, and the sum is multiplied by the surface's scale factor to give the
    // event's device coordinates in the surface window.
    const double eventX = (nativeX + offsetX) * scale;
    const double eventY = (nativeY + offsetY) * scale;
    XTranslateCoordinates(display, xid, DefaultRootWindow(display), static_cast<int>(eventX),
                          static_cast<int>(eventY), &rootX, &rootY, &child);

    // Stamped as the server stamps its events, on a millisecond clock of its
    // own; with cookies Xlib's own never reach.
    static unsigned int cookie = 0x7F000000u;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Masked to 31 bits, plus 1 so the timestamp is never zero.
    const Time time = 1 + static_cast<Time>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() &
                                            0x7FFFFFFF);
    XIDeviceEvent event{};
    event.type = GenericEvent;
    event.display = display;
    event.extension = opcode;
    // Any phase other than Begin or Update is sent as a touch end.
    event.evtype = phase == TouchPhase::Begin ? XI_TouchBegin : (phase == TouchPhase::Update ? XI_TouchUpdate : XI_TouchEnd);
    event.time = time;
    event.deviceid = master;
    event.sourceid = source;
    event.detail = touch;
    event.root = DefaultRootWindow(display);
    event.event = xid;
    event.root_x = rootX;
    event.root_y = rootY;
    event.event_x = eventX;
    event.event_y = eventY;
    XEvent wrapper{};
    wrapper.xcookie.type = GenericEvent;
    wrapper.xcookie.display = display;
    wrapper.xcookie.extension = opcode;
    wrapper.xcookie.evtype = event.evtype;
    // Each event takes the next cookie from the counter.
    wrapper.xcookie.cookie = ++cookie;
    wrapper.xcookie.data = &event;
    // Xlib copies the event's data to the head of its queue, where GDK reads
    // it; handed over before the next one, so that fingers keep their order.
    XPutBackEvent(display, &wrapper);
    // Dispatching here means the caller sees the touch already handled; the bound stops a queue
    // that never drains from hanging the test.
    for (int i = 0; i < 1000 && XQLength(display) > 0; ++i) {
        g_main_context_iteration(nullptr, FALSE);
    }
    return XQLength(display) == 0;
}

}  // namespace kelm::win::testing
