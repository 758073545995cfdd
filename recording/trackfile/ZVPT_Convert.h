#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelm {

// Float-to-integer conversions for values read from files, where a plain cast is
// undefined for NaN and out-of-range values.

// Truncates toward zero; NaN and values at or below 0 give 0, values at or above
// 2^64 the largest value.
inline std::uint64_t ZVPT_FloatToUI64(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// Truncates toward zero; NaN gives 0, values outside the range the nearest end.
inline std::int32_t ZVPT_FloatToI32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// A stored 64-bit duration as the 32-bit duration actions carry; larger values
// give the largest one.
inline std::uint32_t ZVPT_SaturateToUI32(std::uint64_t value) {
    return value > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(value);
}

// A stored zoom as the view would take it: it keeps its zoom within [0.1, 100]
// (compared in double precision) and divides by it, so 0, negative and
// subnormal values read as 0.1. NaN has no place in that range and reads as the
// fallback.
constexpr float kZVPT_MinZoom = 0.1f;
constexpr float kZVPT_MaxZoom = 100.0f;
inline float ZVPT_ClampZoom(float zoom, float nanFallback) {
    if (std::isnan(zoom)) return nanFallback;
    if (static_cast<double>(zoom) < 0.1) return kZVPT_MinZoom;
    if (zoom > kZVPT_MaxZoom) return kZVPT_MaxZoom;
    return zoom;
}

}  // namespace kelm
