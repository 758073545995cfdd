#pragma once

#include "platform/gfx/Types.h"

namespace kelm {

class TrackSegment;

// Halving depth at which QuadLength stops splitting and takes the chord. Each
// split quarters a piece's bend, so 16 levels flatten any bend a sane
// coordinate can make; the limit only matters where float rounding keeps a
// split from shrinking (coordinates near 2^24) or for non-finite input.
constexpr int kQuadLengthMaxDepth = 16;

// sum + the arc length of the quadratic piece (start p0, control c, end p1),
// by halving until a piece is flat within half a pixel.
float QuadLength(gfx::PointF p0, gfx::PointF c, gfx::PointF p1, float sum);
float QuadLength(const TrackSegment& piece, float sum);

}  // namespace kelm
