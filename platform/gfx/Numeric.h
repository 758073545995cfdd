#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelm::gfx {

// Float-to-int conversions that never hit undefined behaviour: values beyond
// the int range saturate, NaN gives 0.
inline int SaturateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Nearest integer, halves rounded up (floor(v + 0.5)).
inline int RoundToInt(double v) { return SaturateToInt(std::floor(v + 0.5)); }
inline int TruncToInt(double v) { return SaturateToInt(std::trunc(v)); }
inline int FloorToInt(double v) { return SaturateToInt(std::floor(v)); }
inline int CeilToInt(double v) { return SaturateToInt(std::ceil(v)); }

}  // namespace kelm::gfx
