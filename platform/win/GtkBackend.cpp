#include "platform/win/GtkBackend.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/win/Backend.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/UiThread.h"
#include "platform/win/Window.h"

namespace kelm::win {

namespace {

// Messages dispatched per turn of the main context, so GTK's input and
// drawing get their turns during a flood of messages.
constexpr int kDispatchBudget = 256;

struct QueueSource {
    GSource base;
    MessageQueue* queue;
};

bool SourceReady(const QueueSource* source) {
    const UiThread& thread = UiThread::Current();
    return thread.sourceSuspended == 0 && (!source->queue->IsEmpty() || thread.HasIdleWork());
}

gboolean PrepareSource(GSource* source, gint* timeout) {
    *timeout = -1;
    return SourceReady(reinterpret_cast<QueueSource*>(source));
}

gboolean CheckSource(GSource* source) { return SourceReady(reinterpret_cast<QueueSource*>(source)); }

// One message at a time off the queue, so a handler that runs a nested loop
// (the source may recurse) finds the rest of the queue where it was.
gboolean DispatchSource(GSource* base, GSourceFunc, gpointer) {
    QueueSource* source = reinterpret_cast<QueueSource*>(base);
    UiThread& thread = UiThread::Current();
    const bool timed = thread.pumpDeadline != std::chrono::steady_clock::time_point::max();
    for (int i = 0; i < kDispatchBudget && thread.sourceSuspended == 0; ++i) {
        const bool quitWasPending = thread.quitRequested;
        if (!thread.DispatchOneQueued()) {
            break;
        }
        if (thread.quitRequested && !quitWasPending) {
            return G_SOURCE_CONTINUE;  // the loop that waits for the quit takes over
        }
        if (timed && std::chrono::steady_clock::now() >= thread.pumpDeadline) {
            return G_SOURCE_CONTINUE;  // the pump that runs us is out of time
        }
    }
    if (thread.sourceSuspended == 0 && source->queue->IsEmpty()) {
        thread.ServePaints();
    }
    return G_SOURCE_CONTINUE;
}

GSourceFuncs g_queueSourceFuncs = {PrepareSource, CheckSource, DispatchSource, nullptr, nullptr, nullptr};

class ContextWaker final : public QueueWaker {
public:
    explicit ContextWaker(GMainContext* context) : m_context(context) {}
    void Wake() noexcept override { g_main_context_wakeup(m_context); }

private:
    GMainContext* m_context;
};

struct TimerTarget {
    WindowHandle hwnd;
    UINT_PTR id;
};

gboolean OnTimer(gpointer data) {
    const TimerTarget* target = static_cast<const TimerTarget*>(data);
    if (Window* window = FindOwnWindow(target->hwnd); window != nullptr) {
        window->SendMessage(WM_TIMER, target->id, 0);
    }
    return G_SOURCE_CONTINUE;
}

bool SessionBusReachable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0') {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    return runtime != nullptr && runtime[0] != '\0' &&
           ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

int DisplayScale() {
    if (!IsGtkThread()) {
        return 1;
    }
    GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    if (monitor == nullptr) {
        return 1;
    }
    const int scale = gdk_monitor_get_scale_factor(monitor);
    g_object_unref(monitor);
    return std::max(1, scale);
}

bool InitGtkOnThisThread() {
    // Numbers are formatted and parsed without the locale; GTK must not set one.
    gtk_disable_setlocale();
    // Accessibility talks over the session bus; where there is none, GTK
    // would only warn that it cannot reach one, so it stays off.
    if (std::getenv("GTK_A11Y") == nullptr && !SessionBusReachable()) {
        ::setenv("GTK_A11Y", "none", 0);
    }
    if (!gtk_init_check()) {
        return false;
    }
    GMainContext* context = g_main_context_default();
    const std::shared_ptr<MessageQueue>& queue = MessageQueue::ForCurrentThread();
    GSource* source = g_source_new(&g_queueSourceFuncs, sizeof(QueueSource));
    reinterpret_cast<QueueSource*>(source)->queue = queue.get();
    g_source_set_can_recurse(source, TRUE);
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_name(source, "kelm message queue");
    g_source_attach(source, context);
    g_source_unref(source);  // the context keeps it for the life of the process
    // Lives as long as the queue: both stay until the process ends.
    static ContextWaker* waker = new ContextWaker(context);
    queue->SetWaker(waker);
    UiThread::Current().gtk = true;
    return true;
}

bool IterateGtk(bool mayBlock, std::chrono::milliseconds timeout) {
    GMainContext* context = g_main_context_default();
    if (!mayBlock || timeout.count() < 0) {
        return g_main_context_iteration(context, mayBlock ? TRUE : FALSE) != FALSE;
    }
    GSource* limit = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(limit, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(limit, context);
    const bool dispatched = g_main_context_iteration(context, TRUE) != FALSE;
    g_source_destroy(limit);
    g_source_unref(limit);
    return dispatched;
}

unsigned StartGtkTimer(WindowHandle hwnd, UINT_PTR id, unsigned ms) {
    return g_timeout_add_full(G_PRIORITY_DEFAULT, ms, OnTimer, new TimerTarget{hwnd, id},
                              [](gpointer data) { delete static_cast<TimerTarget*>(data); });
}

void StopGtkTimer(unsigned sourceId) { g_source_remove(sourceId); }

bool EventPositionInWidget(void* event, void* widget, double* x, double* y) {
    GdkEvent* gdkEvent = static_cast<GdkEvent*>(event);
    GtkWidget* gtkWidget = static_cast<GtkWidget*>(widget);
    double surfaceX = 0.0;
    double surfaceY = 0.0;
    GtkNative* native = gtk_widget_get_native(gtkWidget);
    if (native == nullptr || !gdk_event_get_position(gdkEvent, &surfaceX, &surfaceY)) {
        return false;
    }
    double offsetX = 0.0;
    double offsetY = 0.0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    return gtk_widget_translate_coordinates(GTK_WIDGET(native), gtkWidget, surfaceX - offsetX, surfaceY - offsetY, x,
                                            y) != FALSE;
}

}  // namespace kelm::win
