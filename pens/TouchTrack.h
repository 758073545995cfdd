#pragma once

#include <cstddef>
#include <vector>

#include "pens/TrackSegment.h"

namespace kelm {

// A path of quadratic pieces, appended at the tail, with the end point where
// the next piece starts. The track owns its pieces.
class TouchTrack {
public:
    TouchTrack() = default;
    virtual ~TouchTrack() = default;
    TouchTrack(const TouchTrack&) = delete;
    TouchTrack& operator=(const TouchTrack&) = delete;

    // Sets the end point; adds no piece.
    void MoveTo(float x, float y);
    // Appends a piece from the end point through (cx, cy) to (ex, ey), which
    // becomes the end point.
    void AddQuadTo(float cx, float cy, float ex, float ey);
    // Removes every piece; the end point stays.
    void ClearSegments();

    gfx::PointF GetEndPoint() const { return m_end; }
    std::size_t GetSegmentCount() const { return m_segments.size(); }
    bool IsEmpty() const { return m_segments.empty(); }
    TrackSegment& GetSegment(std::size_t index) { return m_segments[index]; }
    const TrackSegment& GetSegment(std::size_t index) const { return m_segments[index]; }
    const std::vector<TrackSegment>& Segments() const { return m_segments; }

    // The float sum of the piece lengths from the first piece on, measuring
    // the pieces not measured yet; 0 without pieces.
    float MeasureLength();
    // The first piece whose end lies at arc length d or beyond, and the arc
    // length before it: the piece a walk from the head that adds up the
    // lengths as MeasureLength does would stop at. The piece count when there
    // is none (d beyond the end, or not a number). Measures the track first.
    std::size_t FindPiece(float d, float* lengthBefore);

private:
    // Starts at the origin so that a piece added before any MoveTo is defined.
    gfx::PointF m_end{0.0f, 0.0f};
    std::vector<TrackSegment> m_segments;
    // Arc length at the end of each measured piece, summed in order, so a
    // query need not walk the track from its head. Only the ends before the
    // first one that is not a number are ordered: past it every end is NaN.
    std::vector<float> m_ends;
    std::size_t m_orderedEnds = 0;
};

}  // namespace kelm
