#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/gfx/Numeric.h"

namespace kelm {

// Conversions that are defined for every input: a float-to-int conversion of
// NaN or of a value beyond the target's range is undefined behaviour in C++.

using gfx::CeilToInt;
using gfx::DoubleToFloat;
using gfx::DoubleToFloatSaturating;
using gfx::FloorToInt;
using gfx::TruncToInt;

// A 64-bit integer clamped to the int range.
inline int SaturateToInt(std::int64_t value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Pen samples further out than this are refused: no canvas is that large, and
// float track geometry loses whole pixels beyond it.
constexpr float kMaxSampleCoordinate = 1.0e6f;

inline bool IsSaneCoordinate(float value) {
    return std::isfinite(value) && std::fabs(value) <= kMaxSampleCoordinate;
}

inline bool IsSaneSamplePosition(float x, float y) { return IsSaneCoordinate(x) && IsSaneCoordinate(y); }

}  // namespace kelm
