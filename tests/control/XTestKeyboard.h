#pragma once

#include <string>
#include <vector>

#include "platform/win/Window.h"

namespace kelm::testing {

// Types the text (letters, digits, '.', ',', '-', ' ') and then Return through
// XTest on the display GTK uses. No X header here: Xlib's macros clash with our names.
void FakeTypeLine(const std::string& text);

enum class TestKey { Tab, Return, Escape, Space, Left, Up, Right, Down, F2, F4, Home, End, PageUp, PageDown };

// One press and release of the key, with Shift, Control or Alt held around it.
void FakeKey(TestKey key, bool shift = false, bool control = false, bool alt = false);

struct Stroke {
    TestKey key;
    bool shift = false;
    bool control = false;
    bool alt = false;
};
void FakeKeys(const std::vector<Stroke>& strokes);

// Gives the X keyboard focus to the top-level window that holds `window`;
// false when it is not mapped yet.
bool FocusTopLevel(const win::Window& window);
// Whether GTK counts that top-level as the active window (it gets the keys).
bool IsTopLevelActive(const win::Window& window);
// Has GTK lay out and paint the top-level that holds `window` once more and
// pumps until it has: what the window shows (and a snapshot of it) is then
// up to date. False after a time-out.
bool WaitForPaint(const win::Window& window);

}  // namespace kelm::testing
