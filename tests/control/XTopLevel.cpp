/*
 * Queries and moves top-level X windows for tests, and runs a real window manager for them, all on
 * the X display GTK uses. Helpers map a win::Window to the X id of its mapped top-level, and from
 * there to root-space rectangles, the owner window, frame extents and stacking order. Other
 * helpers move a frame, click the screen or save a PNG of it. WindowManager::Start spawns the
 * manager and waits until it owns the screen's WM_S selection, Sync waits until it has handled a
 * request, and the destructor stops it and waits for the selection to go, so a test can run first
 * with a manager and then without one.
 */
#include "tests/control/XTopLevel.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Codecs.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#undef Status  // Xlib's, over our gfx::Status

// Source of the spawned manager's environment, passed on with its G_DEBUG entries removed.
extern char** environ;

namespace kelm::testing {

namespace {

Display* XDisplayOfGtk() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// The child of the root window that holds `xid`: itself, or a window manager's frame.
::Window RootChildOf(Display* display, ::Window xid) {
    ::Window window = xid;
    // Climbs parents until the next one is the root: for a client reparented into a frame that is
    // the frame, and for an unmanaged window the window itself. Returns 0 if a query fails.
    for (;;) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}

bool HasWindowManager(Display* display) {
    // A manager owns the selection named WM_S plus the screen number, for example WM_S0 on screen
    // 0.
    const std::string selection = "WM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

}  // namespace

unsigned long TopLevelXid(const win::Window& window) {
    GtkWidget* area = static_cast<GtkWidget*>(window.GetNativeWidget());
    GtkNative* native = area != nullptr ? gtk_widget_get_native(area) : nullptr;
    // Returns 0 for a widget with no native or one not yet mapped, and XidRect treats 0 as
    // failure.
    if (native == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(native))) return 0;
    return gdk_x11_surface_get_xid(gtk_native_get_surface(native));
}

bool XidRect(unsigned long xid, ScreenRect* rect) {
    Display* display = XDisplayOfGtk();
    XWindowAttributes attributes;
    ::Window child = 0;
    // Fails for 0, for an unviewable window or when either call fails. The position is the
    // window's origin translated to root coordinates, and the size is its own width and height.
    if (xid == 0 || XGetWindowAttributes(display, xid, &attributes) == 0 || attributes.map_state != IsViewable ||
        XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &rect->x, &rect->y, &child) == 0) {
        return false;
    }
    rect->width = attributes.width;
    rect->height = attributes.height;
    return true;
}

bool ClientRectOf(const win::Window& window, ScreenRect* rect) {
    GtkWidget* area = static_cast<GtkWidget*>(window.GetNativeWidget());
    GtkNative* native = area != nullptr ? gtk_widget_get_native(area) : nullptr;
    ScreenRect top;
    double x = 0.0;
    double y = 0.0;
    // Needs both the top-level's root rectangle and the area's offset inside its native.
    if (native == nullptr || !XidRect(TopLevelXid(window), &top) ||
        !gtk_widget_translate_coordinates(area, GTK_WIDGET(native), 0, 0, &x, &y)) {
        return false;
    }
    double offsetX = 0.0;
    double offsetY = 0.0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    // GTK offsets are in logical pixels. With scale 2 and no surface transform, an area at (5, 10)
    // sits 10 and 20 X pixels from the top-level's corner, and its size doubles as well.
    const int scale = gdk_surface_get_scale_factor(gtk_native_get_surface(native));
    *rect = {top.x + static_cast<int>((x + offsetX) * scale), top.y + static_cast<int>((y + offsetY) * scale),
             gtk_widget_get_width(area) * scale, gtk_widget_get_height(area) * scale};
    return true;
}

unsigned long TransientForOf(unsigned long xid) {
    ::Window owner = 0;
    // Returns 0 when the window has no transient-for hint.
    return XGetTransientForHint(XDisplayOfGtk(), xid, &owner) != 0 ? owner : 0;
}

