#include "pens/TouchTrack.h"

namespace kelm {

void TouchTrack::MoveTo(float x, float y) { m_end = {x, y}; }

void TouchTrack::AddQuadTo(float cx, float cy, float ex, float ey) {
    m_segments.emplace_back(m_end, gfx::PointF{cx, cy}, gfx::PointF{ex, ey});
    m_end = {ex, ey};
}

void TouchTrack::ClearSegments() { m_segments.clear(); }

}  // namespace kelm
