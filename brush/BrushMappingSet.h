#pragma once

#include <array>

#include "brush/BrushMapping.h"
#include "brush/BrushSettingDef.h"

namespace kelm {

// What the settings object writes and the engine evaluates: the 39 mappings
// of a pen and the speed mapping derived from the two gamma base values.
struct BrushMappingSet {
    std::array<BrushMapping, kBrushSettingCount> mappings{};

    // Index 0 for input "speed1", 1 for "speed2".
    std::array<float, 2> speedGamma{};
    std::array<float, 2> speedM{};
    std::array<float, 2> speedQ{};

    // Recomputes the speed mapping from the base values of "speed1_gamma" and
    // "speed2_gamma": the speed input is ln(gamma + s) * m + q, 0.5 at s = 45
    // with a slope of 0.015 there.
    void UpdateSpeedMapping();

    float SpeedInput(int k, float smoothedSpeed) const;
};

}  // namespace kelm
