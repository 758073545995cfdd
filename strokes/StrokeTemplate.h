#pragma once

#include <cstdint>
#include <vector>

namespace kelm {

// One sample of a width profile. Lengths are in units of the pen's length
// property L, widths in units of its width property W.
struct ProfilePoint {
    // Body: fraction 0..1 of the segment; head: negative distance before its
    // start; tail: distance after its end.
    double t = 0.0;
    double w1 = 0.0;  // half-width left of the direction of travel
    double w2 = 0.0;  // half-width right of it
    double c = 0.0;   // dab thickness along the path
};

struct TemplateSegment {
    double angle = 0.0;  // degrees; kept, not used
    double straightLength = 0.0;
    double pathLength = 0.0;
    std::uint8_t code = 0;  // kept, not used
    std::uint8_t major = 0;
    double headLength = 0.0;
    std::vector<ProfilePoint> head;
    std::vector<ProfilePoint> body;
    double tailLength = 0.0;
    std::vector<ProfilePoint> tail;
};

struct StrokeTemplate {
    std::int32_t id = 0;
    std::int32_t groupKey = 0;
    std::uint8_t startReverse = 0;
    std::uint8_t startTurn = 0;
    std::int32_t startSide = 0;
    std::uint8_t endReverse = 0;
    std::uint8_t endTurn = 0;
    std::uint8_t endFlag3 = 0;
    std::uint8_t endNone = 0;
    std::int32_t endSide = 0;
    // A stroke whose long-segment codes equal one of these is a candidate.
    std::vector<std::vector<std::int32_t>> codeSequences;
    std::vector<TemplateSegment> segments;
};

// Kept with the set; recognition and drawing do not use groups.
struct TemplateGroup {
    std::int32_t key = 0;
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;
    std::int32_t value = 0;
};

struct TemplateFallbackEntry {
    std::int32_t startSide = 0;
    std::uint8_t startReverse = 0;
    std::int32_t endSide = 0;
    std::uint8_t endReverse = 0;
    std::int32_t templateId = 0;
    // Index of the template with that id once the set is indexed; -1 if none.
    std::int32_t templatePosition = -1;
};

}  // namespace kelm
