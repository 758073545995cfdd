#pragma once

#include <array>
#include <string_view>

namespace kelm {

// The inputs a brush setting can follow, in table order.
enum BrushInputIndex : int {
    kInputPressure = 0,
    kInputSpeed1,
    kInputSpeed2,
    kInputRandom,
    kInputStroke,
    kInputDirection,
    kInputTiltDeclination,
    kInputTiltAscension,
    kInputCustom,
    kBrushInputCount
};

// One brush input. Only index and name are used; the range describes the
// input's usual values.
struct BrushInputDef {
    int index = 0;
    std::string_view name;
    float hardMin = 0.0f;
    float softMin = 0.0f;
    float normal = 0.0f;
    float softMax = 0.0f;
    float hardMax = 0.0f;
};

using BrushInputTable = std::array<BrushInputDef, kBrushInputCount>;

// The fixed input table, built at compile time.
inline constexpr BrushInputTable kBrushInputDefs = {{
    {kInputPressure, "pressure", 0.0f, 0.0f, 0.4f, 1.0f, 1.0f},
    {kInputSpeed1, "speed1", 0.0f, 0.0f, 0.5f, 4.0f, 0.0f},
    {kInputSpeed2, "speed2", 0.0f, 0.0f, 0.5f, 4.0f, 0.0f},
    {kInputRandom, "random", 0.0f, 0.0f, 0.5f, 1.0f, 1.0f},
    {kInputStroke, "stroke", 0.0f, 0.0f, 0.5f, 1.0f, 1.0f},
    {kInputDirection, "direction", 0.0f, 0.0f, 0.0f, 180.0f, 180.0f},
    {kInputTiltDeclination, "tilt_declination", 0.0f, 0.0f, 0.0f, 90.0f, 90.0f},
    {kInputTiltAscension, "tilt_ascension", -180.0f, -180.0f, 0.0f, 180.0f, 180.0f},
    {kInputCustom, "custom", 0.0f, -2.0f, 0.0f, 2.0f, 0.0f},
}};

}  // namespace kelm
