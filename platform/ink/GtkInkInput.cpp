/*
 * Turns a GTK widget's pen, mouse and touch events into InkSamples for the window's collector.
 * Attach adds two controllers to the widget: a stylus gesture whose down, motion and up signals
 * carry pens and erasers with their pressure, and a legacy controller that takes mouse and touch
 * events and lets pen events pass. Both paths end in Impl::Feed, which scales positions to window
 * pixels, maps the event time through one shared DeviceTimeMap and hands each sample to
 * FeedInkToWindow as a report of its own. Detach undoes the attachment once, whichever of the
 * widget's destroy signal and the destructor comes first.
 */
#include "platform/ink/GtkInkInput.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/ink/DeviceTimeMap.h"
#include "platform/ink/InkCollector.h"
#include "platform/ink/MergedMotion.h"
#include "platform/win/Clock.h"
#include "platform/win/GtkBackend.h"
#include "platform/win/Window.h"

// After our headers: GLib's TRUE and FALSE macros would clash with the COM layer's names.
#include <gtk/gtk.h>

namespace kelm::ink {

struct GtkInkInput::Impl {
    GtkWidget* widget = nullptr;
    win::WindowHandle window;
    GtkGesture* stylus = nullptr;
    GtkEventController* pointer = nullptr;
    // Chosen at the stylus's down and kept through its motions and up, so one stroke keeps one
    // cursor id even if the tool reads differently later.
    int stylusCursor = kPenCursor;
    bool mouseDown = false;
    // Each live touch sequence's cursor id; the entry goes at the sequence's end or cancel, so a
    // later sequence never inherits an old id.
    std::map<GdkEventSequence*, int> touches;
    // Counts up per touch and wraps from 0x7FFFFFFF back to kFirstTouchCursor, so touch ids never
    // reach the mouse, pen or eraser ids.
    int nextTouch = kFirstTouchCursor;
    // One map for every device of this widget, so mouse, pen and touch samples share one offset
    // and one never-decreasing time line.
    DeviceTimeMap times;
    gulong destroyHandler = 0;

    // Takes the controllers off the widget, at the latest when GTK destroys it.
    void Detach() {
        // The widget's destroy signal and the destructor both call this; the null widget makes the
        // second call do nothing.
        if (widget == nullptr) return;
        g_signal_handler_disconnect(widget, destroyHandler);
        // Callbacks carrying this Impl are cut before the controllers leave the widget, so no
        // signal reaches the Impl afterwards.
        g_signal_handlers_disconnect_by_data(stylus, this);
        g_signal_handlers_disconnect_by_data(pointer, this);
        // The widget owns a controller once added; removing it may free it, which is why widget,
        // not the stale controller pointers, marks the attachment.
        gtk_widget_remove_controller(widget, GTK_EVENT_CONTROLLER(stylus));
        gtk_widget_remove_controller(widget, pointer);
        widget = nullptr;
    }
    static void OnWidgetDestroy(GtkWidget*, gpointer data) { static_cast<Impl*>(data)->Detach(); }

    // `eventMs` is the window system's time of the event: a sample handled
    // late keeps the time the hand moved, so speed-dependent pens draw the
    // same ink on a busy machine as on an idle one.
    void Feed(int cursor, InkSampleKind kind, double x, double y, const double* pressure, std::uint32_t eventMs) {
        // GTK gives widget units; the window may count device pixels.
        const win::Window* host = win::Window::FromHandle(window);
        // Without a live host window the scale is 1; with a scale of 2, a widget position (10.5,
        // 4) becomes (21, 8).
        const double scale = host != nullptr ? host->GetPixelScale() : 1.0;
        InkSample sample;
        sample.cursorId = cursor;
        sample.kind = kind;
        sample.x = static_cast<float>(x * scale);
        sample.y = static_cast<float>(y * scale);
        if (pressure != nullptr) {
            sample.hasPressure = true;
            // Pressure is clamped to 0..1 first; 0.5 gives lround(16383.5) = 16384.
            sample.pressure = static_cast<std::int32_t>(std::lround(std::clamp(*pressure, 0.0, 1.0) * kGtkPressureMaximum));
            sample.pressureMaximum = kGtkPressureMaximum;
        }
        // An event time of 0 maps to now; any other is put on the tick scale and never before an
        // earlier sample's time.
        sample.timeMs = times.Map(eventMs, win::GetTickMs());
        // One sample per call, so each GTK sample reaches the collector as its own report and its
        // own NewPackets event.
        FeedInkToWindow(window, std::span<const InkSample>(&sample, 1));
    }

