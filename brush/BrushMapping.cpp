/*
 * Computes a setting's dynamics as the base value plus, for each input whose curve has points,
 * that curve read piecewise-linearly at the input's value.
 */
#include "brush/BrushMapping.h"

namespace kelm {

float BrushMapping::Evaluate(const BrushInputValues& inputs) const {
    float result = baseValue;
    // Depends on the invariant that curvesInUse counts the non-empty curves; with none in use, the
    // loop over all inputs is skipped.
    if (curvesInUse == 0) return result;
    for (int i = 0; i < kBrushInputCount; ++i) {
        const InputCurve& curve = curves[i];
        const int n = curve.count;
        if (n <= 0) continue;
        if (n == 1) {
            result += curve.y[0];
            continue;
        }
        const float v = inputs[i];
        float x0 = curve.x[0];
        float y0 = curve.y[0];
        float x1 = curve.x[1];
        float y1 = curve.y[1];
        // Moves to the first segment whose right end reaches v. Values below x[0] or past the last
        // point use the end segment, extended: points (0,0),(1,2) at v = 1.5 give 3.
        for (int j = 2; j < n && v > x1; ++j) {
            x0 = x1;
            y0 = y1;
            x1 = curve.x[j];
            y1 = curve.y[j];
        }
        // Equal x would divide by zero, so the left y is used instead.
        if (x0 == x1) {
            result += y0;
        } else {
            result += (y0 * (x1 - v) + y1 * (v - x0)) / (x1 - x0);
        }
    }
    return result;
}

}  // namespace kelm
