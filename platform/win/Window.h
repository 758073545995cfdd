#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Types.h"
#include "platform/win/MessageParam.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/MessageTypes.h"
#include "platform/win/WindowHandle.h"

namespace kelm::gfx {
class Bitmap;
class Graphics;
}  // namespace kelm::gfx

namespace kelm::io {
enum class SaveStatus;
}

namespace kelm::win {

class Window;
class WindowSurface;

// Where a child window goes: into a window of ours, or into a container
// widget that a host made with GTK (a GtkFixed, which places the child at its
// rectangle, a GtkBox, which appends it, or a GtkWindow, whose child it
// becomes). A host widget only means something on the GTK thread.
class WindowParent {
public:
    WindowParent() = default;
    static WindowParent OfWindow(Window* window) {
        WindowParent parent;
        parent.m_window = window;
        return parent;
    }
    // `gtkWidget` is a GtkWidget*; kept as void* so this header needs no GTK.
    static WindowParent OfWidget(void* gtkWidget) {
        WindowParent parent;
        parent.m_widget = gtkWidget;
        return parent;
    }

    Window* GetWindow() const { return m_window; }
    void* GetWidget() const { return m_widget; }
    bool IsNone() const { return m_window == nullptr && m_widget == nullptr; }

private:
    Window* m_window = nullptr;
    void* m_widget = nullptr;
};

// The lParam of WM_CREATE.
struct CreateStruct {
    WindowParent parent;  // none for a top-level window
    gfx::Rect rect;       // in the parent's client pixels; (0, 0, size) for a top-level
};

// A window: a handle and one dispatcher, WindowProc, that runs on the thread
// that created the window. Messages sent or posted to it from other threads
// wait in that thread's queue until the thread pumps.
//
// Two kinds:
//  - Create() makes a message-only window: it has a handle and a queue and
//    nothing else (no create, destroy or paint messages);
//  - CreateTopLevel() and CreateChild() make a visual window: a client area
//    with a back buffer, which on the GTK thread is shown in a GtkDrawingArea
//    and elsewhere lives in memory only. A visual window gets, on its own
//    thread:
//      WM_CREATE (before Create... returns; -1 refuses the window),
//      WM_SIZE (after WM_CREATE and at each size change),
//      WM_SETFOCUS / WM_KILLFOCUS, mouse messages (posted, in the queue's
//      order), WM_TIMER, WM_CAPTURECHANGED, WM_CLOSE (top-level only),
//      WM_DESTROY (from Destroy, before its children go),
//    and OnPaint for its dirty area, once, when its thread's queue is idle
//    and the window and its parents are shown.
//
// Every operation but the message ones below runs on the window's own thread.
class Window {
public:
    Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Destroys the window if it still exists; must run on its own thread. The
    // derived part is gone by then, so a class that handles WM_DESTROY calls
    // Destroy() in its own destructor.
    virtual ~Window();

    // How a visual window meets the screen; set before creating it.
    // A resizable top-level may be resized by the user: it gets WM_SIZE with
    // its new client size. A window in device pixels counts the screen's
    // pixels, not GTK's scaled units, in its size, back buffer, mouse
    // positions and child rectangles, so it is drawn unscaled on a scaled
    // screen (a scale of 1 everywhere else). A child's rectangle is in its
    // parent's pixels.
    // A window made hidden stays off the screen until ShowPainted or Show.
    void SetResizable(bool resizable) { m_resizable = resizable; }
    void SetDevicePixels(bool devicePixels) { m_devicePixels = devicePixels; }
    void SetShownAtCreation(bool shown) {
        if (m_handle.IsNull()) m_shown = shown;
    }
    bool IsResizable() const { return m_resizable; }
    bool UsesDevicePixels() const { return m_devicePixels; }

