#pragma once

#include <chrono>

#include "platform/win/MessageTypes.h"
#include "platform/win/WindowHandle.h"

namespace kelm::win {

// The GTK side of the window layer, internal to it. Everything but
// InitGtkOnThisThread runs on the GTK thread only.

// Initialises GTK and makes the calling thread's queue a source of the GLib
// default main context; false without a display.
bool InitGtkOnThisThread();

// One iteration of the main context; with `mayBlock` it waits for something
// to do, at most `timeout`. True when a source was dispatched.
bool IterateGtk(bool mayBlock, std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

// A GLib timeout that sends WM_TIMER with the id to the window; returns its source id.
unsigned StartGtkTimer(WindowHandle hwnd, UINT_PTR id, unsigned ms);
void StopGtkTimer(unsigned sourceId);

// The position of a pointer or touch event (a GdkEvent*) in the widget's
// coordinates (a GtkWidget*); false when it has none there.
bool EventPositionInWidget(void* event, void* widget, double* x, double* y);

}  // namespace kelm::win
