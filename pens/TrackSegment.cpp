/*
 * Measures a piece's arc length once through QuadLength and caches it.
 */
#include "pens/TrackSegment.h"

#include "pens/QuadLength.h"

namespace kelm {

float TrackSegment::Length() {
    if (m_cachedLength < 0.0f) m_cachedLength = QuadLength(*this, 0.0f);
    return m_cachedLength;
}

}  // namespace kelm
