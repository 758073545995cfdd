#pragma once

#include "platform/gfx/Types.h"

namespace kelm {

class TouchTrack;

// Measures a TouchTrack by arc length. Holds only the (borrowed) track; the
// track keeps the running sums of its piece lengths, so a query measures only
// the pieces added since the last one and finds its piece without a walk.
class TrackMeasure {
public:
    explicit TrackMeasure(TouchTrack* track) : m_track(track) {}
    virtual ~TrackMeasure() = default;

    // Total arc length; 0 without pieces.
    float GetLength();
    // The point and unit tangent at arc length s (clamped to the track). False
    // without a track, outputs or pieces, for a total length of 0, and where
    // the track has no direction; the point is still written in that last case.
    bool GetPointAt(float s, gfx::PointF* point, gfx::PointF* tangent);

private:
    TouchTrack* m_track;
};

}  // namespace kelm
