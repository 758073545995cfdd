#pragma once

#include <optional>

#include "platform/gfx/Types.h"
#include "platform/win/Window.h"

namespace kelm::ui {

// The GTK side of dialogs; each does nothing off the GTK thread.

// Makes a dialog's own top-level window transient for (and, when modal,
// modal over) the owner's, and drops the title bar of a caption-less one.
// The keys a dialog manager handles, pressed in that window, are posted to
// the dialog as WM_KEYDOWN; a text field that has the focus keeps all but
// Tab and Escape.
void PrepareGtkTopLevel(win::Window& dialog, win::Window* owner, bool modal, bool decorated);

// Moves a dialog's top-level window so that its client area's top-left lies
// at `origin` of the owner's client area (of the screen without an owner),
// or, without an origin, so that it is centred on the owner's top-level
// window (on the screen without an owner); either way inside the screen's
// work area. Only X11 lets a window place itself; elsewhere the compositor
// decides.
void PlaceGtkTopLevel(win::Window& dialog, const win::Window* owner, const std::optional<gfx::Point>& origin);

// The GtkFixed that holds a window's client area and child windows (a
// GtkWidget*), where GTK editors can be put over it; null off the GTK thread.
void* GtkContainerOf(const win::Window& window);

}  // namespace kelm::ui
