#pragma once

#include <string>
#include <string_view>

namespace kelm {

// UTF-8 (the system's text) to UTF-16 units and back; invalid sequences and lone
// surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace kelm
