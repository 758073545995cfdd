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

// A double as the nearest float, overflowing to +-infinity as IEEE rounding
// does, without the undefined out-of-range conversion.
inline float DoubleToFloat(double v) {
    // Half-way between FLT_MAX and 2^128: at or beyond it the value rounds to infinity.
    constexpr double kOverflow = 0x1.ffffffp127;
    if (v >= kOverflow) return std::numeric_limits<float>::infinity();
    if (v <= -kOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// A double as float, beyond the float range as the largest float of the same
// sign (NaN stays NaN): a stored value then always prints and reads back.
inline float DoubleToFloatSaturating(double v) {
    constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
    if (v > kMax) return std::numeric_limits<float>::max();
    if (v < -kMax) return -std::numeric_limits<float>::max();
    return static_cast<float>(v);
}

}  // namespace kelm::gfx
