#pragma once

#include "platform/gfx/Types.h"

namespace kelm {

// One quadratic Bezier piece of a TouchTrack with its cached arc length. The
// geometry never changes after the piece is made, so the cache never goes stale.
class TrackSegment {
public:
    TrackSegment(gfx::PointF start, gfx::PointF control, gfx::PointF end)
        : m_start(start), m_control(control), m_end(end) {}
    virtual ~TrackSegment() = default;
    TrackSegment(const TrackSegment&) = default;
    TrackSegment& operator=(const TrackSegment&) = default;

    gfx::PointF Start() const { return m_start; }
    gfx::PointF Control() const { return m_control; }
    gfx::PointF End() const { return m_end; }

    // Negative while the piece has not been measured.
    float CachedLength() const { return m_cachedLength; }
    // The arc length, measured on the first call and kept.
    float Length();

private:
    gfx::PointF m_start;
    gfx::PointF m_control;
    gfx::PointF m_end;
    float m_cachedLength = -1.0f;
};

}  // namespace kelm
