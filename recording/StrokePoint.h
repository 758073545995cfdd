#pragma once

#include <cstdint>

namespace kelm {

// One sample of a stroke action.
struct StrokePoint {
    float x = 0.0f;  // canvas pixels
    float y = 0.0f;
    // As the input reported it, before the pressure curve: 0..1, or -1.0 when
    // the device reports none.
    float pressure = 0.0f;
    float tiltX = 0.0f;
    float tiltY = 0.0f;
    // On the stroke's own time line: the first point carries the stroke's
    // start, later ones the start plus the time since the first point.
    std::uint64_t time = 0;

    friend bool operator==(const StrokePoint&, const StrokePoint&) = default;
};

// A stroke's time line, in wrap-around 32-bit arithmetic so that input times
// of any clock fit: the time base is the low 32 bits of the stroke's start
// minus those of its first point's time, and a point is stored at the time
// base plus the low 32 bits of its own time, zero-extended.
constexpr std::uint32_t StrokeTimeBase(std::uint64_t strokeStartMs, std::uint64_t firstPointMs) {
    return static_cast<std::uint32_t>(strokeStartMs) - static_cast<std::uint32_t>(firstPointMs);
}

constexpr std::uint64_t StrokeTimeOf(std::uint32_t timeBase, std::uint64_t pointMs) {
    return static_cast<std::uint32_t>(timeBase + static_cast<std::uint32_t>(pointMs));
}

}  // namespace kelm
