/*
 * Opens an Xlib connection to the display that DISPLAY names and uses it to watch, drive and read
 * another process's top-level windows. FindWindow walks the window tree from the root for a
 * viewable window with the given title, and it remembers the window it found last in m_found,
 * which CloseFoundWindow and ResizeFoundWindow act on. WaitForMapped works only after
 * WatchTopLevels, because the MapNotify events it waits for reach this connection only once it has
 * selected SubstructureNotify on the root. Pointer input goes through XTest, and Grab copies root
 * pixels into a bitmap. Callers check IsOpen first, since the other methods use the connection
 * without checking it.
 */
#include "tests/host/XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>

#include <cstring>
#include <vector>

namespace kelm::host::testing {

namespace {

// Turns the opaque pointer that the header stores back into an Xlib Display.
Display* D(void* display) { return static_cast<Display*>(display); }

// Depth first: GTK's top-level may sit below a frame of its own.
::Window FindByName(Display* display, ::Window window, const std::string& title) {
    // A window matches only if its name equals the title and it is viewable, so a window that has
    // the title but is unmapped does not stop the search.
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
        const bool same = title == name;
        XFree(name);
        XWindowAttributes attributes;
        if (same && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
            return window;
        }
    }
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    // Returns 0 when the tree cannot be read, which is the same value as "not found".
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    ::Window found = 0;
    // The `found == 0` test stops the walk at the first match, so a window earlier in the
    // depth-first order wins over any later one.
    for (unsigned i = 0; i < count && found == 0; ++i) found = FindByName(display, children[i], title);
    // XQueryTree allocates the child list, which must be freed after the search in either case.
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

// A null pointer here means no display could be opened; IsOpen reports this.
XDisplay::XDisplay() : m_display(XOpenDisplay(nullptr)) {}

XDisplay::~XDisplay() {
    if (m_display != nullptr) XCloseDisplay(D(m_display));
}

bool XDisplay::FindWindow(const std::string& title, int* rootX, int* rootY, int* width, int* height) {
    Display* display = D(m_display);
    const ::Window window = FindByName(display, DefaultRootWindow(display), title);
    if (window == 0) return false;
    XWindowAttributes attributes;
    ::Window child = 0;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, rootX, rootY, &child)) {
        return false;
    }
    *width = attributes.width;
    *height = attributes.height;
    // m_found changes only on success, so a failed search leaves the window found earlier as the
    // target of the close and resize calls.
    m_found = window;
    return true;
}

void XDisplay::WatchTopLevels() {
    Display* display = D(m_display);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
}

bool XDisplay::WaitForMapped(const std::string& title, std::chrono::milliseconds timeout, int* rootX, int* rootY,
                             int* width, int* height) {
    Display* display = D(m_display);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Each map is looked at once its event is here; nothing else is.
        bool mapped = false;
        // Drains every queued event and only notes whether any of them was a MapNotify, so the
        // tree is searched at most once per batch rather than once per event.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            mapped = mapped || event.type == MapNotify;
        }
        if (mapped && FindWindow(title, rootX, rootY, width, height)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // At the deadline one last search runs even if no map was seen, which catches a window
        // that was already mapped before watching began.
        if (left.count() <= 0) return FindWindow(title, rootX, rootY, width, height);
        // Waits on the connection's socket for at most the time left; for example, with a 500 ms
        // timeout and 200 ms gone, poll waits up to 300 ms and wakes early when new events arrive.
        pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, static_cast<int>(left.count()));
    }
}

void XDisplay::MovePointer(int rootX, int rootY, std::chrono::milliseconds after) {
    // Screen -1 means the current screen in XTest. The delay is in milliseconds and is applied by
    // the server, not here.
    XTestFakeMotionEvent(D(m_display), -1, rootX, rootY, static_cast<unsigned long>(after.count()));
    // Flushes so the fake event leaves at once instead of waiting in Xlib's output buffer.
    XFlush(D(m_display));
}

void XDisplay::Button(bool press, std::chrono::milliseconds after) {
    // Always button 1, which is pressed or released according to `press`.
    XTestFakeButtonEvent(D(m_display), 1, press ? True : False, static_cast<unsigned long>(after.count()));
    XFlush(D(m_display));
}

std::unique_ptr<gfx::Bitmap> XDisplay::Grab(int rootX, int rootY, int width, int height) {
    Display* display = D(m_display);
    XImage* image = XGetImage(display, DefaultRootWindow(display), rootX, rootY, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    // Gives null when the rectangle cannot be read, for example when it reaches past the edge of
    // the root window.
    if (image == nullptr) return nullptr;
    std::unique_ptr<gfx::Bitmap> bitmap = gfx::Bitmap::Create(width, height);
    // If the bitmap cannot be created the loop does not run, but the image is still freed and null
    // is returned.
    for (int y = 0; bitmap != nullptr && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Keeps the low 24 bits of each pixel and forces alpha to opaque.
            bitmap->SetPixel(x, y, 0xFF000000u | static_cast<gfx::ARGB>(XGetPixel(image, x, y) & 0xFFFFFFu));
        }
    }
    XDestroyImage(image);
    return bitmap;
}

bool XDisplay::CloseFoundWindow() {
    if (m_found == 0) return false;
    Display* display = D(m_display);
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = m_found;
    // Builds the WM_PROTOCOLS / WM_DELETE_WINDOW client message that a window manager sends when
    // the user closes a window, so the owning client goes through its normal close path.
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, X delivers the event to the client that created the window, which
    // is the process under test.
    const bool sent = XSendEvent(display, m_found, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}

bool XDisplay::ResizeFoundWindow(int width, int height) {
    if (m_found == 0) return false;
    // True only means the request was sent; the owning client and the window manager may still
    // change the size that results.
    XResizeWindow(D(m_display), m_found, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(D(m_display));
    return true;
}

}  // namespace kelm::host::testing
