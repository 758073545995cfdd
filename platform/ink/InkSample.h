#pragma once

#include <cstdint>

namespace kelm::ink {

enum class InkSampleKind { Down, Move, Up };

// One sample of an input device as it reaches a collector: a cursor's
// position in window pixels and, when the device measures it, its raw
// pressure with the device's range. `timeMs` is on the GetTickMs scale.
struct InkSample {
    int cursorId = 0;
    InkSampleKind kind = InkSampleKind::Move;
    float x = 0.0f;
    float y = 0.0f;
    bool hasPressure = false;
    std::int32_t pressure = 0;
    std::int32_t pressureMinimum = 0;
    std::int32_t pressureMaximum = 0;
    std::uint64_t timeMs = 0;
};

}  // namespace kelm::ink
