/*
 * Sums a quadratic curve's arc length into a running total by halving it at t = 0.5 until each
 * piece is flat, then adding its chord; the left half's total seeds the right half.
 */
#include "pens/QuadLength.h"

#include <algorithm>
#include <cmath>

#include "pens/TrackSegment.h"

namespace kelm {

namespace {

float QuadLengthAt(gfx::PointF p0, gfx::PointF c, gfx::PointF p1, float sum, int depth) {
    // Per axis, the t = 0.5 point minus the chord midpoint: p0 (0,0), c (2,4), p1 (4,0) gives 2 in
    // Y and splits into halves exactly 0.5 off, hence flat, for 2 * sqrt(8) ≈ 5.66.
    const float flatX = std::fabs(0.5f * c.X - 0.25f * (p0.X + p1.X));
    const float flatY = std::fabs(0.5f * c.Y - 0.25f * (p0.Y + p1.Y));
    const float flatness = std::max(flatX, flatY);
    if (flatness > 0.5f && depth < kQuadLengthMaxDepth) {
        const gfx::PointF a{(p0.X + c.X) / 2.0f, (p0.Y + c.Y) / 2.0f};
        const gfx::PointF b{(c.X + p1.X) / 2.0f, (c.Y + p1.Y) / 2.0f};
        const gfx::PointF m{(a.X + b.X) / 2.0f, (a.Y + b.Y) / 2.0f};
        return QuadLengthAt(m, b, p1, QuadLengthAt(p0, a, m, sum, depth + 1), depth + 1);
    }
    const float dx = p1.X - p0.X;
    const float dy = p1.Y - p0.Y;
    const float squares = dx * dx + dy * dy;
    return sum + static_cast<float>(std::sqrt(static_cast<double>(squares)));
}

}  // namespace

float QuadLength(gfx::PointF p0, gfx::PointF c, gfx::PointF p1, float sum) {
    return QuadLengthAt(p0, c, p1, sum, 0);
}

float QuadLength(const TrackSegment& piece, float sum) {
    return QuadLengthAt(piece.Start(), piece.Control(), piece.End(), sum, 0);
}

}  // namespace kelm