    void OnStylus(InkSampleKind kind, double x, double y) {
        GtkGestureStylus* gesture = GTK_GESTURE_STYLUS(stylus);
        // The tool type is read at the down only: an eraser tool gives kEraserCursor, any other or
        // a missing tool gives kPenCursor.
        if (kind == InkSampleKind::Down) {
            GdkDeviceTool* tool = gtk_gesture_stylus_get_device_tool(gesture);
            stylusCursor = tool != nullptr && gdk_device_tool_get_tool_type(tool) == GDK_DEVICE_TOOL_TYPE_ERASER
                               ? kEraserCursor
                               : kPenCursor;
        }
        double pressure = 0.0;
        // A stylus without a pressure axis gives strokes without pressure.
        const bool hasPressure = gtk_gesture_stylus_get_axis(gesture, GDK_AXIS_PRESSURE, &pressure) != FALSE;
        Feed(stylusCursor, kind, x, y, hasPressure ? &pressure : nullptr,
             gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(stylus)));
    }

    static void OnStylusDown(GtkGestureStylus*, double x, double y, gpointer data) {
        static_cast<Impl*>(data)->OnStylus(InkSampleKind::Down, x, y);
    }
    static void OnStylusMotion(GtkGestureStylus*, double x, double y, gpointer data) {
        static_cast<Impl*>(data)->OnStylus(InkSampleKind::Move, x, y);
    }
    static void OnStylusUp(GtkGestureStylus*, double x, double y, gpointer data) {
        static_cast<Impl*>(data)->OnStylus(InkSampleKind::Up, x, y);
    }

    // True for an event that carries a device tool or comes from a pen source; the legacy
    // controller skips these, so a pen is not fed twice.
    static bool IsPen(GdkEvent* event) {
        GdkDevice* device = gdk_event_get_device(event);
        return gdk_event_get_device_tool(event) != nullptr ||
               (device != nullptr && gdk_device_get_source(device) == GDK_SOURCE_PEN);
    }

    // A motion carries the positions GTK merged into it within one frame:
    // they are the hand's path, so each is fed at its own time. (x, y) is the
    // event's position in the widget.
    void FeedMoves(int cursor, GdkEvent* event, double x, double y) {
        // The event's own position and time, beside the widget position (x, y), go to
        // MergedMotionPath with the history.
        TimedPoint surface;
        gdk_event_get_position(event, &surface.x, &surface.y);
        surface.deviceMs = gdk_event_get_time(event);
        guint count = 0;
        // Only a pointer's motions carry a history; GDK refuses to be asked for a touch's.
        GdkTimeCoord* history = gdk_event_get_event_type(event) == GDK_MOTION_NOTIFY
                                    ? gdk_event_get_history(event, &count)
                                    : nullptr;
        // A history entry counts only when it has both axes; one missing either is dropped.
        constexpr GdkAxisFlags kPosition = static_cast<GdkAxisFlags>(GDK_AXIS_FLAG_X | GDK_AXIS_FLAG_Y);
        std::vector<TimedPoint> merged;
        for (guint i = 0; i < count; ++i) {
            if ((history[i].flags & kPosition) == kPosition) {
                merged.push_back({history[i].axes[GDK_AXIS_X], history[i].axes[GDK_AXIS_Y], history[i].time});
            }
        }
        // g_free accepts the null history of a touch event.
        g_free(history);
        // Merged moves carry no pressure, each at its own device time.
        for (const TimedPoint& point : MergedMotionPath(merged, surface, x, y)) {
            Feed(cursor, InkSampleKind::Move, point.x, point.y, nullptr, point.deviceMs);
        }
    }

