#include "tests/host/XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <vector>

namespace kelm::host::testing {

namespace {

Display* D(void* display) { return static_cast<Display*>(display); }

// Depth first: GTK's top-level may sit below a frame of its own.
::Window FindByName(Display* display, ::Window window, const std::string& title) {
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
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    ::Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) found = FindByName(display, children[i], title);
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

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
    m_found = window;
    return true;
}

void XDisplay::MovePointer(int rootX, int rootY) {
    XTestFakeMotionEvent(D(m_display), -1, rootX, rootY, CurrentTime);
    XFlush(D(m_display));
}

void XDisplay::Button(bool press) {
    XTestFakeButtonEvent(D(m_display), 1, press ? True : False, CurrentTime);
    XFlush(D(m_display));
}

std::unique_ptr<gfx::Bitmap> XDisplay::Grab(int rootX, int rootY, int width, int height) {
    Display* display = D(m_display);
    XImage* image = XGetImage(display, DefaultRootWindow(display), rootX, rootY, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return nullptr;
    std::unique_ptr<gfx::Bitmap> bitmap = gfx::Bitmap::Create(width, height);
    for (int y = 0; bitmap != nullptr && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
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
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, m_found, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}

bool XDisplay::ResizeFoundWindow(int width, int height) {
    if (m_found == 0) return false;
    XResizeWindow(D(m_display), m_found, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(D(m_display));
    return true;
}

}  // namespace kelm::host::testing
