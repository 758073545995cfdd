#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/io/SafeSave.h"
#include "platform/win/Backend.h"
#include "platform/win/GtkBackend.h"
#include "platform/win/GtkX11Background.h"
#include "platform/win/UiThread.h"
#include "platform/win/WindowSurface.h"

// A GtkFixed that lets the pointer through wherever it has no child: the
// layer of child windows over the client area of a resizable top-level.
struct KelmChildLayer {
    GtkFixed parent;
};
struct KelmChildLayerClass {
    GtkFixedClass parentClass;
};

namespace kelm::win {

namespace {

G_DEFINE_TYPE(KelmChildLayer, kelm_child_layer, GTK_TYPE_FIXED)

gboolean ChildLayerContains(GtkWidget*, double, double) { return FALSE; }

void kelm_child_layer_class_init(KelmChildLayerClass* layerClass) {
    GTK_WIDGET_CLASS(layerClass)->contains = ChildLayerContains;
}

void kelm_child_layer_init(KelmChildLayer*) {}

int CeilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

cairo_status_t AppendPngBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    try {
        out->insert(out->end(), data, data + length);
    } catch (...) {
        return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
}

// A window of ours on the GTK thread: a GtkFixed that holds the client area
// (a GtkDrawingArea at its origin) with the child windows over it, inside a
// GtkWindow of its own for a top-level, or inside the parent's fixed or the
// host's container. A resizable top-level instead lays a child layer over an
// area that fills the window (a GtkOverlay), so the area follows the window's
// size. What the area shows is a premultiplied copy of the back buffer,
// brought up to date for each painted area only. A window in device pixels
// keeps that copy at the screen's scale, so GTK shows it unscaled.
class GtkSurface final : public WindowSurface {
public:
    GtkSurface(Window& window, GtkWidget* root, GtkWidget* area, GtkWidget* content, bool resizable)
        : m_handle(window.GetHandle()),
          m_root(root),
          m_area(area),
          m_content(content),
          m_resizable(resizable),
          m_devicePixels(window.UsesDevicePixels()),
          m_shownAtCreation(window.IsShown()) {
        if (m_devicePixels) m_scale = std::max(1, gtk_widget_get_scale_factor(m_area));
    }
    ~GtkSurface() override;

    bool Place(const WindowParent& parent, const gfx::Rect& rect, const std::string* title);
    void Connect();

    void SetRect(const gfx::Rect& rect) override;
    void Show(bool visible) override;
    bool ShowPicture(const gfx::Bitmap& picture) override;
    bool WaitForFrame() override;
    void Resize(const gfx::Bitmap& backBuffer) override;
    void Present(const gfx::Bitmap& backBuffer, const gfx::Rect& area) override;
    void GrabFocus() override { gtk_widget_grab_focus(m_area); }
    bool TranslateTo(const Window& other, int* x, int* y) const override;
    Snapshot SaveSnapshotPng(const std::string& path, io::SaveStatus* status) override;
    void* NativeWidget() const override { return m_area; }
    int PixelScale() const override { return m_scale; }

    // Every visual window of the GTK thread has a GTK surface.
    static GtkSurface* Of(const Window& window) {
        return window.IsVisual() && IsGtkThread() ? static_cast<GtkSurface*>(SurfaceOf(window)) : nullptr;
    }

private:
    static void Draw(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer data);
    static gboolean OnEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer data);
    static void OnFocusEnter(GtkEventControllerFocus* controller, gpointer data);
    static void OnFocusLeave(GtkEventControllerFocus* controller, gpointer data);
    static gboolean OnCloseRequest(GtkWindow* toplevel, gpointer data);
    static void OnAreaResize(GtkDrawingArea* area, int width, int height, gpointer data);
    static void OnScaleChanged(GObject* area, GParamSpec* property, gpointer data);
    static gboolean ApplyAreaSize(gpointer data);

    void CopyToShown(const gfx::Bitmap& backBuffer, const gfx::Rect& area);
    // Sizes a resizable top-level so that its area has that size (GTK units).
    void SetClientSize(int areaWidth, int areaHeight);
    // Device pixels per GTK unit of the parent: a child's rectangle is in its parent's pixels.
    static int ScaleOf(const Window* parent);

