/*
 * Puts a frameless GTK entry into a window's GtkFixed and reports how the typing ended by posting
 * a message to the owner window. Each entry gets an EditorData, which the entry owns and frees
 * with itself; its Enter and focus-leave handlers read it to address their post.
 * DestroyGtkTextEditor disconnects both handlers before removing the entry, so the removal itself
 * posts nothing.
 */
#include "platform/ui/GtkTextEditor.h"

#include <gtk/gtk.h>

#include "platform/win/Messages.h"

namespace kelm::ui {

namespace {

// What every post from one entry carries; the serial lets the owner ignore posts from an editor it
// has already closed.
struct EditorData {
    win::WindowHandle owner;
    win::UINT doneMessage;
    win::LPARAM serial;
};

void PostDone(gpointer data, win::WPARAM how) {
    const EditorData* editor = static_cast<const EditorData*>(data);
    win::PostMessage(editor->owner, editor->doneMessage, how, editor->serial);
}

void OnActivate(GtkEntry*, gpointer data) { PostDone(data, kEditorEnter); }

void OnLeave(GtkEventControllerFocus*, gpointer data) { PostDone(data, kEditorLeft); }

}  // namespace

void* CreateGtkTextEditor(void* container, const gfx::Rect& rect, const std::string& text, win::WindowHandle owner,
                          win::UINT doneMessage, win::LPARAM serial) {
    if (container == nullptr || !GTK_IS_FIXED(container)) {
        return nullptr;
    }
    GtkWidget* entry = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
    gtk_widget_set_size_request(entry, rect.Width, rect.Height);
    gtk_entry_set_has_frame(GTK_ENTRY(entry), FALSE);
    // The entry frees this through the destroy notify below; the handlers share the same pointer
    // for as long as they stay connected.
    auto* data = new EditorData{owner, doneMessage, serial};
    g_object_set_data_full(G_OBJECT(entry), "kelm-editor", data, [](gpointer p) { delete static_cast<EditorData*>(p); });
    g_signal_connect(entry, "activate", G_CALLBACK(OnActivate), data);
    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "leave", G_CALLBACK(OnLeave), data);
    gtk_widget_add_controller(entry, focus);
    gtk_fixed_put(GTK_FIXED(container), entry, rect.X, rect.Y);
    // Focus first, then select all, so the first key typed replaces the whole text.
    gtk_widget_grab_focus(entry);
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
    return entry;
}

std::string GtkTextEditorText(void* editor) {
    if (editor == nullptr) {
        return {};
    }
    const char* text = gtk_editable_get_text(GTK_EDITABLE(editor));
    return text != nullptr ? std::string(text) : std::string();
}

void DestroyGtkTextEditor(void* container, void* editor) {
    if (container == nullptr || editor == nullptr) {
        return;
    }
    GtkWidget* entry = GTK_WIDGET(editor);
    // No more "done" posts from a widget on its way out.
    g_signal_handlers_disconnect_matched(entry, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(OnActivate), nullptr);
    // The loop body runs at most once: it only scopes the new list-model reference, which is
    // released before the break.
    for (GListModel* controllers = gtk_widget_observe_controllers(entry); controllers != nullptr;) {
        const guint count = g_list_model_get_n_items(controllers);
        for (guint i = 0; i < count; ++i) {
            // g_list_model_get_item returns a new reference, dropped after the disconnect.
            GObject* controller = G_OBJECT(g_list_model_get_item(controllers, i));
            g_signal_handlers_disconnect_matched(controller, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                                 reinterpret_cast<gpointer>(OnLeave), nullptr);
            g_object_unref(controller);
        }
        g_object_unref(controllers);
        break;
    }
    gtk_fixed_remove(GTK_FIXED(container), entry);
}

}  // namespace kelm::ui
