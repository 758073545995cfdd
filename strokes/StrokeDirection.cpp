/*
 * Turns a displacement into a direction in degrees and sorts any angle into one of eight sector
 * codes. The two functions share no state, so the code function also takes angles outside 0 to 360
 * and gives 0 for them.
 */
#include "strokes/StrokeDirection.h"

#include <cmath>

namespace kelm {

namespace {
// The single-precision value of 180 / pi.
constexpr double kDegreesPerRadian = 57.29582595825195;
}  // namespace

double StrokeDirection(double dx, double dy) {
    double d;
    if (dx == 0.0) {
        d = dy < 0.0 ? 270.0 : 90.0;
    } else if (dy == 0.0) {
        d = dx < 0.0 ? 180.0 : 0.0;
    } else {
        const double r = dy / dx;
        if (dy > 0.0 && dx > 0.0) {
            d = std::atan(r) * kDegreesPerRadian;
        } else if (dy > 0.0 && dx < 0.0) {
            d = 180.0 - std::atan(-r) * kDegreesPerRadian;
        } else if (dy < 0.0 && dx > 0.0) {
            d = 360.0 - std::atan(-r) * kDegreesPerRadian;
        } else {
            d = std::atan(r) * kDegreesPerRadian + 180.0;
        }
    }
    // Rounding through float keeps the result at single precision. For example, dx = -1 and dy =
    // -1 takes the last branch and gives 45 + 180, about 225.
    return static_cast<double>(static_cast<float>(d));
}

int StrokeDirectionCode(double d) {
    if (d < 15.0) return 0;
    if (d < 75.0) return 1;
    if (d < 105.0) return 2;
    if (d < 165.0) return 3;
    if (d < 195.0) return 4;
    if (d < 255.0) return 5;
    if (d < 285.0) return 6;
    if (d < 345.0) return 7;
    return 0;
}

}  // namespace kelm
