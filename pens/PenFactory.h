#pragma once

#include <memory>

#include "pens/KELMPen.h"

namespace kelm {

// A new pen of the type number with its default properties (a paint tool with
// its preset), no stroke and no listener; null for a number that names no pen.
std::unique_ptr<KELMPen> CreatePenByType(int type);

}  // namespace kelm
