#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelm::net {

enum class DownloadStatus {
    Ok,
    Disabled,           // URL loading is switched off
    InvalidUrl,         // not a URL, malformed, or a file URL naming another host
    UnsupportedScheme,  // a scheme other than http, https and file
    ConnectFailed,      // the host could not be resolved or reached
    TimedOut,           // the connect or the whole transfer took too long, or it stalled
    TooLarge,           // the body passed the size limit
    HttpError,          // a response status of 400 or above
    RedirectRefused,    // too many redirects, or one to a scheme other than http or https
    ReadFailed,         // any other failure: a local file, the transfer, memory
};

// What a download gives: the raw bytes on success, else a status and a
// message for people.
struct DownloadResult {
    DownloadStatus status = DownloadStatus::ReadFailed;
    std::string message;
    std::vector<std::uint8_t> bytes;
    // The last HTTP response status, 0 when there was none.
    long httpStatus = 0;

    bool Ok() const { return status == DownloadStatus::Ok; }

    static DownloadResult Failure(DownloadStatus status, std::string message, long httpStatus = 0);
};

// The status's name, e.g. "TooLarge", for messages and test output.
const char* ToString(DownloadStatus status);

}  // namespace kelm::net
