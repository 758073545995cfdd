/*
 * Maps a pen pressure through the piecewise linear curve.
 */
#include "view/PressureCurveTable.h"

namespace kelm {

float PressureCurveTable::Map(float p) const {
    if (p < -0.5f || count < 2 || count > kMaxPoints) {
        return p;
    }
    float x0 = x[0];
    float y0 = y[0];
    float x1 = x[1];
    float y1 = y[1];
    // Stops at the last segment, so a p beyond it extrapolates. Example: (0,0),(0.5,0.8),(1,1) at
    // 0.75 gives 0.9.
    for (int i = 2; i < count && p > x1; ++i) {
        x0 = x1;
        y0 = y1;
        x1 = x[i];
        y1 = y[i];
    }
    if (x0 == x1) {
        return y0;
    }
    return ((p - x0) * y1 + (x1 - p) * y0) / (x1 - x0);
}

}  // namespace kelm
