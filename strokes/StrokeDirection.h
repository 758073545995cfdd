#pragma once

namespace kelm {

// Direction of (dx, dy) in degrees, 0 inclusive to 360 exclusive, from +x
// towards +y (down the canvas), rounded to single precision. The zero vector
// gives 90.
double StrokeDirection(double dx, double dy);

// The eight-sector code of a direction: 0 right, 2 down, 4 left, 6 up; the
// axis sectors are 30 degrees wide, the diagonal ones 60.
int StrokeDirectionCode(double direction);

}  // namespace kelm
