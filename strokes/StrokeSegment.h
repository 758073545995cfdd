#pragma once

#include <cstdint>
#include <memory>

#include "pens/TouchTrack.h"

namespace kelm {

// A resampled point of an analysed stroke; pressure is simulated from speed.
struct StrokeInputPoint {
    double x = 0.0;
    double y = 0.0;
    double time = 0.0;
    double pressure = 0.0;
};

struct StrokeCorner {
    double x = 0.0;
    double y = 0.0;
    std::int32_t inputIndex = -1;  // -1 for a midpoint corner
    double vertexAngle = 0.0;      // 180 straight on, 0 turning back; NaN where undefined
    std::uint8_t marked = 0;
};

struct StrokeKeyPoint {
    std::int32_t inputIndex = 0;
    double inDirection = 0.0;   // towards the input point before
    double outDirection = 0.0;  // towards the input point after
};

// A directed piece of an analysed stroke between two key points. Its curve
// track is owned and never shared: a copy starts with an empty track.
class StrokeSegment {
public:
    StrokeSegment() : m_track(std::make_unique<TouchTrack>()) {}
    StrokeSegment(const StrokeSegment& other);
    StrokeSegment& operator=(const StrokeSegment& other);
    StrokeSegment(StrokeSegment&&) noexcept = default;
    StrokeSegment& operator=(StrokeSegment&&) noexcept = default;
    ~StrokeSegment() = default;

    TouchTrack& Track() { return *m_track; }
    const TouchTrack& Track() const { return *m_track; }

    std::int32_t startKey = -1;
    std::int32_t endKey = -1;
    double direction = 0.0;
    double straightLength = 0.0;
    double curveLength = 0.0;
    std::int32_t code = 0;
    std::uint8_t longFlag = 0;
    std::uint8_t hookAtStart = 0;
    std::uint8_t hookAtEnd = 0;
    double hookAngleAtStart = 0.0;
    double hookAngleAtEnd = 0.0;

private:
    void CopyFields(const StrokeSegment& other);

    std::unique_ptr<TouchTrack> m_track;  // never null while the segment lives
};

}  // namespace kelm