    WindowHandle m_handle;
    GtkWidget* m_root;              // GtkFixed holding the child windows; our reference
    GtkWidget* m_area;              // GtkDrawingArea: in m_root, or under it in m_content
    GtkWidget* m_content;           // what shows the window: m_root, or a resizable top-level's overlay
    GtkWidget* m_toplevel = nullptr;  // GtkWindow of a top-level
    GtkEventController* m_input = nullptr;
    GtkEventController* m_focus = nullptr;
    cairo_surface_t* m_shown = nullptr;
    bool m_resizable;               // a top-level whose area follows the window
    bool m_devicePixels;
    bool m_shownAtCreation;
    int m_scale = 1;                // device pixels per GTK unit of this window
    int m_areaWidth = 0;            // the area's size as GTK last gave it (resizable)
    int m_areaHeight = 0;
    guint m_applySize = 0;          // idle source that passes that size on
};

GtkSurface::~GtkSurface() {
    if (m_applySize != 0) {
        g_source_remove(m_applySize);
    }
    g_signal_handlers_disconnect_by_data(m_area, this);
    if (m_input != nullptr) {
        g_signal_handlers_disconnect_by_data(m_input, this);
        g_signal_handlers_disconnect_by_data(m_focus, this);
    }
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(m_area), nullptr, nullptr, nullptr);
    if (m_toplevel != nullptr) {
        g_signal_handlers_disconnect_by_data(m_toplevel, this);
        gtk_window_set_child(GTK_WINDOW(m_toplevel), nullptr);
        gtk_window_destroy(GTK_WINDOW(m_toplevel));
    } else if (GtkWidget* parent = gtk_widget_get_parent(m_root); parent != nullptr) {
        if (GTK_IS_FIXED(parent)) {
            gtk_fixed_remove(GTK_FIXED(parent), m_root);
        } else if (GTK_IS_BOX(parent)) {
            gtk_box_remove(GTK_BOX(parent), m_root);
        } else if (GTK_IS_WINDOW(parent)) {
            gtk_window_set_child(GTK_WINDOW(parent), nullptr);
        } else {
            gtk_widget_unparent(m_root);
        }
    }
    g_object_unref(m_root);
    if (m_shown != nullptr) {
        cairo_surface_destroy(m_shown);
    }
}

int GtkSurface::ScaleOf(const Window* parent) {
    const GtkSurface* surface = parent != nullptr ? GtkSurface::Of(*parent) : nullptr;
    return surface != nullptr ? surface->m_scale : 1;
}

bool GtkSurface::Place(const WindowParent& parent, const gfx::Rect& rect, const std::string* title) {
    if (title != nullptr) {
        m_toplevel = gtk_window_new();
        gtk_window_set_title(GTK_WINDOW(m_toplevel), title->c_str());
        // Only a resizable window follows the user's hand; the others keep
        // the size the program gives them, so dialogs stay as laid out.
        gtk_window_set_resizable(GTK_WINDOW(m_toplevel), m_resizable ? TRUE : FALSE);
        gtk_window_set_child(GTK_WINDOW(m_toplevel), m_content);
        if (m_resizable) {
            SetClientSize(CeilDiv(rect.Width, m_scale), CeilDiv(rect.Height, m_scale));
        }
        g_signal_connect(m_toplevel, "close-request", G_CALLBACK(OnCloseRequest), this);
        if (m_shownAtCreation) {
            gtk_window_present(GTK_WINDOW(m_toplevel));
        }
        return true;
    }
    if (!m_shownAtCreation) {
        gtk_widget_set_visible(m_root, FALSE);
    }
    if (const Window* parentWindow = parent.GetWindow(); parentWindow != nullptr) {
        GtkSurface* parentSurface = GtkSurface::Of(*parentWindow);
        if (parentSurface == nullptr) {
            return false;
        }
        const double scale = parentSurface->m_scale;
        gtk_fixed_put(GTK_FIXED(parentSurface->m_root), m_root, rect.X / scale, rect.Y / scale);
        return true;
    }
    GtkWidget* host = static_cast<GtkWidget*>(parent.GetWidget());
    if (host == nullptr || !GTK_IS_WIDGET(host)) {
        return false;
    }
    if (GTK_IS_FIXED(host)) {
        gtk_fixed_put(GTK_FIXED(host), m_root, rect.X, rect.Y);
    } else if (GTK_IS_BOX(host)) {
        gtk_box_append(GTK_BOX(host), m_root);
    } else if (GTK_IS_WINDOW(host)) {
        gtk_window_set_child(GTK_WINDOW(host), m_root);
    } else {
        return false;
    }
    return true;
}