    // Mouse and touch; pens come through the stylus gesture.
    static gboolean OnPointer(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
        Impl* self = static_cast<Impl*>(data);
        const GdkEventType type = gdk_event_get_event_type(event);
        double x = 0.0;
        double y = 0.0;
        switch (type) {
            case GDK_BUTTON_PRESS:
            case GDK_BUTTON_RELEASE:
            case GDK_MOTION_NOTIFY: {
                // Pen events are left to the stylus gesture; an event whose position
                // EventPositionInWidget cannot give is ignored. The handler always returns FALSE,
                // so other controllers still see each event.
                if (IsPen(event) || !win::EventPositionInWidget(event, self->widget, &x, &y)) return FALSE;
                // Only a primary press starts a mouse stroke, and a second press while down is
                // ignored; motion with the button up (hovering) feeds nothing.
                if (type == GDK_BUTTON_PRESS && gdk_button_event_get_button(event) == GDK_BUTTON_PRIMARY &&
                    !self->mouseDown) {
                    self->mouseDown = true;
                    self->Feed(kMouseCursor, InkSampleKind::Down, x, y, nullptr, gdk_event_get_time(event));
                } else if (type == GDK_MOTION_NOTIFY && self->mouseDown) {
                    self->FeedMoves(kMouseCursor, event, x, y);
                } else if (type == GDK_BUTTON_RELEASE && gdk_button_event_get_button(event) == GDK_BUTTON_PRIMARY &&
                           self->mouseDown) {
                    self->mouseDown = false;
                    self->Feed(kMouseCursor, InkSampleKind::Up, x, y, nullptr, gdk_event_get_time(event));
                }
                return FALSE;
            }
            case GDK_TOUCH_BEGIN:
            case GDK_TOUCH_UPDATE:
            case GDK_TOUCH_END:
            case GDK_TOUCH_CANCEL: {
                if (!win::EventPositionInWidget(event, self->widget, &x, &y)) return FALSE;
                GdkEventSequence* sequence = gdk_event_get_event_sequence(event);
                // Each new sequence gets a fresh cursor id, so two fingers down at once draw two
                // strokes.
                if (type == GDK_TOUCH_BEGIN) {
                    const int cursor = self->nextTouch;
                    self->nextTouch = self->nextTouch == 0x7FFFFFFF ? kFirstTouchCursor : self->nextTouch + 1;
                    self->touches[sequence] = cursor;
                    self->Feed(cursor, InkSampleKind::Down, x, y, nullptr, gdk_event_get_time(event));
                    return FALSE;
                }
                auto found = self->touches.find(sequence);
                // A sequence with no entry, such as one that began before Attach, is ignored.
                if (found == self->touches.end()) return FALSE;
                const int cursor = found->second;
                if (type == GDK_TOUCH_UPDATE) {
                    self->FeedMoves(cursor, event, x, y);
                } else {
                    self->touches.erase(found);
                    self->Feed(cursor, InkSampleKind::Up, x, y, nullptr, gdk_event_get_time(event));
                }
                return FALSE;
            }
            default:
                return FALSE;
        }
    }
};

std::unique_ptr<GtkInkInput> GtkInkInput::Attach(void* widget, win::WindowHandle window) {
    auto impl = std::make_unique<Impl>();
    impl->widget = static_cast<GtkWidget*>(widget);
    impl->window = window;
    impl->stylus = gtk_gesture_stylus_new();
    // Button 0 lets the gesture answer every stylus button, not only the primary one.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(impl->stylus), 0);
    g_signal_connect(impl->stylus, "down", G_CALLBACK(Impl::OnStylusDown), impl.get());
    g_signal_connect(impl->stylus, "motion", G_CALLBACK(Impl::OnStylusMotion), impl.get());
    g_signal_connect(impl->stylus, "up", G_CALLBACK(Impl::OnStylusUp), impl.get());
    gtk_widget_add_controller(impl->widget, GTK_EVENT_CONTROLLER(impl->stylus));
    impl->pointer = gtk_event_controller_legacy_new();
    g_signal_connect(impl->pointer, "event", G_CALLBACK(Impl::OnPointer), impl.get());
    gtk_widget_add_controller(impl->widget, impl->pointer);
    // The window's widget may go before its collector lets go of the input.
    impl->destroyHandler = g_signal_connect(impl->widget, "destroy", G_CALLBACK(Impl::OnWidgetDestroy), impl.get());
    // The constructor is private, so the pointer is built with new rather than make_unique.
    return std::unique_ptr<GtkInkInput>(new GtkInkInput(std::move(impl)));
}

GtkInkInput::GtkInkInput(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Detaches unless the widget's destruction already did.
GtkInkInput::~GtkInkInput() { m_impl->Detach(); }

}  // namespace kelm::ink
