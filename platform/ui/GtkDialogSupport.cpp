#include "platform/ui/GtkDialogSupport.h"

#include <gtk/gtk.h>

#include "platform/win/Backend.h"

namespace kelm::ui {

namespace {

GtkWindow* TopLevelOf(const win::Window& window) {
    GtkWidget* area = static_cast<GtkWidget*>(window.GetNativeWidget());
    if (area == nullptr) {
        return nullptr;
    }
    GtkRoot* root = gtk_widget_get_root(area);
    return root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

}  // namespace

void PrepareGtkTopLevel(win::Window& dialog, win::Window* owner, bool modal, bool decorated) {
    if (!win::IsGtkThread()) {
        return;
    }
    GtkWindow* window = TopLevelOf(dialog);
    if (window == nullptr) {
        return;
    }
    if (!decorated) {
        gtk_window_set_decorated(window, FALSE);
    }
    if (owner != nullptr) {
        if (GtkWindow* ownerWindow = TopLevelOf(*owner); ownerWindow != nullptr && ownerWindow != window) {
            gtk_window_set_transient_for(window, ownerWindow);
        }
    }
    gtk_window_set_modal(window, modal ? TRUE : FALSE);
}

void* GtkContainerOf(const win::Window& window) {
    if (!win::IsGtkThread()) {
        return nullptr;
    }
    GtkWidget* area = static_cast<GtkWidget*>(window.GetNativeWidget());
    if (area == nullptr) {
        return nullptr;
    }
    GtkWidget* parent = gtk_widget_get_parent(area);
    return parent != nullptr && GTK_IS_FIXED(parent) ? parent : nullptr;
}

}  // namespace kelm::ui
