#pragma once

#include <memory>

#include "platform/win/WindowHandle.h"

namespace kelm::ink {

// Feeds a window's pen, mouse and touch input to its collector (through
// FeedInkToWindow): pens through GtkGestureStylus with their pressure, the
// mouse while its primary button is down, and each touch sequence as a
// cursor of its own. GTK gives pressure as 0..1; it reaches the collector on
// the scale 0..kGtkPressureMaximum. Each sample carries its event's own
// time, put on the GetTickMs scale; positions are in the window's pixels.
// GTK thread only; detaches when destroyed or when the widget is.
class GtkInkInput {
public:
    static constexpr int kGtkPressureMaximum = 32767;
    // Cursor ids: the mouse, a pen's tip, a pen's eraser; touches count on from kFirstTouchCursor.
    static constexpr int kMouseCursor = 1;
    static constexpr int kPenCursor = 2;
    static constexpr int kEraserCursor = 3;
    static constexpr int kFirstTouchCursor = 10;

    // `widget` is the window's GtkWidget*.
    static std::unique_ptr<GtkInkInput> Attach(void* widget, win::WindowHandle window);
    GtkInkInput(const GtkInkInput&) = delete;
    GtkInkInput& operator=(const GtkInkInput&) = delete;
    ~GtkInkInput();

    struct Impl;

private:
    explicit GtkInkInput(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kelm::ink
