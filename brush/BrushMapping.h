#pragma once

#include <array>

#include "brush/BrushInputDef.h"
#include "brush/InputCurve.h"

namespace kelm {

using BrushInputValues = std::array<float, kBrushInputCount>;

// The dynamics of one brush setting: a base value plus one curve per input.
// Invariant: curvesInUse counts the curves whose count is not 0.
struct BrushMapping {
    int inputCount = kBrushInputCount;
    std::array<InputCurve, kBrushInputCount> curves{};
    int curvesInUse = 0;
    float baseValue = 0.0f;

    // The base value plus every curve in use evaluated at its input. Curves
    // extrapolate linearly past their ends; a curve of one point contributes
    // its y everywhere.
    float Evaluate(const BrushInputValues& inputs) const;
};

}  // namespace kelm
