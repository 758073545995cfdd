#pragma once

namespace kelm {

// The pressure curve the view passes every live pen sample through: 0 (no
// curve) or 2 to 16 points, expected in increasing x with coordinates in
// 0..1 (neither is enforced). The text reader and the curve editor are its
// only writers and keep the count at 0 or 2..16.
struct PressureCurveTable {
    static constexpr int kMaxPoints = 16;

    float x[kMaxPoints] = {};
    float y[kMaxPoints] = {};
    int count = 0;

    // Linear between the points around p, extrapolated along the first or
    // last segment outside them, not clamped. A pressure below -0.5 (the
    // device reports none) and any pressure without a curve pass unchanged.
    float Map(float pressure) const;
};

}  // namespace kelm