    // Makes a message-only window on the calling thread. False when it
    // already exists or no handle is left.
    bool Create();
    // A top-level window of that client size. With GTK it is a GtkWindow
    // that the user can resize only when it is resizable (SetSize changes it
    // either way); closing it sends WM_CLOSE and, unless that returns
    // non-zero, destroys it.
    bool CreateTopLevel(int width, int height, const std::string& title);
    // A child window at `rect` (the parent's client pixels). False for an
    // empty or oversized rectangle, a parent window that is not visual or
    // belongs to another thread, or a host widget that cannot hold it.
    bool CreateChild(const WindowParent& parent, const gfx::Rect& rect);
    // Ends the window on its own thread: WM_DESTROY while the handle is still
    // valid, then its child windows are destroyed, then its handle names
    // nothing and its queued messages are dropped, their blocks freed.
    void Destroy();

    // The window of the calling thread with that handle, or null.
    static Window* FromHandle(WindowHandle hwnd);

    // The null handle before Create and after Destroy.
    WindowHandle GetHandle() const { return m_handle; }
    bool IsVisual() const { return m_surface != nullptr; }

    // As the free functions of the same names, addressed to this window. From
    // the window's own thread the handler runs without looking the handle up.
    // The window object must outlive every thread that calls these.
    bool SendNotifyMessage(UINT message, WPARAM wParam, MessageParam lParam) noexcept {
        return SendNotifyThrough(message, wParam, lParam,
                                 [this](UINT m, WPARAM w, LPARAM l) { WindowProc(m, w, l); });
    }
    bool PostMessage(UINT message, WPARAM wParam, MessageParam lParam);
    LRESULT SendMessage(UINT message, WPARAM wParam, MessageParam lParam);

    // Visual windows only; each does nothing (or returns false, or empty
    // values) for a message-only window.

    // Position in the parent and client size. A size change resizes the back
    // buffer (its pixels are kept where they fit, the rest white), sends
    // WM_SIZE and invalidates the whole window.
    bool SetRect(const gfx::Rect& rect);
    bool SetSize(int width, int height);
    gfx::Rect GetRect() const { return m_rect; }
    int GetClientWidth() const { return m_rect.Width; }
    int GetClientHeight() const { return m_rect.Height; }
    void Show(bool visible);
    bool IsShown() const { return m_shown; }
    // Shows a window made hidden as it will look: its paints and those of its
    // children are done first, and the screen shows that picture from the
    // moment the window appears. Returns once a frame of it is on the screen
    // (at once without a screen); false when none came in time.
    bool ShowPainted();
    // Returns once what the window shows now is on the screen: its waiting
    // paints and its children's done, a frame of them drawn, and the display
    // server has taken it, so its other clients see that picture from then
    // on (at once without a screen). False when no frame came in time or the
    // window went meanwhile.
    bool WaitUntilOnScreen();

    // Moves the keyboard focus of the thread to this window: WM_KILLFOCUS to
    // the window that had it, then WM_SETFOCUS here.
    void SetFocus();
    bool HasFocus() const;

    // Adds the rectangle (client pixels, clipped to the client area) to the
    // dirty region; Invalidate adds the whole client area. The dirty region is
    // the bounding rectangle of what was added since the last paint.
    void InvalidateRect(const gfx::Rect& rect);
    void Invalidate();
    // The dirty region; empty when nothing waits for a paint.
    gfx::Rect GetDirtyRect() const { return m_dirty; }
    // Paints the dirty region now instead of when the queue is idle.
    void UpdateWindow();

    // The back buffer OnPaint draws on: client size, straight alpha, white
    // until painted. Null for a message-only window.
    gfx::Bitmap* GetBackBuffer() const { return m_backBuffer.get(); }

    // WM_TIMER with the id every `ms` milliseconds (at least 1) while the
    // thread pumps; setting an existing id restarts it. Headless timers run on
    // GetTickMs, so a test clock drives them.
    bool SetTimer(UINT_PTR id, unsigned ms);
    bool KillTimer(UINT_PTR id);

    // Mouse messages of the thread go to this window, wherever the pointer
    // is, until ReleaseCapture. The window that loses the capture gets
    // WM_CAPTURECHANGED.
    void SetCapture();
    static void ReleaseCapture();
    // The calling thread's capture window, or the null handle.
    static WindowHandle GetCapture();

