/*
 * Downloads a URL's bytes. DownloadUrl takes one snapshot of the settings; it refuses switched-off
 * loading, control characters and unsupported schemes, sends file URLs to the local reader, and
 * sends http or https URLs to Fetch. Fetch sets up a fresh libcurl easy handle from that snapshot
 * and streams the body into the result through Receive. It then maps libcurl's code and the
 * receiver's flags onto a DownloadStatus and a message.
 */
#include "platform/net/UrlDownload.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "platform/net/DownloadSettings.h"
#include "platform/net/Location.h"

namespace kelm::net {

namespace {

constexpr const char* kUserAgent = "HttpClient";
// Loopback is never sent through a proxy the environment names.
constexpr const char* kLoopback = "localhost,127.0.0.0/8,::1";

// Runs curl_global_init once even when several threads download at once. A failed start is
// remembered and never retried, so every later HTTP download fails too.
bool InitCurl() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// What the write callback fills; it never lets an exception into libcurl.
struct Receiver {
    std::vector<std::uint8_t>* bytes;
    std::uint64_t limit;
    // Set by Receive before it returns 0, so Fetch can tell a size or memory stop from other write
    // errors.
    bool tooLarge = false;
    bool outOfMemory = false;
};

std::size_t Receive(char* data, std::size_t size, std::size_t count, void* context) {
    Receiver& receiver = *static_cast<Receiver*>(context);
    const std::size_t length = size * count;
    const std::uint64_t held = receiver.bytes->size();
    // held never exceeds limit, because every accepted chunk kept it at or below the limit, so
    // limit - held cannot wrap. With a limit of 100 and 90 bytes held, a 16-byte chunk is refused.
    if (length > receiver.limit - held) {
        receiver.tooLarge = true;
        // Returning fewer bytes than were given makes libcurl end the transfer with a write error.
        return 0;
    }
    try {
        receiver.bytes->insert(receiver.bytes->end(), data, data + length);
    } catch (...) {
        receiver.outOfMemory = true;
        return 0;
    }
    return length;
}

std::string NoProxyList() {
    for (const char* name : {"NO_PROXY", "no_proxy"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string(value) + "," + kLoopback;
    }
    return kLoopback;
}

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 text in a URL is left to libcurl.
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

DownloadResult Fetch(const std::string& url, const DownloadSettings& settings) {
    if (!InitCurl()) return DownloadResult::Failure(DownloadStatus::ReadFailed, "the download library did not start");
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return DownloadResult::Failure(DownloadStatus::ReadFailed, "the download library did not start");

    DownloadResult result;
    Receiver receiver{&result.bytes, settings.maxBytes};
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string noProxy = NoProxyList();
    // curl_off_t is signed, so a maxBytes above its largest value is clamped rather than turned
    // negative by the cast.
    const curl_off_t maxFileSize =
        static_cast<curl_off_t>(std::min<std::uint64_t>(settings.maxBytes, std::numeric_limits<curl_off_t>::max()));

    CURL* const h = easy.get();
    // Every option must be accepted, and the chain stops at the first refusal. Only http and https
    // are allowed, both for the first URL and for redirects. FAILONERROR turns a status of 400 or
    // more into CURLE_HTTP_RETURNED_ERROR. NOSIGNAL keeps libcurl from using signals for its
    // timeouts.
    bool configured =
        curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(settings.maxRedirects)) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs)) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.transferTimeoutMs)) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(settings.lowSpeedBytesPerSecond)) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.lowSpeedTimeSeconds)) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, maxFileSize) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Receive) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &receiver) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText) == CURLE_OK;
    if (!configured) return DownloadResult::Failure(DownloadStatus::ReadFailed, "the download could not be set up");

    const CURLcode code = curl_easy_perform(h);
    long httpStatus = 0;
    // Read even on failure, so an error result still carries the last response status; it stays 0
    // when no response came.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &httpStatus);
    result.httpStatus = httpStatus;
    if (code == CURLE_OK) {
        result.status = DownloadStatus::Ok;
        return result;
    }

    // On failure libcurl fills errorText with its most specific text; when the buffer is empty,
    // the generic text for the code is used instead.
    const std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    const std::string limitText = "the body is larger than " + std::to_string(settings.maxBytes) + " bytes";
    // The receiver's flags are checked before the switch, because a stop from Receive surfaces as
    // a write error code that would otherwise fall to the generic ReadFailed.
    if (receiver.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return DownloadResult::Failure(DownloadStatus::TooLarge, limitText, httpStatus);
    }
    if (receiver.outOfMemory) return DownloadResult::Failure(DownloadStatus::ReadFailed, "out of memory", httpStatus);
    switch (code) {
        case CURLE_HTTP_RETURNED_ERROR:
            return DownloadResult::Failure(DownloadStatus::HttpError, "HTTP status " + std::to_string(httpStatus),
                                           httpStatus);
        // The low-speed check also ends with this code. A connect time of 0 means no connection
        // was made, so the message names the connect stage.
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connectedUs = 0;
            curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectedUs);
            const char* stage = connectedUs == 0 ? "timed out connecting: " : "timed out: ";
            return DownloadResult::Failure(DownloadStatus::TimedOut, stage + detail, httpStatus);
        }
        case CURLE_TOO_MANY_REDIRECTS:
            return DownloadResult::Failure(DownloadStatus::RedirectRefused,
                                           "more than " + std::to_string(settings.maxRedirects) + " redirects",
                                           httpStatus);
        case CURLE_UNSUPPORTED_PROTOCOL:
            // The first URL's scheme was checked before, so this is a redirect's.
            return DownloadResult::Failure(DownloadStatus::RedirectRefused,
                                           "redirect to a scheme other than http or https", httpStatus);
        case CURLE_URL_MALFORMAT:
            return DownloadResult::Failure(DownloadStatus::InvalidUrl, "malformed URL: " + detail, httpStatus);
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return DownloadResult::Failure(DownloadStatus::ConnectFailed, "cannot connect: " + detail, httpStatus);
        default: return DownloadResult::Failure(DownloadStatus::ReadFailed, "download failed: " + detail, httpStatus);
    }
}

}  // namespace

