/*
 * Holds the process-wide download limits behind one mutex. Readers get a copy, and writers replace
 * the whole struct after clamping it, so a reader never sees half of an update.
 */
#include "platform/net/DownloadSettings.h"

#include <algorithm>
#include <mutex>

namespace kelm::net {

namespace {

std::mutex g_lock;
DownloadSettings g_settings;

}  // namespace

DownloadSettings GetDownloadSettings() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_settings;
}

void SetDownloadSettings(const DownloadSettings& settings) {
    DownloadSettings checked = settings;
    // Clamps before taking the lock: a zero timeout becomes 1 ms, a negative redirect count
    // becomes 0, and a zero low-speed window becomes 1 second.
    checked.connectTimeoutMs = std::max<std::uint32_t>(checked.connectTimeoutMs, 1);
    checked.transferTimeoutMs = std::max<std::uint32_t>(checked.transferTimeoutMs, 1);
    checked.maxRedirects = std::max(checked.maxRedirects, 0);
    checked.lowSpeedTimeSeconds = std::max<std::uint32_t>(checked.lowSpeedTimeSeconds, 1);
    std::lock_guard<std::mutex> guard(g_lock);
    g_settings = checked;
}

void ResetDownloadSettings() { SetDownloadSettings(DownloadSettings{}); }

bool IsSwitchedOffText(std::string_view text) {
    for (std::string_view off : {"0", "false", "off", "no"}) {
        if (text.size() != off.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < text.size() && same; ++i) {
            // Lower-cases ASCII letters only, so "OFF" and "No" match while every other byte
            // compares as it is.
            const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
            same = c == off[i];
        }
        if (same) return true;
    }
    return false;
}

}  // namespace kelm::net
