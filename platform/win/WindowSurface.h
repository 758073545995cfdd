#pragma once

#include <memory>
#include <string>

#include "platform/gfx/Types.h"
#include "platform/win/Window.h"

namespace kelm::gfx {
class Bitmap;
}

namespace kelm::io {
enum class SaveStatus;
}

namespace kelm::win {

// What a visual window shows its back buffer on: nothing (headless), or GTK
// widgets. Internal to the window layer; all calls on the window's thread.
class WindowSurface {
public:
    virtual ~WindowSurface() = default;

    // Places the surface at the rectangle in its parent (client pixels).
    virtual void SetRect(const gfx::Rect& rect) = 0;
    virtual void Show(bool visible) = 0;
    // Shows the hidden surface with `picture` (what the window shows) on the
    // screen from its first moment there; returns once a frame is drawn.
    virtual bool ShowPicture(const gfx::Bitmap& picture) = 0;
    // Returns once a frame with what was presented so far is drawn and the
    // display server has it; true at once where there is no screen.
    virtual bool WaitForFrame() = 0;
    // The back buffer was replaced (new size); everything is shown anew at the next Present.
    virtual void Resize(const gfx::Bitmap& backBuffer) = 0;
    // The area of the back buffer was painted: show that area.
    virtual void Present(const gfx::Bitmap& backBuffer, const gfx::Rect& area) = 0;
    virtual void GrabFocus() = 0;
    // Maps a point of this window's client area to `other`'s; false when the
    // two do not share a top-level.
    virtual bool TranslateTo(const Window& other, int* x, int* y) const = 0;
    enum class Snapshot {
        Saved,
        Failed,
        // The backend has no current picture of its own (headless, a window
        // not on the screen, a frame that did not come); the window's back
        // buffers are current and show what it would: the window composes them.
        FromBackBuffers,
    };
    // Writes what is shown as PNG; `status` gets what a save that was tried
    // answered.
    virtual Snapshot SaveSnapshotPng(const std::string& path, io::SaveStatus* status) = 0;
    virtual void* NativeWidget() const = 0;
    // Device pixels per unit of the widget's coordinates: 1 unless the
    // window works in device pixels on a scaled screen.
    virtual int PixelScale() const { return 1; }

protected:
    // Surfaces reach the window's hidden parts through these.
    static WindowSurface* SurfaceOf(const Window& window) { return window.m_surface.get(); }
    // True while the window or a shown child of it waits for a paint.
    static bool PaintPending(const Window& window);
};

// Surfaces for a window of the calling thread. The GTK one is null when the
// parent cannot hold it.
std::unique_ptr<WindowSurface> CreateHeadlessSurface(Window& window);
std::unique_ptr<WindowSurface> CreateGtkSurface(Window& window, const WindowParent& parent, const gfx::Rect& rect,
                                                const std::string* title);

}  // namespace kelm::win