void GtkSurface::SetClientSize(int areaWidth, int areaHeight) {
    // Where the compositor leaves the decorations to the window (most Wayland
    // compositors), GTK draws a title bar inside the window and counts it in
    // the window's size: the window is made that much taller. GTK makes that
    // title bar when it realizes the window.
    gtk_widget_realize(m_toplevel);
    int titleHeight = 0;
    for (GtkWidget* child = gtk_widget_get_first_child(m_toplevel); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (child != m_content && gtk_widget_get_visible(child)) {
            int height = 0;
            gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, areaWidth, nullptr, &height, nullptr, nullptr);
            titleHeight += height;
        }
    }
    gtk_window_set_default_size(GTK_WINDOW(m_toplevel), areaWidth, areaHeight + titleHeight);
}

void GtkSurface::Connect() {
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(m_area), Draw, this, nullptr);
    gtk_widget_set_focusable(m_area, TRUE);
    m_input = gtk_event_controller_legacy_new();
    g_signal_connect(m_input, "event", G_CALLBACK(OnEvent), this);
    gtk_widget_add_controller(m_area, m_input);
    m_focus = gtk_event_controller_focus_new();
    g_signal_connect(m_focus, "enter", G_CALLBACK(OnFocusEnter), this);
    g_signal_connect(m_focus, "leave", G_CALLBACK(OnFocusLeave), this);
    gtk_widget_add_controller(m_area, m_focus);
    if (m_resizable) {
        g_signal_connect(m_area, "resize", G_CALLBACK(OnAreaResize), this);
    }
    if (m_devicePixels) {
        g_signal_connect(m_area, "notify::scale-factor", G_CALLBACK(OnScaleChanged), this);
    }
}

void GtkSurface::SetRect(const gfx::Rect& rect) {
    if (m_toplevel != nullptr) {
        return;  // a top-level follows its size
    }
    if (GtkWidget* parent = gtk_widget_get_parent(m_root); parent != nullptr && GTK_IS_FIXED(parent)) {
        const Window* window = FindOwnWindow(m_handle);
        const double scale = ScaleOf(window != nullptr ? window->GetParent() : nullptr);
        gtk_fixed_move(GTK_FIXED(parent), m_root, rect.X / scale, rect.Y / scale);
    }
}

void GtkSurface::OnAreaResize(GtkDrawingArea*, int width, int height, gpointer data) {
    GtkSurface* self = static_cast<GtkSurface*>(data);
    self->m_areaWidth = width;
    self->m_areaHeight = height;
    // Passed on once GTK has laid the window out: the window's handlers
    // resize its children, which must not happen in the middle of it.
    if (self->m_applySize == 0) {
        self->m_applySize = g_idle_add(ApplyAreaSize, self);
    }
}

gboolean GtkSurface::ApplyAreaSize(gpointer data) {
    GtkSurface* self = static_cast<GtkSurface*>(data);
    self->m_applySize = 0;
    Window* window = FindOwnWindow(self->m_handle);
    if (window != nullptr && self->m_areaWidth > 0 && self->m_areaHeight > 0) {
        window->SetSize(self->m_areaWidth * self->m_scale, self->m_areaHeight * self->m_scale);
    }
    return G_SOURCE_REMOVE;
}

void GtkSurface::OnScaleChanged(GObject*, GParamSpec*, gpointer data) {
    GtkSurface* self = static_cast<GtkSurface*>(data);
    const int scale = std::max(1, gtk_widget_get_scale_factor(self->m_area));
    if (scale == self->m_scale) {
        return;
    }
    self->m_scale = scale;
    // A resizable top-level keeps its size on the screen and gets as many
    // pixels as the new scale gives it; any other window keeps its pixels,
    // shown at the new scale, until its parent lays it out again.
    if (self->m_resizable && self->m_areaWidth > 0) {
        if (self->m_applySize == 0) {
            self->m_applySize = g_idle_add(ApplyAreaSize, self);
        }
    } else if (const Window* window = FindOwnWindow(self->m_handle); window != nullptr && window->GetBackBuffer()) {
        self->Resize(*window->GetBackBuffer());
    }
}

void GtkSurface::Show(bool visible) {
    if (m_toplevel != nullptr && visible) {
        gtk_window_present(GTK_WINDOW(m_toplevel));
    } else {
        gtk_widget_set_visible(m_toplevel != nullptr ? m_toplevel : m_root, visible ? TRUE : FALSE);
    }
}

