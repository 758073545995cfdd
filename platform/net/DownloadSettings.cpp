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
    checked.connectTimeoutMs = std::max<std::uint32_t>(checked.connectTimeoutMs, 1);
    checked.transferTimeoutMs = std::max<std::uint32_t>(checked.transferTimeoutMs, 1);
    checked.maxRedirects = std::max(checked.maxRedirects, 0);
    std::lock_guard<std::mutex> guard(g_lock);
    g_settings = checked;
}

void ResetDownloadSettings() { SetDownloadSettings(DownloadSettings{}); }

}  // namespace kelm::net
