#pragma once

#include <optional>

namespace kelm {

class KELMPen;

// The process-wide smoothed speeds that carry over from one stroke to the
// next: the Chinese brush tip's, the track pen's trace and the stroke
// analysis of the track pen.
struct CarriedSpeeds {
    float chinesePen = 0.0f;
    float trackPen = 0.0f;
    float strokeAnalysis = 0.0f;
    friend bool operator==(const CarriedSpeeds&, const CarriedSpeeds&) = default;
};

CarriedSpeeds ReadCarriedSpeeds();
void WriteCarriedSpeeds(const CarriedSpeeds& speeds);

// What a pen keeps from its previous stroke for its next one: the track
// pen's unit length; none for every other pen (each starts its strokes anew).
std::optional<float> ReadPenCarry(KELMPen* pen);
void WritePenCarry(KELMPen* pen, float value);

}  // namespace kelm
