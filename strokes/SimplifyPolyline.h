#pragma once

#include <span>
#include <vector>

#include "platform/gfx/Types.h"

namespace kelm {

// Ramer-Douglas-Peucker: the ascending indexes of the points kept at the
// tolerance. Copies of the first point at the end of the line do not count as
// its end (a closed loop is simplified up to its last distinct point); the
// last index is always kept.
std::vector<int> SimplifyPolyline(std::span<const gfx::PointF> points, double tolerance);

// Adds to kept the points between first and last (exclusive) that stand out
// by more than the tolerance from their chords.
void SimplifyPolylineStep(std::span<const gfx::PointF> points, int first, int last, std::vector<int>& kept,
                          double tolerance);

}  // namespace kelm
