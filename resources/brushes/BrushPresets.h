#pragma once

#include <string_view>

namespace kelm {

// The "version 2" preset text of a paint tool by its pen type number; empty
// for a number that names no paint tool.
std::string_view BrushPresetText(int penType);

// The preset text by its file name under resources/brushes ("pen", "pencil", ...).
std::string_view BrushPresetByName(std::string_view name);

}  // namespace kelm
