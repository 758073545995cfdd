#pragma once

#include <cstdint>

namespace kelm {

// One input packet as the driver queues it for the user-interface thread.
struct _TabletPacketData {
    std::int32_t cursorId = 0;
    std::int32_t kind = 0;  // kTabletPacketDown, Move or Up
    float x = 0.0f;         // window pixels, whole numbers
    float y = 0.0f;
    float pressure = -1.0f;  // 0..1, or -1 when the stroke has none
    float tiltX = 0.0f;
    float tiltY = 0.0f;
    // GetTickMs of the sample; 0 when the stroke's packets carry no timer
    // tick. A double: a float holds whole milliseconds only for the first
    // 4.6 hours of the clock, and pens that follow speed would then draw
    // differently on a host that has run for long.
    double time = 0.0;
};
static_assert(sizeof(_TabletPacketData) == 40);

constexpr std::int32_t kTabletPacketDown = 1;
constexpr std::int32_t kTabletPacketMove = 2;
constexpr std::int32_t kTabletPacketUp = 3;

}  // namespace kelm
