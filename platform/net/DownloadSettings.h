#pragma once

#include <cstdint>
#include <string_view>

namespace kelm::net {

// Library-wide limits of every download; a host or a test changes them for
// the whole process.
struct DownloadSettings {
    static constexpr std::uint64_t kDefaultMaxBytes = std::uint64_t{64} * 1024 * 1024;

    // When false, every URL (file URLs included) is refused; plain paths are
    // the caller's business and still load.
    bool urlLoadingEnabled = true;
    // A body longer than this is refused while it is received.
    std::uint64_t maxBytes = kDefaultMaxBytes;
    // At least 1 ms each.
    std::uint32_t connectTimeoutMs = 10'000;
    std::uint32_t transferTimeoutMs = 60'000;
    // A transfer that moves fewer than lowSpeedBytesPerSecond for
    // lowSpeedTimeSeconds in a row fails, so a server that trickles or stalls
    // holds the caller for seconds, not for the whole transfer timeout. 0
    // bytes per second switches the check off; at least 1 second.
    std::uint32_t lowSpeedBytesPerSecond = 1024;
    std::uint32_t lowSpeedTimeSeconds = 5;
    // Redirects followed; one more is refused.
    int maxRedirects = 5;
};

DownloadSettings GetDownloadSettings();
void SetDownloadSettings(const DownloadSettings& settings);
// Back to the defaults above.
void ResetDownloadSettings();

// True for a setting's text that switches it off: "0", "false", "off" or "no",
// in any case (KELM_URL_LOADING).
bool IsSwitchedOffText(std::string_view text);

}  // namespace kelm::net
