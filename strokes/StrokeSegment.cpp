/*
 * Copies a segment's scalar fields while giving each copy its own empty curve track, so a copy
 * never shares or duplicates the source's track.
 */
#include "strokes/StrokeSegment.h"

namespace kelm {

StrokeSegment::StrokeSegment(const StrokeSegment& other) : m_track(std::make_unique<TouchTrack>()) {
    CopyFields(other);
}

StrokeSegment& StrokeSegment::operator=(const StrokeSegment& other) {
    if (this != &other) {
        CopyFields(other);
        // A moved-from segment has a null track, so assignment gives it a fresh one before
        // clearing.
        if (!m_track) m_track = std::make_unique<TouchTrack>();
        m_track->ClearSegments();
    }
    return *this;
}

void StrokeSegment::CopyFields(const StrokeSegment& other) {
    startKey = other.startKey;
    endKey = other.endKey;
    direction = other.direction;
    straightLength = other.straightLength;
    curveLength = other.curveLength;
    code = other.code;
    longFlag = other.longFlag;
    hookAtStart = other.hookAtStart;
    hookAtEnd = other.hookAtEnd;
    hookAngleAtStart = other.hookAngleAtStart;
    hookAngleAtEnd = other.hookAngleAtEnd;
}

}  // namespace kelm
