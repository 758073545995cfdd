/*
 * Saves and restores what carries from one stroke to the next: the three process-wide smoothed
 * speeds and a pen's own carry.
 */
#include "view/PenCarryOver.h"

#include "pens/ChinesePenPointNP.h"
#include "pens/ChineseTrackPen.h"
#include "pens/ChineseTrackPenPoint.h"
#include "strokes/StrokeSmoothedSpeed.h"

namespace kelm {

CarriedSpeeds ReadCarriedSpeeds() {
    return {ChinesePenPointNP::GetSmoothedSpeed(), GetTrackPenSmoothedSpeed(), GetStrokeSmoothedSpeed()};
}

void WriteCarriedSpeeds(const CarriedSpeeds& speeds) {
    ChinesePenPointNP::SetSmoothedSpeed(speeds.chinesePen);
    SetTrackPenSmoothedSpeed(speeds.trackPen);
    SetStrokeSmoothedSpeed(speeds.strokeAnalysis);
}

std::optional<float> ReadPenCarry(KELMPen* pen) {
    // Only a ChineseTrackPen or a type derived from it carries its generator's unit length; other
    // pens read empty and ignore writes.
    if (auto* trackPen = dynamic_cast<ChineseTrackPen*>(pen)) {
        return trackPen->Generator().GetUnitLength();
    }
    return std::nullopt;
}

void WritePenCarry(KELMPen* pen, float value) {
    if (auto* trackPen = dynamic_cast<ChineseTrackPen*>(pen)) {
        trackPen->Generator().SetUnitLength(value);
    }
}

}  // namespace kelm
