/*
 * Each visual window owns a back buffer drawn by OnPaint, a surface (GTK or headless) that shows
 * it, a list of children, timers and a dirty rectangle. Invalidation unions into m_dirty and
 * queues the handle once in the thread's paintPending. UiThread::ServePaints later calls Paint,
 * which clips to that area, lets OnPaint draw and presents the result. Timers are GTK sources on
 * the GTK thread and due times served by UiThread::ServeTimers elsewhere. Handlers run
 * synchronously through WindowProc and may destroy the window, so methods recheck IsVisual or the
 * handle after calling one.
 */
#include "platform/win/Window.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Codecs.h"
#include "platform/gfx/Graphics.h"
#include "platform/io/SafeSave.h"
#include "platform/win/Backend.h"
#include "platform/win/Clock.h"
#include "platform/win/GtkBackend.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Messages.h"
#include "platform/win/UiThread.h"
#include "platform/win/WindowSurface.h"
#include "platform/win/WindowTable.h"

namespace kelm::win {

namespace {

// Client areas larger than this are refused: the back buffer must stay a
// sane allocation and coordinates must fit the 16-bit halves of an LPARAM.
constexpr int kMaxClientSize = 16384;
constexpr gfx::ARGB kBackgroundColor = 0xFFFFFFFF;

// Both sides must be in 1..16384; for example, 16384 passes while 0 and 16385 are refused.
bool IsValidSize(int width, int height) {
    return width >= 1 && height >= 1 && width <= kMaxClientSize && height <= kMaxClientSize;
}

// Edges are computed in 64 bits so that X + Width cannot overflow int. For example, {0,0,10,10}
// and {5,5,10,10} give {5,5,5,5}, and rectangles that do not overlap give the empty rectangle.
gfx::Rect Intersect(const gfx::Rect& a, const gfx::Rect& b) {
    const std::int64_t left = std::max<std::int64_t>(a.X, b.X);
    const std::int64_t top = std::max<std::int64_t>(a.Y, b.Y);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{a.X} + a.Width, std::int64_t{b.X} + b.Width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{a.Y} + a.Height, std::int64_t{b.Y} + b.Height);
    if (right <= left || bottom <= top) {
        return {};
    }
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

// An empty a yields b unchanged, and b itself is not checked. For example, {0,0,4,4} and {2,6,3,3}
// give {0,0,5,9}.
gfx::Rect Union(const gfx::Rect& a, const gfx::Rect& b) {
    if (a.Width <= 0 || a.Height <= 0) {
        return b;
    }
    const int left = std::min(a.X, b.X);
    const int top = std::min(a.Y, b.Y);
    const int right = std::max(a.X + a.Width, b.X + b.Width);
    const int bottom = std::max(a.Y + a.Height, b.Y + b.Height);
    return {left, top, right - left, bottom - top};
}

}  // namespace

// dueMs is used only on headless threads; gtkSource is non-zero only for a timer started on the
// GTK thread.
struct Window::Timer {
    unsigned intervalMs = 1;
    std::uint64_t dueMs = 0;
    unsigned gtkSource = 0;
};

Window::Window() = default;

Window::~Window() { Destroy(); }

Window* Window::FromHandle(WindowHandle hwnd) { return FindOwnWindow(hwnd); }

bool Window::Create() {
    if (!m_handle.IsNull()) {
        return false;
    }
    // A plain Create gives only a handle tied to this thread's queue. m_ownerQueue is published
    // with release only once registration has succeeded.
    const std::shared_ptr<MessageQueue>& queue = MessageQueue::ForCurrentThread();
    m_handle = WindowTable::Instance().Register(this, queue);
    if (m_handle.IsNull()) {
        return false;
    }
    m_ownerQueue.store(queue.get(), std::memory_order_release);
    return true;
}

bool Window::CreateTopLevel(int width, int height, const std::string& title) {
    return CreateVisual(WindowParent(), gfx::Rect{0, 0, width, height}, &title);
}

bool Window::CreateChild(const WindowParent& parent, const gfx::Rect& rect) {
    if (parent.IsNone()) {
        return false;
    }
    return CreateVisual(parent, rect, nullptr);
}

bool Window::CreateVisual(const WindowParent& parent, const gfx::Rect& rect, const std::string* title) {
    if (!m_handle.IsNull() || !IsValidSize(rect.Width, rect.Height)) {
        return false;
    }
    Window* parentWindow = parent.GetWindow();
    // A window parent must be visual and belong to this thread. A native widget parent is accepted
    // only on the GTK thread.
    if (parentWindow != nullptr && (!parentWindow->IsVisual() || !parentWindow->IsOwnThread())) {
        return false;
    }
    if (parent.GetWidget() != nullptr && !IsGtkThread()) {
        return false;
    }
    if (!Create()) {
        return false;
    }
    m_rect = rect;
    // The back buffer comes before the surface, because the surface is sized from it just below.
    if (!ResizeBackBuffer(rect.Width, rect.Height)) {
        Destroy();
        return false;
    }
    m_surface = IsGtkThread() ? CreateGtkSurface(*this, parent, rect, title) : CreateHeadlessSurface(*this);
    if (!m_surface) {
        Destroy();
        return false;
    }
    m_surface->Resize(*m_backBuffer);
    m_parent = parentWindow;
    // The child is linked before WM_CREATE, so the parent already lists it while the handlers run.
    if (m_parent != nullptr) {
        m_parent->m_children.push_back(this);
    }
    const CreateStruct create{parent, rect};
    // A -1 result refuses the window; Destroy then sends WM_DESTROY and unlinks it from the
    // parent.
    if (WindowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        Destroy();
        return false;
    }
    // The WM_CREATE handler may itself destroy the window, so each later step checks the handle
    // again.
    if (!m_handle.IsNull()) {
        WindowProc(WM_SIZE, 0, MakeLParam(m_rect.Width, m_rect.Height));
    }
    if (!m_handle.IsNull()) {
        Invalidate();
    }
    return !m_handle.IsNull();
}

bool Window::ResizeBackBuffer(int width, int height) {
    std::unique_ptr<gfx::Bitmap> buffer = gfx::Bitmap::Create(width, height);
    if (!buffer) {
        return false;
    }
    // The new buffer is filled white and then the overlap is copied in. For example, going from
    // 100x50 to 120x40 copies 100 pixels in each of rows 0..39 and leaves the rest white.
    for (int y = 0; y < height; ++y) {
        std::fill_n(buffer->Row(y), width, kBackgroundColor);
    }
    if (m_backBuffer) {
        const int keepWidth = std::min(width, m_backBuffer->GetWidth());
        for (int y = 0; y < std::min(height, m_backBuffer->GetHeight()); ++y) {
            // Four bytes per ARGB pixel.
            std::memcpy(buffer->Row(y), m_backBuffer->Row(y), static_cast<std::size_t>(keepWidth) * 4);
        }
    }
    std::unique_ptr<gfx::Graphics> graphics = gfx::Graphics::FromImage(buffer.get());
    if (!graphics) {
        return false;
    }
    // The members are replaced only after both allocations succeed, so a failure keeps the old
    // buffer and graphics.
    m_backGraphics = std::move(graphics);
    m_backBuffer = std::move(buffer);
    return true;
}

void Window::Destroy() {
    // m_destroying stops re-entry from a WM_DESTROY handler, or from a child's teardown, while
    // this one is in progress.
    if (m_handle.IsNull() || m_destroying) {
        return;
    }
    if (IsVisual()) {
        m_destroying = true;
        // WM_DESTROY goes out before the children are destroyed, so the handler still sees them.
        WindowProc(WM_DESTROY, 0, 0);
        // A child unlinks itself from m_children as it goes.
        while (!m_children.empty()) {
            m_children.back()->Destroy();
        }
        UiThread& thread = UiThread::Current();
        if (thread.capture == m_handle) {
            thread.capture = {};
        }
        if (thread.focus == m_handle) {
            thread.focus = {};
        }
        std::erase(thread.paintPending, m_handle);
        std::erase(thread.timerWindows, m_handle);
        for (auto& [id, timer] : m_timers) {
            if (timer->gtkSource != 0) {
                StopGtkTimer(timer->gtkSource);
            }
        }
        m_timers.clear();
        if (m_parent != nullptr) {
            std::erase(m_parent->m_children, this);
            m_parent = nullptr;
        }
        m_surface.reset();
        m_backGraphics.reset();
        m_backBuffer.reset();
        m_dirty = {};
        m_destroying = false;
    }
    // Non-visual windows skip straight to here, releasing only the handle and their queued
    // messages.
    const WindowHandle handle = m_handle;
    m_handle = {};
    // Storing kNoOwner rather than null makes IsOwnThread false from then on for every thread that
    // reads it.
    m_ownerQueue.store(&kNoOwner, std::memory_order_release);
    std::shared_ptr<MessageQueue> queue = WindowTable::Instance().Unregister(handle);
    if (queue) {
        // Freed here, outside the queue's lock.
        std::vector<Message> dropped;
        queue->RemoveFor(handle, &dropped);
    }
}

LRESULT Window::WindowProc(UINT, WPARAM, LPARAM) { return 0; }

void Window::OnPaint(gfx::Graphics&, const gfx::Rect&) {}

bool Window::SendNotifyFromOtherThread(UINT message, WPARAM wParam, MessageParam lParam) noexcept {
    return win::SendNotifyMessage(m_handle, message, wParam, lParam);
}

bool Window::PostMessage(UINT message, WPARAM wParam, MessageParam lParam) {
    return win::PostMessage(m_handle, message, wParam, lParam);
}

LRESULT Window::SendMessage(UINT message, WPARAM wParam, MessageParam lParam) {
    // From another thread nothing runs and the result is 0. On the window's own thread the lent
    // block is read in place.
    if (!IsOwnThread()) {
        return 0;
    }
    return WindowProc(message, wParam, lParam.Get());
}

bool Window::SetRect(const gfx::Rect& rect) {
    if (!IsVisual() || !IsValidSize(rect.Width, rect.Height)) {
        return false;
    }
    // A move that keeps the size skips the new buffer, WM_SIZE and the repaint, and only updates
    // the surface position.
    const bool resized = rect.Width != m_rect.Width || rect.Height != m_rect.Height;
    if (resized && !ResizeBackBuffer(rect.Width, rect.Height)) {
        return false;
    }
    m_rect = rect;
    if (resized) {
        // The dirty area is clipped to the new size. For example, dirty {50,0,50,20} with a new
        // width of 60 becomes {50,0,10,20}.
        m_dirty = Intersect(m_dirty, gfx::Rect{0, 0, rect.Width, rect.Height});
        m_surface->Resize(*m_backBuffer);
    }
    m_surface->SetRect(rect);
    if (resized) {
        WindowProc(WM_SIZE, 0, MakeLParam(rect.Width, rect.Height));
        Invalidate();
    }
    return true;
}

bool Window::SetSize(int width, int height) { return SetRect(gfx::Rect{m_rect.X, m_rect.Y, width, height}); }

void Window::Show(bool visible) {
    if (!IsVisual()) {
        return;
    }
    m_shown = visible;
    m_surface->Show(visible);
    if (visible) {
        // Areas invalidated while hidden were skipped by ServePaints, so showing the window queues
        // them again.
        QueueHiddenPaints();
    }
}

bool Window::ShowPainted() {
    if (!IsVisual() || !IsOwnThread()) {
        return false;
    }
    m_shown = true;
    QueueHiddenPaints();
    // Pending paints are served at once, so the picture composed below is current.
    UiThread::Current().ServePaints();
    if (!IsVisual()) {
        return false;  // a paint handler ended it
    }
    const std::unique_ptr<gfx::Bitmap> picture = ComposePicture();
    return picture != nullptr && m_surface->ShowPicture(*picture);
}

bool Window::WaitUntilOnScreen() {
    if (!IsVisual() || !IsOwnThread()) {
        return false;
    }
    UiThread::Current().ServePaints();
    // A paint handler may end the window.
    return IsVisual() && m_surface->WaitForFrame();
}

void Window::QueueHiddenPaints() {
    // What was invalidated while hidden waits for the next idle pass.
    if (m_dirty.Width > 0) {
        std::vector<WindowHandle>& pending = UiThread::Current().paintPending;
        // The window may already be queued, so this check keeps it to a single entry.
        if (std::find(pending.begin(), pending.end(), m_handle) == pending.end()) {
            pending.push_back(m_handle);
        }
    }
    for (Window* child : m_children) {
        // A hidden child's subtree waits until that child itself is shown.
        if (child->m_shown) {
            child->QueueHiddenPaints();
        }
    }
}

void Window::SetFocus() {
    if (!IsVisual() || !IsOwnThread()) {
        return;
    }
    // MoveFocus runs handlers that may destroy this window, which is why IsVisual is checked
    // again.
    UiThread::Current().MoveFocus(m_handle);
    if (IsVisual()) {
        m_surface->GrabFocus();
    }
}

bool Window::HasFocus() const { return !m_handle.IsNull() && IsOwnThread() && UiThread::Current().focus == m_handle; }

void Window::InvalidateRect(const gfx::Rect& rect) {
    if (!IsVisual()) {
        return;
    }
    const gfx::Rect clipped = Intersect(rect, gfx::Rect{0, 0, m_rect.Width, m_rect.Height});
    // A rectangle wholly outside the client area clips to width 0 and is ignored.
    if (clipped.Width <= 0) {
        return;
    }
    const bool wasClean = m_dirty.Width <= 0;
    m_dirty = Union(m_dirty, clipped);
    // Only a clean window is queued, so each dirty window appears once. For example, {0,0,10,10}
    // and then {20,20,5,5} give dirty {0,0,25,25} with a single entry.
    if (wasClean) {
        UiThread::Current().paintPending.push_back(m_handle);
    }
}

void Window::Invalidate() { InvalidateRect(gfx::Rect{0, 0, m_rect.Width, m_rect.Height}); }

void Window::UpdateWindow() {
    if (IsVisual() && m_dirty.Width > 0) {
        // The window paints now and leaves the queue, so the idle pass does not paint it again.
        std::erase(UiThread::Current().paintPending, m_handle);
        Paint();
    }
}

void Window::Paint() {
    const gfx::Rect area = m_dirty;
    // m_dirty is cleared before OnPaint, so an invalidation made inside the handler queues a fresh
    // paint.
    m_dirty = {};
    gfx::Graphics& graphics = *m_backGraphics;
    graphics.ResetTransform();
    graphics.SetClip(area);
    // The handler may destroy the window: keep what Present needs.
    const WindowHandle handle = m_handle;
    OnPaint(graphics, area);
    // The surface presents only if the window survived the handler with the same handle.
    if (m_handle == handle && IsVisual()) {
        m_backGraphics->ResetClip();
        m_surface->Present(*m_backBuffer, area);
    }
}

bool Window::SetTimer(UINT_PTR id, unsigned ms) {
    if (!IsVisual() || !IsOwnThread()) {
        return false;
    }
    // An existing timer with the same id is replaced. KillTimer may drop the window from
    // timerWindows, and it is added back below.
    KillTimer(id);
    auto timer = std::make_unique<Timer>();
    // An interval of 0 becomes 1 ms.
    timer->intervalMs = std::max(1u, ms);
    UiThread& thread = UiThread::Current();
    if (thread.gtk) {
        timer->gtkSource = StartGtkTimer(m_handle, id, timer->intervalMs);
    } else {
        // The first tick falls one interval after SetTimer.
        timer->dueMs = GetTickMs() + timer->intervalMs;
        if (std::find(thread.timerWindows.begin(), thread.timerWindows.end(), m_handle) ==
            thread.timerWindows.end()) {
            thread.timerWindows.push_back(m_handle);
        }
    }
    m_timers[id] = std::move(timer);
    return true;
}

bool Window::KillTimer(UINT_PTR id) {
    auto found = m_timers.find(id);
    if (found == m_timers.end()) {
        return false;
    }
    if (found->second->gtkSource != 0) {
        StopGtkTimer(found->second->gtkSource);
    }
    m_timers.erase(found);
    // Once the last timer is gone, the window leaves timerWindows, and ServeTimers and
    // NextTimerDelayMs no longer scan it.
    if (m_timers.empty()) {
        std::erase(UiThread::Current().timerWindows, m_handle);
    }
    return true;
}

bool UiThread::ServeTimers() {
    if (timerWindows.empty()) {
        return false;
    }
    const std::uint64_t now = GetTickMs();
    struct Due {
        WindowHandle hwnd;
        UINT_PTR id;
    };
    std::vector<Due> due;
    // Due timers are collected first and fired afterwards, since a handler may change m_timers
    // mid-iteration.
    for (const WindowHandle hwnd : timerWindows) {
        Window* window = FindOwnWindow(hwnd);
        if (window == nullptr) {
            continue;
        }
        for (auto& [id, timer] : window->m_timers) {
            if (timer->dueMs <= now) {
                // Late ticks are not made up: one message, then the next period.
                timer->dueMs = now + timer->intervalMs;
                due.push_back({hwnd, id});
            }
        }
    }
    // Handlers may kill timers or end windows: each is looked up again.
    for (const Due& tick : due) {
        if (Window* window = FindOwnWindow(tick.hwnd); window != nullptr && window->m_timers.contains(tick.id)) {
            window->WindowProc(WM_TIMER, tick.id, 0);
        }
    }
    return !due.empty();
}

std::optional<std::uint64_t> UiThread::NextTimerDelayMs() const {
    std::optional<std::uint64_t> earliest;
    for (const WindowHandle hwnd : timerWindows) {
        if (Window* window = FindOwnWindow(hwnd); window != nullptr) {
            for (const auto& [id, timer] : window->m_timers) {
                if (!earliest || timer->dueMs < *earliest) {
                    earliest = timer->dueMs;
                }
            }
        }
    }
    if (!earliest) {
        return std::nullopt;
    }
    const std::uint64_t now = GetTickMs();
    // An overdue timer gives 0.
    return *earliest > now ? *earliest - now : 0;
}

void Window::SetCapture() {
    if (!IsVisual() || !IsOwnThread()) {
        return;
    }
    UiThread& thread = UiThread::Current();
    const WindowHandle previous = thread.capture;
    thread.capture = m_handle;
    // Setting the capture on the window that already holds it sends nothing. Otherwise the loser
    // gets the new holder's handle index as lParam.
    if (previous != m_handle) {
        if (Window* loser = FindOwnWindow(previous); loser != nullptr) {
            loser->WindowProc(WM_CAPTURECHANGED, 0, static_cast<LPARAM>(m_handle.index));
        }
    }
}

void Window::ReleaseCapture() {
    UiThread& thread = UiThread::Current();
    const WindowHandle previous = thread.capture;
    // The capture is released whichever window holds it, and the holder is told with lParam 0.
    thread.capture = {};
    if (Window* loser = FindOwnWindow(previous); loser != nullptr) {
        loser->WindowProc(WM_CAPTURECHANGED, 0, 0);
    }
}

WindowHandle Window::GetCapture() { return UiThread::Current().capture; }

void Window::InjectMouse(UINT message, int x, int y, WPARAM keys) {
    if (!IsVisual() || !IsOwnThread()) {
        return;
    }
    Window* target = this;
    const WindowHandle capture = UiThread::Current().capture;
    // While another window holds the capture, the coordinates are translated into its client space
    // and the message goes to that window instead.
    if (!capture.IsNull() && capture != m_handle) {
        target = FindOwnWindow(capture);
        if (target == nullptr || !target->IsVisual()) {
            return;
        }
        m_surface->TranslateTo(*target, &x, &y);
    }
    // The message is posted rather than handled now, so it arrives through the queue in order with
    // other messages.
    target->PostMessage(message, keys, MakeLParam(x, y));
}

bool Window::SaveSnapshotPng(const std::string& path, io::SaveStatus* status) {
    if (!IsVisual()) {
        return false;
    }
    io::SaveStatus ignored = io::SaveStatus::Ok;
    if (status == nullptr) {
        status = &ignored;
    }
    // The surface may save the image itself. FromBackBuffers means composing the back buffers here
    // instead.
    switch (m_surface->SaveSnapshotPng(path, status)) {
        case WindowSurface::Snapshot::Saved:
            return true;
        case WindowSurface::Snapshot::Failed:
            return false;
        case WindowSurface::Snapshot::FromBackBuffers:
            break;
    }
    if (!IsVisual()) {
        return false;  // it went while the surface waited for the screen
    }
    const std::unique_ptr<gfx::Bitmap> picture = ComposePicture();
    if (!picture) {
        return false;
    }
    std::vector<std::uint8_t> png;
    if (gfx::codec::EncodePng(*picture, &png) != gfx::Status::Ok) {
        return false;
    }
    *status = io::SaveFileBytes(path, png);
    return *status == io::SaveStatus::Ok;
}

std::unique_ptr<gfx::Bitmap> Window::ComposePicture() const {
    // The picture is a clone of this window's buffer, with the shown children's buffers drawn on
    // top.
    std::unique_ptr<gfx::Bitmap> picture = m_backBuffer->Clone();
    std::unique_ptr<gfx::Graphics> graphics = picture ? gfx::Graphics::FromImage(picture.get()) : nullptr;
    if (!graphics) {
        return nullptr;
    }
    ComposeChildrenInto(*graphics, 0, 0);
    return picture;
}

void Window::ComposeChildrenInto(gfx::Graphics& graphics, int originX, int originY) const {
    // Children are drawn in list order, so later ones cover earlier ones. Offsets accumulate: a
    // child at (10,5) with a grandchild at (2,3) draws the grandchild at (12,8).
    for (const Window* child : m_children) {
        if (!child->IsShown() || !child->m_backBuffer) {
            continue;
        }
        const int x = originX + child->m_rect.X;
        const int y = originY + child->m_rect.Y;
        graphics.DrawImage(*child->m_backBuffer, x, y);
        child->ComposeChildrenInto(graphics, x, y);
    }
}

// True when this window or any shown descendant has a dirty area; hidden subtrees are ignored.
bool WindowSurface::PaintPending(const Window& window) {
    if (window.m_dirty.Width > 0) {
        return true;
    }
    return std::any_of(window.m_children.begin(), window.m_children.end(),
                       [](const Window* child) { return child->IsShown() && PaintPending(*child); });
}

void* Window::GetNativeWidget() const { return IsVisual() ? m_surface->NativeWidget() : nullptr; }

int Window::GetPixelScale() const { return IsVisual() ? m_surface->PixelScale() : 1; }

// This is the only path from Messages.cpp into a window's handler.
LRESULT DispatchToWindow(Window& window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window.WindowProc(message, wParam, lParam);
}

}  // namespace kelm::win
