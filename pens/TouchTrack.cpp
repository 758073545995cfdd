/*
 * Holds a track of quadratic pieces with running arc-length sums kept lazily. MeasureLength
 * extends m_ends over the pieces added since its last call, and FindPiece measures first, then
 * binary-searches the ordered prefix of those sums. ClearSegments resets the sums with the pieces,
 * so no sum outlives its piece.
 */
#include "pens/TouchTrack.h"

#include <algorithm>
#include <cmath>

namespace kelm {

void TouchTrack::MoveTo(float x, float y) { m_end = {x, y}; }

void TouchTrack::AddQuadTo(float cx, float cy, float ex, float ey) {
    m_segments.emplace_back(m_end, gfx::PointF{cx, cy}, gfx::PointF{ex, ey});
    m_end = {ex, ey};
}

void TouchTrack::ClearSegments() {
    m_segments.clear();
    m_ends.clear();
    m_orderedEnds = 0;
}

float TouchTrack::MeasureLength() {
    if (m_ends.size() < m_segments.size()) {
        float sum = m_ends.empty() ? 0.0f : m_ends.back();
        for (std::size_t i = m_ends.size(); i < m_segments.size(); ++i) {
            sum = m_segments[i].Length() + sum;
            m_ends.push_back(sum);
            // Lengths are never negative, so the sums only grow until one is NaN.
            if (m_orderedEnds == i && !std::isnan(sum)) m_orderedEnds = i + 1;
        }
    }
    return m_ends.empty() ? 0.0f : m_ends.back();
}

std::size_t TouchTrack::FindPiece(float d, float* lengthBefore) {
    MeasureLength();
    const std::size_t none = m_segments.size();
    if (std::isnan(d)) return none;
    const auto ordered = m_ends.begin() + static_cast<std::ptrdiff_t>(m_orderedEnds);
    // lower_bound gives the first end not below d: with ends 3, 7 and 10, d = 7 finds index 1 with
    // lengthBefore 3, and d = 7.5 finds index 2 with lengthBefore 7.
    const auto found = std::lower_bound(m_ends.begin(), ordered, d);
    if (found == ordered) return none;
    const auto index = static_cast<std::size_t>(found - m_ends.begin());
    if (lengthBefore != nullptr) *lengthBefore = index == 0 ? 0.0f : m_ends[index - 1];
    return index;
}

}  // namespace kelm