FrameExtents FrameExtentsOf(unsigned long xid) {
    Display* display = XDisplayOfGtk();
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    FrameExtents extents;
    // The property holds the left, right, top and bottom widths as four 32-bit values, which Xlib
    // returns as longs. Any other shape leaves the extents at their defaults.
    if (XGetWindowProperty(display, xid, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        format == 32 && count == 4) {
        const long* values = reinterpret_cast<const long*>(data);
        extents = {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                   static_cast<int>(values[3])};
    }
    if (data != nullptr) XFree(data);
    return extents;
}

bool IsStackedAbove(unsigned long upper, unsigned long lower) {
    Display* display = XDisplayOfGtk();
    const ::Window upperTop = RootChildOf(display, upper);
    const ::Window lowerTop = RootChildOf(display, lower);
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return false;
    int upperAt = -1;
    int lowerAt = -1;
    // XQueryTree lists the root's children bottom to top, so a higher index is higher in the
    // stack; the result is false unless both frames are found.
    for (unsigned i = 0; i < count; ++i) {  // bottom to top
        if (children[i] == upperTop) upperAt = static_cast<int>(i);
        if (children[i] == lowerTop) lowerAt = static_cast<int>(i);
    }
    if (children != nullptr) XFree(children);
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

ScreenRect ScreenSize() {
    Display* display = XDisplayOfGtk();
    return {0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
}

int ScreenScale() {
    GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
    // Uses the first monitor only and gives 1 when there is none; the item comes back holding a
    // reference, which is dropped after the scale is read.
    GdkMonitor* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    if (monitor == nullptr) return 1;
    const int scale = gdk_monitor_get_scale_factor(monitor);
    g_object_unref(monitor);
    return scale;
}

void MoveTopLevelTo(unsigned long xid, int rootX, int rootY) {
    Display* display = XDisplayOfGtk();
    // A window manager puts the frame where the client asks to go.
    const FrameExtents frame = FrameExtentsOf(xid);
    // Subtracting the left and top extents puts the frame's outer corner at the target: extents of
    // 4 and 24 with a target of (100, 100) move the client to (96, 76).
    XMoveWindow(display, xid, rootX - frame.left, rootY - frame.top);
    XFlush(display);
}

void ClickScreen(int rootX, int rootY) {
    Display* display = XDisplayOfGtk();
    // Screen -1 moves the pointer on the current screen; then button 1 goes down and up.
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

void MaybeSaveScreen(const std::string& name) {
    const char* dir = std::getenv("KELM_SCREENSHOT_DIR");
    // Does nothing unless the directory variable is set and not empty; a failed grab, encode or
    // write is dropped silently.
    if (dir == nullptr || dir[0] == '\0') return;
    Display* display = XDisplayOfGtk();
    const ScreenRect screen = ScreenSize();
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), 0, 0, screen.width, screen.height, AllPlanes, ZPixmap);
    if (image == nullptr) return;
    std::unique_ptr<gfx::Bitmap> picture = gfx::Bitmap::Create(screen.width, screen.height);
    for (int y = 0; picture && y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            // Keeps the low 24 bits of each pixel and forces alpha to 0xFF.
            picture->Row(y)[x] = 0xFF000000u | static_cast<gfx::ARGB>(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    std::vector<std::uint8_t> png;
    if (picture && gfx::codec::EncodePng(*picture, &png) == gfx::Status::Ok) {
        std::ofstream((std::filesystem::path(dir) / name).string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
}

WindowManager::~WindowManager() {
    // m_pid is not positive when no manager was started or when it already ended.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    // Its windows go back to the root; what follows runs without one.
    Display* display = XDisplayOfGtk();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls for up to 10 seconds until the manager's selection is released, so the code that runs
    // next sees no manager.
    while (HasWindowManager(display) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool WindowManager::Sync() {
    // It answers a request for frame extents in turn, after the events before it.
    Display* display = XDisplayOfGtk();
    const ::Window probe =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    // XSync comes first so that earlier requests are processed before the probe's request. The
    // manager handles requests in turn, so an answer on the probe shows it has caught up.
    XSync(display, False);
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XFlush(display);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Any _NET_FRAME_EXTENTS property on the probe, of any type, counts as the answer; it is
        // polled every 10 ms for up to 10 seconds.
        answered = XGetWindowProperty(display, probe, extents, 0, 4, False, AnyPropertyType, &type, &format, &count,
                                      &after, &data) == Success &&
                   type != None;
        if (data != nullptr) XFree(data);
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The probe is destroyed whether or not an answer came.
    XDestroyWindow(display, probe);
    XFlush(display);
    return answered;
}

bool WindowManager::Start(std::string* error) {
    Display* display = XDisplayOfGtk();
    // Refuses to start while another manager owns the selection.
    if (HasWindowManager(display)) {
        *error = "another window manager runs";
        return false;
    }
    // Its own GLib must not end it over a warning of its own.
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The comparison covers the 8 characters of the prefix with its '=', so only entries named
        // exactly G_DEBUG are dropped.
        if (std::strncmp(*entry, "G_DEBUG=", 8) != 0) environment.push_back(*entry);
    }
    environment.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The manager's output and errors go to /dev/null.
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = "openbox";
    char noSession[] = "--sm-disable";
    char* arguments[] = {program, noSession, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program, &files, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        *error = "openbox could not be started (tools/install-deps installs it): " + std::string(std::strerror(spawned));
        return false;
    }
    m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits up to 20 seconds for the selection, checking each round without blocking whether the
    // child has already exited. On a time-out m_pid stays set, so the destructor still stops the
    // process.
    while (!HasWindowManager(display)) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            *error = "openbox ended at once";
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            *error = "openbox did not take the screen";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace kelm::testing
