#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/Bitmap.h"

namespace kelm::host::testing {

// Another process's window on the X server of the test, seen and driven as a
// user would: no X header here, Xlib's macros clash with our names.
class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool IsOpen() const { return m_display != nullptr; }
    // Finds a mapped top-level window by title; its root position and size.
    bool FindWindow(const std::string& title, int* rootX, int* rootY, int* width, int* height);
    // Hears of top-level windows as they are mapped from now on.
    void WatchTopLevels();
    // Waits, after WatchTopLevels, until a top-level window of that title is
    // mapped, as FindWindow finds it; false at the time-out.
    bool WaitForMapped(const std::string& title, std::chrono::milliseconds timeout, int* rootX, int* rootY,
                       int* width, int* height);
    // Pointer input through XTest, at root coordinates. The server takes each
    // event `after` the one before, as a device's events come in time: their
    // times are the server's.
    void MovePointer(int rootX, int rootY, std::chrono::milliseconds after = std::chrono::milliseconds(0));
    void Button(bool press, std::chrono::milliseconds after = std::chrono::milliseconds(0));
    // The screen's pixels in a root rectangle.
    std::unique_ptr<gfx::Bitmap> Grab(int rootX, int rootY, int width, int height);
    // Asks the window found last to close, as a window manager would.
    bool CloseFoundWindow();
    // Resizes the window found last, as a user dragging its border would.
    bool ResizeFoundWindow(int width, int height);

private:
    void* m_display = nullptr;
    unsigned long m_found = 0;
};

}  // namespace kelm::host::testing
