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

}  // namespace kelm
