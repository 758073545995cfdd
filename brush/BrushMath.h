#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/gfx/Numeric.h"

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

using gfx::DoubleToFloat;

}  // namespace kelm
