/*
 * Builds failure results and turns download statuses into their enumerator names. Failure leaves
 * bytes empty and sets status, message and HTTP status together, so a failed result never carries
 * partial data.
 */
#include "platform/net/DownloadResult.h"

namespace kelm::net {

DownloadResult DownloadResult::Failure(DownloadStatus status, std::string message, long httpStatus) {
    DownloadResult result;
    result.status = status;
    result.message = std::move(message);
    result.httpStatus = httpStatus;
    return result;
}

const char* ToString(DownloadStatus status) {
    switch (status) {
        case DownloadStatus::Ok: return "Ok";
        case DownloadStatus::Disabled: return "Disabled";
        case DownloadStatus::InvalidUrl: return "InvalidUrl";
        case DownloadStatus::UnsupportedScheme: return "UnsupportedScheme";
        case DownloadStatus::ConnectFailed: return "ConnectFailed";
        case DownloadStatus::TimedOut: return "TimedOut";
        case DownloadStatus::TooLarge: return "TooLarge";
        case DownloadStatus::HttpError: return "HttpError";
        case DownloadStatus::RedirectRefused: return "RedirectRefused";
        case DownloadStatus::ReadFailed: return "ReadFailed";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "Unknown";
}

}  // namespace kelm::net
