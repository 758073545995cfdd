/*
 * Builds the logarithmic speed-input mapping from the two gamma settings and applies it to
 * smoothed speeds. UpdateSpeedMapping must run after those base values change, because SpeedInput
 * reads only what it stores.
 */
#include "brush/BrushMappingSet.h"

#include <cmath>

namespace kelm {

void BrushMappingSet::UpdateSpeedMapping() {
    for (int k = 0; k < 2; ++k) {
        // The base value is the log of gamma: the default 4 gives about 54.6.
        const float gamma = std::exp(mappings[kSettingSpeed1Gamma + k].baseValue);
        speedGamma[k] = gamma;
        speedM[k] = (gamma + 45.0f) * 0.015f;
        speedQ[k] = 0.5f - std::log(gamma + 45.0f) * speedM[k];
    }
}

float BrushMappingSet::SpeedInput(int k, float smoothedSpeed) const {
    return std::log(speedGamma[k] + smoothedSpeed) * speedM[k] + speedQ[k];
}

}  // namespace kelm
