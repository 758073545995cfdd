#pragma once

#include <string_view>

#include "platform/net/DownloadResult.h"

namespace kelm::net {

// Fetches an http, https or file URL to raw bytes under the library-wide
// download settings: agent "HttpClient", the size limit enforced while the
// body arrives, connect and transfer timeouts, redirects only to http or
// https and at most the set number of them, a status of 400 or above a
// failure. Any other scheme, and a plain path, is refused. Never throws.
DownloadResult DownloadUrl(std::string_view url) noexcept;

}  // namespace kelm::net
