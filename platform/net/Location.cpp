/*
 * Sorts a location text into path or URL by its scheme, turns file URLs into local paths, and
 * reads local files under the download size limit. ClassifyLocation and FileUrlToPath both rest on
 * SchemeOf, so any text FileUrlToPath accepts classifies as FileUrl. ReadLocalFile maps the
 * regular-file reader's statuses onto download statuses and adds the errno text to the message.
 */
#include "platform/net/Location.h"

#include <system_error>

#include "platform/io/RegularFile.h"
#include "platform/net/DownloadSettings.h"

namespace kelm::net {

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char ca = a[i];
        char cb = b[i];
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
    }
    return true;
}

std::string ErrnoText(int error) { return std::generic_category().message(error); }

}  // namespace

std::optional<std::string> SchemeOf(std::string_view location) {
    if (location.empty() || !IsAlpha(location[0])) return std::nullopt;
    std::size_t i = 1;
    while (i < location.size() && (IsAlpha(location[i]) || IsDigit(location[i]) || location[i] == '+' ||
                                   location[i] == '-' || location[i] == '.')) {
        ++i;
    }
    // Requires at least two scheme characters followed directly by a colon, so "C:\dir" (i == 1)
    // stays a path, and "ab/c:" stops at the slash and is not a URL.
    if (i < 2 || i >= location.size() || location[i] != ':') return std::nullopt;
    std::string scheme(location.substr(0, i));
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return scheme;
}

LocationKind ClassifyLocation(std::string_view location) {
    const std::optional<std::string> scheme = SchemeOf(location);
    if (!scheme) return LocationKind::Path;
    if (*scheme == "file") return LocationKind::FileUrl;
    if (*scheme == "http" || *scheme == "https") return LocationKind::HttpUrl;
    return LocationKind::UnsupportedUrl;
}

std::optional<std::string> FileUrlToPath(std::string_view url) {
    const std::optional<std::string> scheme = SchemeOf(url);
    if (!scheme || *scheme != "file") return std::nullopt;
    // Skips the scheme and its colon; the scheme was matched without regard to case, so "FILE:"
    // works as well.
    std::string_view rest = url.substr(scheme->size() + 1);
    const std::size_t end = rest.find_first_of("?#");
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !EqualsNoCase(host, "localhost")) return std::nullopt;
        if (slash == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/') return std::nullopt;

    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '%') {
            // An escape needs two more characters: for "/a%2", i + 2 equals the size 4, so the URL
            // is refused rather than read past its end.
            if (i + 2 >= rest.size()) return std::nullopt;
            const int high = HexValue(rest[i + 1]);
            const int low = HexValue(rest[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Checked after decoding, so both a raw NUL and "%00" are refused; a NUL would cut the
        // path short wherever it is passed as a C string.
        if (c == '\0') return std::nullopt;
        path.push_back(c);
    }
    return path;
}

DownloadResult ReadLocalFile(const std::string& path) noexcept {
    try {
        if (path.empty() || path.find('\0') != std::string::npos) {
            return DownloadResult::Failure(DownloadStatus::InvalidUrl, "not a usable path");
        }
        // Uses the same limit as HTTP bodies, read afresh at each call.
        const std::uint64_t limit = GetDownloadSettings().maxBytes;
        DownloadResult result;
        int error = 0;
        switch (io::ReadRegularFile(path, limit, &result.bytes, nullptr, &error)) {
        case io::ReadStatus::Ok:
            result.status = DownloadStatus::Ok;
            return result;
        case io::ReadStatus::OpenFailed:
            return DownloadResult::Failure(DownloadStatus::ReadFailed, "cannot open " + path + ": " + ErrnoText(error));
        case io::ReadStatus::NotRegular:
            return DownloadResult::Failure(DownloadStatus::ReadFailed, path + " is not a regular file");
        case io::ReadStatus::TooLarge:
            return DownloadResult::Failure(DownloadStatus::TooLarge,
                                           path + " is larger than " + std::to_string(limit) + " bytes");
        case io::ReadStatus::ReadFailed:
            break;
        }
        // ReadFailed falls through to here, as does any status the switch does not name.
        return DownloadResult::Failure(DownloadStatus::ReadFailed, "cannot read " + path + ": " + ErrnoText(error));
    } catch (...) {
        // Short enough to need no allocation.
        return DownloadResult::Failure(DownloadStatus::ReadFailed, "out of memory");
    }
}

}  // namespace kelm::net
