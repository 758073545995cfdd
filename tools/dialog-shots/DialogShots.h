#pragma once

#include <filesystem>

#include "platform/ui/Dialog.h"

namespace kelm::shots {

// Writes a PNG of what the dialog shows; false on failure.
bool Snapshot(ui::Dialog& dialog, const std::filesystem::path& path);

// The property frame with the control's pages; the number of failures.
int ShowPropertyFrame(const std::filesystem::path& folder);

}  // namespace kelm::shots
