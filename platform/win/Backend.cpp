/*
 * Makes the backend choice once per process: the first InitBackend decides under the mutex, and
 * the atomic lets CurrentBackend read it without locking.
 */
#include "platform/win/Backend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/win/GtkBackend.h"
#include "platform/win/UiThread.h"

namespace kelm::win {

namespace {

std::mutex g_chooseMutex;
bool g_chosen = false;  // under g_chooseMutex
std::atomic<BackendKind> g_backend{BackendKind::Headless};

bool HeadlessForced() {
    const char* value = std::getenv("KELM_HEADLESS");
    // Any non-empty value other than "0" forces headless.
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace

BackendKind InitBackend(BackendRequest request) {
    std::lock_guard<std::mutex> lock(g_chooseMutex);
    if (g_chosen) {
        return g_backend.load();
    }
    // Marked chosen before GTK is tried, so a failed init is not retried and later calls return
    // headless.
    g_chosen = true;
    if (request != BackendRequest::Headless && !HeadlessForced() && InitGtkOnThisThread()) {
        g_backend.store(BackendKind::Gtk);
    }
    return g_backend.load();
}

BackendKind CurrentBackend() { return g_backend.load(); }

bool IsGtkThread() { return UiThread::Current().gtk; }

}  // namespace kelm::win
