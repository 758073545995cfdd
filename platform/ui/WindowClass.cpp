/*
 * Keeps the registered class names in one process-wide set behind a mutex; an empty name is
 * refused, and registering a name twice leaves one entry and still returns true.
 */
#include "platform/ui/WindowClass.h"

#include <mutex>
#include <set>

namespace kelm::ui {

namespace {

std::mutex g_mutex;

std::set<std::string>& Classes() {
    static std::set<std::string> classes;
    return classes;
}

}  // namespace

bool RegisterWindowClass(const std::string& className) {
    if (className.empty()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Classes().insert(className);
    return true;
}

bool IsWindowClassRegistered(const std::string& className) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Classes().contains(className);
}

}  // namespace kelm::ui
