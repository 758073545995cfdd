#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/net/DownloadResult.h"

namespace kelm::net {

// What a host's "URL or path" text names. A text is a URL when it starts with
// a scheme of two or more characters and a colon ("http:", "file:", "ftp:");
// anything else, a drive-letter form included, is a path.
enum class LocationKind {
    Path,
    FileUrl,
    HttpUrl,  // http or https
    UnsupportedUrl,
};

LocationKind ClassifyLocation(std::string_view location);

// The scheme in lower case ("https"), or nothing when the text is not a URL.
std::optional<std::string> SchemeOf(std::string_view location);

// The local path a file URL names: "file:///a/b%20c.png", "file://localhost/a"
// and "file:/a" give "/a/b c.png", "/a" and "/a"; a query or fragment is
// dropped. Nothing for another host, a bad escape, an encoded NUL or an empty
// path.
std::optional<std::string> FileUrlToPath(std::string_view url);

// The bytes of a regular file, under the same size limit as downloads.
// Directories, devices and pipes are refused without being read.
DownloadResult ReadLocalFile(const std::string& path) noexcept;

}  // namespace kelm::net
