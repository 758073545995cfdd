#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/win/MessagePump.h"
#include "tests/control/XTestKeyboard.h"
#include "tests/platform/win/GtkTestSupport.h"

namespace kelm::testing {

// Writes a PNG of the window into KELM_SCREENSHOT_DIR when that names a folder.
inline void MaybeSaveScreenshot(win::Window& window, const std::string& name) {
    const char* dir = std::getenv("KELM_SCREENSHOT_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        EXPECT_TRUE(window.SaveSnapshotPng((std::filesystem::path(dir) / name).string())) << name;
    }
}

// Waits until the windows of ours have painted what they have to, and GTK
// has shown it.
inline bool WaitForScreen(win::Window& window) {
    return win::PumpUntil([&] { return window.GetDirtyRect().Width <= 0; }, std::chrono::seconds(10)) &&
           WaitForPaint(window);
}

// Waits until the dialog is on screen, has the keyboard and has been drawn.
inline bool WaitForKeyboard(ui::Dialog& dialog) {
    using std::chrono::seconds;
    return win::PumpUntil([&] { return FocusTopLevel(dialog); }, seconds(10)) &&
           win::PumpUntil([&] { return IsTopLevelActive(dialog); }, seconds(10)) && WaitForScreen(dialog);
}

}  // namespace kelm::testing