DownloadResult DownloadUrl(std::string_view url) noexcept {
    try {
        // One copy of the settings serves the whole HTTP download, so a SetDownloadSettings call
        // made during it does not affect it.
        const DownloadSettings settings = GetDownloadSettings();
        // Checked first, so file URLs are refused too when loading is off.
        if (!settings.urlLoadingEnabled)
            return DownloadResult::Failure(DownloadStatus::Disabled, "URL loading is switched off");
        if (HasControlCharacter(url))
            return DownloadResult::Failure(DownloadStatus::InvalidUrl, "the URL holds a control character");
        switch (ClassifyLocation(url)) {
            case LocationKind::Path: return DownloadResult::Failure(DownloadStatus::InvalidUrl, "not a URL");
            case LocationKind::UnsupportedUrl:
                // An UnsupportedUrl always has a scheme, so dereferencing SchemeOf's result is
                // sound here.
                return DownloadResult::Failure(DownloadStatus::UnsupportedScheme,
                                               "unsupported URL scheme \"" + *SchemeOf(url) + "\"");
            case LocationKind::FileUrl: {
                const std::optional<std::string> path = FileUrlToPath(url);
                if (!path) return DownloadResult::Failure(DownloadStatus::InvalidUrl, "not a local file URL");
                return ReadLocalFile(*path);
            }
            case LocationKind::HttpUrl: return Fetch(std::string(url), settings);
        }
        return DownloadResult::Failure(DownloadStatus::InvalidUrl, "not a URL");
    } catch (...) {
        // Short enough to need no allocation.
        return DownloadResult::Failure(DownloadStatus::ReadFailed, "out of memory");
    }
}

}  // namespace kelm::net