void GtkSurface::Resize(const gfx::Bitmap& backBuffer) {
    const int width = backBuffer.GetWidth();
    const int height = backBuffer.GetHeight();
    if (m_shown != nullptr) {
        cairo_surface_destroy(m_shown);
    }
    m_shown = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_set_device_scale(m_shown, m_scale, m_scale);
    CopyToShown(backBuffer, gfx::Rect{0, 0, width, height});
    const int areaWidth = CeilDiv(width, m_scale);
    const int areaHeight = CeilDiv(height, m_scale);
    if (m_resizable) {
        // The area fills the window: a size the program sets goes to the window.
        if (areaWidth != m_areaWidth || areaHeight != m_areaHeight) {
            SetClientSize(areaWidth, areaHeight);
        }
    } else {
        gtk_widget_set_size_request(m_area, areaWidth, areaHeight);
        gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(m_area), areaWidth);
        gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(m_area), areaHeight);
    }
    gtk_widget_queue_draw(m_area);
}

void GtkSurface::Present(const gfx::Bitmap& backBuffer, const gfx::Rect& area) {
    CopyToShown(backBuffer, area);
    gtk_widget_queue_draw(m_area);
}

void GtkSurface::CopyToShown(const gfx::Bitmap& backBuffer, const gfx::Rect& area) {
    if (cairo_surface_status(m_shown) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    cairo_surface_flush(m_shown);
    unsigned char* shown = cairo_image_surface_get_data(m_shown);
    const int shownStride = cairo_image_surface_get_stride(m_shown);
    // Cairo's ARGB32 is a native-endian word, premultiplied; ours is B, G, R, A bytes, straight.
    for (int y = area.Y; y < area.Y + area.Height; ++y) {
        const gfx::ARGB* from = backBuffer.Row(y) + area.X;
        std::uint32_t* to = reinterpret_cast<std::uint32_t*>(shown + static_cast<std::size_t>(y) * shownStride) + area.X;
        for (int x = 0; x < area.Width; ++x) {
            const std::uint32_t argb = from[x];
            const std::uint32_t a = argb >> 24;
            if (a == 255) {
                to[x] = argb;
            } else if (a == 0) {
                to[x] = 0;
            } else {
                const auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
                to[x] = (a << 24) | (premultiply((argb >> 16) & 0xFF) << 16) | (premultiply((argb >> 8) & 0xFF) << 8) |
                        premultiply(argb & 0xFF);
            }
        }
    }
    cairo_surface_mark_dirty_rectangle(m_shown, area.X, area.Y, area.Width, area.Height);
}

bool GtkSurface::TranslateTo(const Window& other, int* x, int* y) const {
    const GtkSurface* target = GtkSurface::Of(other);
    double toX = 0.0;
    double toY = 0.0;
    if (target == nullptr || !gtk_widget_translate_coordinates(m_area, target->m_area, *x / double(m_scale),
                                                               *y / double(m_scale), &toX, &toY)) {
        return false;
    }
    *x = static_cast<int>(std::floor(toX * target->m_scale));
    *y = static_cast<int>(std::floor(toY * target->m_scale));
    return true;
}

// Far beyond what a frame takes on a loaded machine, so a snapshot does not
// give up on a slow screen; past it the picture comes from the back buffers.
constexpr std::chrono::seconds kFrameWait{10};

// Whether the widget comes onto the screen once GTK lays it out: it and all
// that hold it are visible, not held back by their parents (a stack's other
// pages), and it sits in a window.
bool WillBeShown(GtkWidget* widget) {
    for (GtkWidget* w = widget; w != nullptr; w = gtk_widget_get_parent(w)) {
        if (!gtk_widget_get_visible(w) || !gtk_widget_get_child_visible(w)) {
            return false;
        }
        if (gtk_widget_get_parent(w) == nullptr && !GTK_IS_ROOT(w)) {
            return false;
        }
    }
    return true;
}

enum class Frame { Drawn, NotShown, Late, Gone };

// GTK hands out what it drew in its last frame: a frame is drawn first, so
// the picture holds every paint so far, also that of a window just shown.
Frame DrawFrameOf(WindowHandle handle, GtkWidget* widget) {
    const auto deadline = std::chrono::steady_clock::now() + kFrameWait;
    const auto alive = [&] { return FindOwnWindow(handle) != nullptr; };
    if (!WillBeShown(widget)) {
        return Frame::NotShown;  // it will not come onto the screen by waiting
    }
    while (alive() && !gtk_widget_get_mapped(widget) && std::chrono::steady_clock::now() < deadline) {
        IterateGtk(true, std::chrono::milliseconds(10));
    }
    if (!alive()) {
        return Frame::Gone;
    }
    if (!gtk_widget_get_mapped(widget)) {
        return Frame::Late;
    }
    GdkFrameClock* clock = GDK_FRAME_CLOCK(g_object_ref(gtk_widget_get_frame_clock(widget)));
    bool painted = false;
    const gulong handler = g_signal_connect(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) { *static_cast<bool*>(data) = true; }),
        &painted);
    gtk_widget_queue_draw(widget);
    while (!painted && alive() && std::chrono::steady_clock::now() < deadline) {
        IterateGtk(true, std::chrono::milliseconds(10));
    }
    // A window that went took its clock's handlers along.
    if (g_signal_handler_is_connected(clock, handler)) {
        g_signal_handler_disconnect(clock, handler);
    }
    g_object_unref(clock);
    if (!alive()) {
        return Frame::Gone;
    }
    return painted && gtk_widget_get_mapped(widget) ? Frame::Drawn : Frame::Late;
}

