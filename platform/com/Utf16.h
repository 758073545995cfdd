#pragma once

#include <string>
#include <string_view>

namespace kelm::com {

// The system's UTF-8 text to the automation layer's UTF-16 and back. Invalid
// UTF-8 sequences and lone surrogates become U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

// Decodes one code point from text[pos...]; advances pos past what it used
// (at least one unit). U+FFFD for an invalid sequence.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);

}  // namespace kelm::com
