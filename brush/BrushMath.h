#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelm {

// Clamps v into lo..hi; NaN becomes lo. std::clamp passes NaN through, which
// then reaches float-to-int conversions.
constexpr float ClampNaNSafe(float v, float lo, float hi) {
    if (!(v >= lo)) return lo;
    if (!(v <= hi)) return hi;
    return v;
}

// e^(-t / T), or 0 for T <= 0.001: the smoothing factor of the engine's filters.
inline float Decay(float timeConstant, float t) {
    if (timeConstant <= 0.001f) return 0.0f;
    return std::exp(-t / timeConstant);
}

// Truncates toward zero into *out when the value is finite and its truncation
// fits an int; false (and *out untouched) otherwise.
inline bool TruncToInt(double v, int* out) {
    if (!std::isfinite(v)) return false;
    const double t = std::trunc(v);
    if (t < static_cast<double>(std::numeric_limits<int>::min()) ||
        t > static_cast<double>(std::numeric_limits<int>::max())) {
        return false;
    }
    *out = static_cast<int>(t);
    return true;
}

// Truncates toward zero, saturating at the int range; NaN gives 0.
inline int TruncToIntSaturated(double v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

// A double as the nearest float, overflowing to +-infinity as IEEE rounding
// does, without the undefined out-of-range conversion.
inline float DoubleToFloat(double v) {
    // Half-way between FLT_MAX and 2^128: at or beyond it the value rounds to infinity.
    constexpr double kOverflow = 0x1.ffffffp127;
    if (v >= kOverflow) return std::numeric_limits<float>::infinity();
    if (v <= -kOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

}  // namespace kelm
