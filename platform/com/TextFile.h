#pragma once

#include <string>
#include <string_view>

#include "platform/com/HResult.h"

namespace kelm::com::detail {

// A string in double quotes with \\, \", \n and \r escaped.
std::string Quote(std::string_view text);
// Reads a quoted string at text[pos] and advances past it; false for a
// malformed one.
bool Unquote(std::string_view text, std::size_t& pos, std::string* out);

// The line starting at pos, without its line break (LF or CR LF); pos moves
// past the break.
std::string_view NextLine(std::string_view text, std::size_t& pos);

// The whole file, at most maxBytes, read only when it is a regular file and
// never blocking. ENOENT gives S_FALSE and an empty text; other failures
// (anything but a regular file, a larger file) E_FAIL.
HRESULT ReadTextFile(const std::string& path, std::size_t maxBytes, std::string* text);
// Writes through the one safe save (the folder made if missing): readers see
// the old or the new file, and a failed write leaves the old one.
bool WriteFileAtomically(const std::string& path, std::string_view text);
void MakeParentDirectories(const std::string& path);

}  // namespace kelm::com::detail
