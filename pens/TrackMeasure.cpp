#include "pens/TrackMeasure.h"

#include <cmath>

#include "pens/TouchTrack.h"

namespace kelm {

float TrackMeasure::GetLength() { return m_track == nullptr ? 0.0f : m_track->MeasureLength(); }

bool TrackMeasure::GetPointAt(float s, gfx::PointF* point, gfx::PointF* tangent) {
    if (m_track == nullptr || point == nullptr || tangent == nullptr) return false;
    const float total = GetLength();
    if (m_track->IsEmpty() || total == 0.0f) return false;

    float d = s;
    if (s < 0.0f) {
        d = 0.0f;
    } else if (total < s) {
        d = total;
    }

    // The sums are those of GetLength, so d == total lands on the last piece.
    float acc = 0.0f;
    const std::size_t index = m_track->FindPiece(d, &acc);
    if (index >= m_track->GetSegmentCount()) return false;
    TrackSegment& found = m_track->GetSegment(index);
    const float len = found.Length();

    // A piece of length 0 can only hold the target at its start.
    const float t = len > 0.0f ? (d - acc) / len : 0.0f;
    const gfx::PointF p0 = found.Start();
    const gfx::PointF c = found.Control();
    const gfx::PointF p1 = found.End();
    const float ax = p1.X - 2.0f * c.X + p0.X;
    const float ay = p1.Y - 2.0f * c.Y + p0.Y;
    point->X = (ax * t + 2.0f * (c.X - p0.X)) * t + p0.X;
    point->Y = (ay * t + 2.0f * (c.Y - p0.Y)) * t + p0.Y;

    const float dx = 2.0f * (ax * t + (c.X - p0.X));
    const float dy = 2.0f * (ay * t + (c.Y - p0.Y));
    const float w = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    // Also refuses a NaN direction, which non-finite geometry would make.
    if (!(w > 0.0f)) return false;
    tangent->X = dx / w;
    tangent->Y = dy / w;
    return true;
}

}  // namespace kelm
