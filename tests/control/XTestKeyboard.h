#pragma once

#include <string>

namespace kelm::testing {

// Types the text (letters, digits, '.', '-', ' ') and then Return through
// XTest on the display GTK uses. No X header here: Xlib's macros clash with our names.
void FakeTypeLine(const std::string& text);

}  // namespace kelm::testing
