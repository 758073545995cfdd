#pragma once

#include <memory>

#include "brush/HardPen.h"

namespace kelm {

// A new paint tool of the pen type (22, 23, 26 to 32, 101) with every setting
// reset and its preset loaded; null for any other number.
std::unique_ptr<HardPen> CreatePaintTool(int penType);

}  // namespace kelm
