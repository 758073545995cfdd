#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "strokes/StrokeSegment.h"

namespace kelm {

// One sample of a written stroke as the analysis takes it.
struct StrokeSample {
    float x = 0.0f;
    float y = 0.0f;
    double timeMs = 0.0;
};

// An analysed stroke: resampled points with a pressure simulated from speed,
// corners, key points, the directed segments between them, hooks, and the
// start and end attributes the recogniser matches on. Reused for every
// stroke; each resampling empties it first.
class CStroke {
public:
    CStroke() = default;
    CStroke(const CStroke&) = delete;
    CStroke& operator=(const CStroke&) = delete;

    // Empties the stroke and fills the input points from the samples: the
    // polyline simplified at the tolerance, gaps filled every step pixels.
    void Resample(std::span<const StrokeSample> samples, double tolerance, int step);
    void SimulatePressure();
    void BuildCorners(double tolerance, double firstThreshold, double secondThreshold);
    void ComputeVertexAngles();
    void MarkCorners(double firstThreshold, double secondThreshold);
    void BuildSegments();
    void MergeSegments();
    void DetectHooks(double minTurn, double maxTurn);
    void BuildSegmentCurves();
    void ComputeStartAttributes();
    void ComputeEndAttributes();
    // Appends the code of every long segment, in order.
    void GetLongSegmentCodes(std::vector<std::int32_t>& codes) const;

    std::vector<StrokeInputPoint> inputPoints;
    std::vector<StrokeCorner> corners;
    std::vector<StrokeKeyPoint> keyPoints;
    std::vector<StrokeSegment> segments;
    float totalLength = 0.0f;
    float unitLength = 10.0f;
    std::uint8_t startReverse = 0;
    std::uint8_t startTurn = 0;
    std::uint8_t endReverse = 0;
    std::uint8_t endTurn = 0;
    std::uint8_t endFlag3 = 0;
    std::uint8_t endNone = 0;
    std::int32_t startSide = 0;
    std::int32_t endSide = 0;

    // The speed model, recomputed by every simulation.
    float speedOffsetA = 0.0f;
    float speedScaleC = 0.0f;
    float speedOffset = 0.0f;

private:
    void ClearAnalysis();
    // The input point a key point sits on.
    const StrokeInputPoint& KeyInput(std::int32_t key) const;
};

}  // namespace kelm