WindowSurface::Snapshot GtkSurface::SaveSnapshotPng(const std::string& path, io::SaveStatus* status) {
    // The window may go while the frame is drawn, and this surface with it:
    // what is needed afterwards is held here.
    const WindowHandle handle = m_handle;
    GtkWidget* widget = m_content;
    g_object_ref(widget);
    const Frame frame = DrawFrameOf(handle, widget);
    g_object_unref(widget);
    switch (frame) {
        case Frame::Drawn:
            break;
        case Frame::NotShown:
            return Snapshot::FromBackBuffers;
        case Frame::Late: {
            // No frame in time: the back buffers hold what it would show,
            // unless a paint still waits.
            const Window* window = FindOwnWindow(handle);
            return window != nullptr && !PaintPending(*window) ? Snapshot::FromBackBuffers : Snapshot::Failed;
        }
        case Frame::Gone:
            return Snapshot::Failed;
    }
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    if (width <= 0 || height <= 0) {
        return Snapshot::Failed;
    }
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    // As many pixels as the window has on the screen.
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * m_scale, height * m_scale);
    cairo_t* cr = cairo_create(picture);
    cairo_scale(cr, m_scale, m_scale);
    if (node != nullptr) {
        gsk_render_node_draw(node, cr);
        gsk_render_node_unref(node);
    }
    cairo_destroy(cr);
    std::vector<std::uint8_t> png;
    const bool encoded = cairo_surface_write_to_png_stream(picture, AppendPngBytes, &png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(picture);
    if (!encoded) return Snapshot::Failed;
    *status = io::SaveFileBytes(path, png);
    return *status == io::SaveStatus::Ok ? Snapshot::Saved : Snapshot::Failed;
}

bool GtkSurface::WaitForFrame() {
    // The window may go while the frame is drawn, and this surface with it.
    const WindowHandle handle = m_handle;
    GtkWidget* widget = m_content;
    g_object_ref(widget);
    GdkDisplay* display = GDK_DISPLAY(g_object_ref(gtk_widget_get_display(widget)));
    const bool drawn = DrawFrameOf(handle, widget) == Frame::Drawn;
    g_object_unref(widget);
    // A frame drawn is only sent: the round trip has the server draw it too.
    gdk_display_sync(display);
    g_object_unref(display);
    return drawn;
}

bool GtkSurface::ShowPicture(const gfx::Bitmap& picture) {
    if (m_toplevel == nullptr) {
        gtk_widget_set_visible(m_root, TRUE);
        return true;
    }
    gtk_widget_realize(m_toplevel);
    // A picture in GTK's scaled units does not cover the window's pixels.
    const bool background = (m_devicePixels || m_scale == 1) && SetX11Background(m_toplevel, picture);
    gtk_window_present(GTK_WINDOW(m_toplevel));
    // The window may go while the frame is drawn, and this surface with it.
    const WindowHandle handle = m_handle;
    GtkWidget* toplevel = m_toplevel;
    g_object_ref(toplevel);
    const Frame frame = DrawFrameOf(handle, m_content);
    if (background && frame != Frame::Gone) {
        ClearX11Background(toplevel);
    }
    g_object_unref(toplevel);
    return frame == Frame::Drawn;
}

