#pragma once

#include <ostream>
#include <string>

#include "platform/win/Window.h"

namespace kelm::testing {

// Top-level windows as the X server and a window manager see them, in the
// screen's own (device) pixels. No X header here: Xlib's macros clash with
// our names.

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ScreenRect& r) {
        return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
    }
};

// The X window of the top-level that holds `window`; 0 before it is mapped.
unsigned long TopLevelXid(const win::Window& window);
// The root-window rectangle of a window's client area (of the X window
// itself, not of a frame around it); false when it is not mapped.
bool ClientRectOf(const win::Window& window, ScreenRect* rect);
bool XidRect(unsigned long xid, ScreenRect* rect);
// WM_TRANSIENT_FOR of the X window, 0 for none.
unsigned long TransientForOf(unsigned long xid);
// The window manager's frame around the X window; zeros without one.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};
FrameExtents FrameExtentsOf(unsigned long xid);
// Whether `upper`, or the frame around it, lies above `lower` in the stacking order.
bool IsStackedAbove(unsigned long upper, unsigned long lower);
// The size of the screen.
ScreenRect ScreenSize();
// Device pixels per GTK unit.
int ScreenScale();

// As a user's drag would: the client area of the X window goes to that root
// point, also under a window manager.
void MoveTopLevelTo(unsigned long xid, int rootX, int rootY);
// A click of the real pointer at a root point.
void ClickScreen(int rootX, int rootY);
// A PNG of the whole screen into KELM_SCREENSHOT_DIR when that names a folder.
void MaybeSaveScreen(const std::string& name);

// A window manager (openbox) on the test's X server while the object lives.
class WindowManager {
public:
    WindowManager() = default;
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Starts it and waits until it manages the screen; false with the reason.
    bool Start(std::string* error);
    // Waits until it has handled what the X server had for it so far (a
    // click, say); false after a time-out.
    static bool Sync();

private:
    int m_pid = -1;
};

}  // namespace kelm::testing
