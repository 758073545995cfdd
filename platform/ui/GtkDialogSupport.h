#pragma once

#include "platform/win/Window.h"

namespace kelm::ui {

// The GTK side of dialogs; each does nothing off the GTK thread.

// Makes a dialog's own top-level window transient for (and, when modal,
// modal over) the owner's, and drops the title bar of a caption-less one.
void PrepareGtkTopLevel(win::Window& dialog, win::Window* owner, bool modal, bool decorated);

// The GtkFixed that holds a window's client area and child windows (a
// GtkWidget*), where GTK editors can be put over it; null off the GTK thread.
void* GtkContainerOf(const win::Window& window);

}  // namespace kelm::ui