void GtkSurface::Draw(GtkDrawingArea*, cairo_t* cr, int, int, gpointer data) {
    const GtkSurface* self = static_cast<const GtkSurface*>(data);
    if (self->m_shown != nullptr) {
        cairo_set_source_surface(cr, self->m_shown, 0, 0);
        cairo_paint(cr);
    }
}

WPARAM KeysOf(GdkModifierType state) {
    WPARAM keys = 0;
    if ((state & GDK_BUTTON1_MASK) != 0) keys |= MK_LBUTTON;
    if ((state & GDK_BUTTON2_MASK) != 0) keys |= MK_MBUTTON;
    if ((state & GDK_BUTTON3_MASK) != 0) keys |= MK_RBUTTON;
    if ((state & GDK_SHIFT_MASK) != 0) keys |= MK_SHIFT;
    if ((state & GDK_CONTROL_MASK) != 0) keys |= MK_CONTROL;
    return keys;
}

gboolean GtkSurface::OnEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
    GtkSurface* self = static_cast<GtkSurface*>(data);
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type != GDK_BUTTON_PRESS && type != GDK_BUTTON_RELEASE && type != GDK_MOTION_NOTIFY) {
        return FALSE;
    }
    WPARAM keys = KeysOf(gdk_event_get_modifier_state(event));
    UINT message = WM_MOUSEMOVE;
    if (type != GDK_MOTION_NOTIFY) {
        const bool down = type == GDK_BUTTON_PRESS;
        WPARAM button = 0;
        switch (gdk_button_event_get_button(event)) {
            case GDK_BUTTON_PRIMARY:
                message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
                button = MK_LBUTTON;
                break;
            case GDK_BUTTON_MIDDLE:
                message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
                button = MK_MBUTTON;
                break;
            case GDK_BUTTON_SECONDARY:
                message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
                button = MK_RBUTTON;
                break;
            default:
                return FALSE;
        }
        // The state is the one before the event; the message tells the one after.
        keys = down ? (keys | button) : (keys & ~button);
        if (down) {
            gtk_widget_grab_focus(self->m_area);
        }
    }
    double x = 0.0;
    double y = 0.0;
    if (!EventPositionInWidget(event, self->m_area, &x, &y)) {
        return FALSE;
    }
    if (Window* window = FindOwnWindow(self->m_handle); window != nullptr) {
        window->InjectMouse(message, static_cast<int>(std::floor(x * self->m_scale)),
                            static_cast<int>(std::floor(y * self->m_scale)), keys);
    }
    return FALSE;  // input sources on the same widget see the event too
}

void GtkSurface::OnFocusEnter(GtkEventControllerFocus*, gpointer data) {
    UiThread::Current().MoveFocus(static_cast<GtkSurface*>(data)->m_handle);
}

void GtkSurface::OnFocusLeave(GtkEventControllerFocus*, gpointer data) {
    UiThread& thread = UiThread::Current();
    if (thread.focus == static_cast<GtkSurface*>(data)->m_handle) {
        thread.MoveFocus({});
    }
}

gboolean GtkSurface::OnCloseRequest(GtkWindow*, gpointer data) {
    const WindowHandle handle = static_cast<GtkSurface*>(data)->m_handle;
    if (Window* window = FindOwnWindow(handle); window != nullptr && window->SendMessage(WM_CLOSE, 0, 0) == 0) {
        window->Destroy();  // ends this surface too
    }
    return TRUE;
}

}  // namespace

std::unique_ptr<WindowSurface> CreateGtkSurface(Window& window, const WindowParent& parent, const gfx::Rect& rect,
                                                const std::string* title) {
    const bool resizable = title != nullptr && window.IsResizable();
    GtkWidget* root = resizable ? GTK_WIDGET(g_object_new(kelm_child_layer_get_type(), nullptr)) : gtk_fixed_new();
    g_object_ref_sink(root);
    GtkWidget* area = gtk_drawing_area_new();
    GtkWidget* content = root;
    if (resizable) {
        content = gtk_overlay_new();
        gtk_overlay_set_child(GTK_OVERLAY(content), area);
        gtk_overlay_add_overlay(GTK_OVERLAY(content), root);
    } else {
        gtk_fixed_put(GTK_FIXED(root), area, 0, 0);
    }
    auto surface = std::make_unique<GtkSurface>(window, root, area, content, resizable);
    if (!surface->Place(parent, rect, title)) {
        return nullptr;
    }
    surface->Connect();
    return surface;
}

}  // namespace kelm::win
