#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelm {

// Conversions that are defined for every input: a float-to-int conversion of
// NaN or of a value beyond the target's range is undefined behaviour in C++.

// Truncates toward zero, saturating at the int range; NaN gives 0.
inline int TruncToInt(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// A 64-bit integer clamped to the int range.
inline int SaturateToInt(std::int64_t value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

inline int CeilToInt(double value) { return TruncToInt(std::ceil(value)); }
inline int FloorToInt(double value) { return TruncToInt(std::floor(value)); }

// A double as float, beyond the float range as an infinity of the same sign.
inline float ToFloat(double value) {
    constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
    if (value > kMax) return std::numeric_limits<float>::infinity();
    if (value < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// A double as float, beyond the float range as the largest float of the same
// sign (NaN stays NaN): a stored value then always prints and reads back.
inline float ToFloatSaturating(double value) {
    constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
    if (value > kMax) return std::numeric_limits<float>::max();
    if (value < -kMax) return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

// Pen samples further out than this are refused: no canvas is that large, and
// float track geometry loses whole pixels beyond it.
constexpr float kMaxSampleCoordinate = 1.0e6f;

inline bool IsSaneCoordinate(float value) {
    return std::isfinite(value) && std::fabs(value) <= kMaxSampleCoordinate;
}

inline bool IsSaneSamplePosition(float x, float y) { return IsSaneCoordinate(x) && IsSaneCoordinate(y); }

}  // namespace kelm