    // Delivers a mouse message as if the pointer did it at (x, y) of this
    // window's client area: through the capture, then queued. The GTK backend
    // feeds real pointer events through here; headless hosts and tests call
    // it directly.
    void InjectMouse(UINT message, int x, int y, WPARAM keys);

    // Writes a PNG of what the window shows: its back buffer with its child
    // windows drawn over it (headless); on the GTK thread, the widget as GTK
    // renders it, host widgets inside it included, or the back buffers as
    // headless when it is not on the screen or no frame comes in time. False
    // on failure, and when the window goes meanwhile; `status` gets what the
    // save answered, and stays as it was when no picture came to be saved.
    bool SaveSnapshotPng(const std::string& path, io::SaveStatus* status = nullptr);

    // The GtkWidget* of the client area (a GtkDrawingArea) on the GTK
    // thread, for input sources that attach to it; null otherwise.
    void* GetNativeWidget() const;
    // Client pixels per unit of the native widget's coordinates (input
    // sources attached to it scale their positions by it).
    int GetPixelScale() const;

    // The window's parent window of ours, or null.
    Window* GetParent() const { return m_parent; }

protected:
    friend LRESULT DispatchToWindow(Window& window, UINT message, WPARAM wParam, LPARAM lParam);
    friend class WindowSurface;
    friend struct UiThread;

    // The one dispatcher; returns 0 for messages it does not handle.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Paints the invalid rectangle (client pixels). The graphics draws on the
    // back buffer, clipped to that rectangle, with an identity transform; it
    // is kept from paint to paint, so restore what you change. Only the
    // invalid rectangle reaches the screen.
    virtual void OnPaint(gfx::Graphics& graphics, const gfx::Rect& invalid);

    // SendNotifyMessage with the own-thread handling given as `handle`, which
    // must do what WindowProc does. A window class whose calls are hot uses
    // it to have its handler inlined instead of dispatched.
    template <class Handle>
    bool SendNotifyThrough(UINT message, WPARAM wParam, MessageParam lParam, Handle&& handle) noexcept {
        if (!IsOwnThread()) [[unlikely]] {
            return SendNotifyFromOtherThread(message, wParam, lParam);
        }
        handle(message, wParam, lParam.Get());
        return true;
    }

private:
    // The owner of a window that does not exist: no thread's queue.
    static inline const char kNoOwner = 0;

    // One comparison: a thread without a queue has none, and a window that
    // does not exist has the no-owner mark. Only the owning thread ever
    // writes the owner, so a relaxed read tells every thread the truth about
    // itself.
    bool IsOwnThread() const {
        return m_ownerQueue.load(std::memory_order_relaxed) == MessageQueue::CurrentThreadQueueOrNull();
    }
    bool SendNotifyFromOtherThread(UINT message, WPARAM wParam, MessageParam lParam) noexcept;
    bool CreateVisual(const WindowParent& parent, const gfx::Rect& rect, const std::string* title);
    bool ResizeBackBuffer(int width, int height);
    void Paint();
    // Queues the paints of this window and its shown children that wait for being shown.
    void QueueHiddenPaints();
    void ComposeChildrenInto(gfx::Graphics& graphics, int originX, int originY) const;
    // The back buffer with the shown children drawn over it: what the window shows.
    std::unique_ptr<gfx::Bitmap> ComposePicture() const;

    WindowHandle m_handle;
    std::atomic<const void*> m_ownerQueue{&kNoOwner};  // the creating thread's queue

    // Visual windows only.
    std::unique_ptr<WindowSurface> m_surface;
    std::unique_ptr<gfx::Bitmap> m_backBuffer;
    std::unique_ptr<gfx::Graphics> m_backGraphics;
    Window* m_parent = nullptr;
    std::vector<Window*> m_children;
    gfx::Rect m_rect;
    gfx::Rect m_dirty;
    bool m_shown = true;
    bool m_destroying = false;
    bool m_resizable = false;
    bool m_devicePixels = false;
    struct Timer;
    std::map<UINT_PTR, std::unique_ptr<Timer>> m_timers;
};

}  // namespace kelm::win
