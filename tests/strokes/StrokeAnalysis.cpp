/*
 * Test helpers that turn a few corners into timed pen samples and run the stroke analysis steps
 * over them in a fixed order. Polyline either gives the corners timestamps or walks each edge in
 * equal steps, and Analyse then resamples, finds corners, builds and merges segments, flags long
 * ones, detects hooks and computes start and end attributes.
 */
#include "tests/strokes/StrokeAnalysis.h"

#include <cmath>

namespace kelm::testing {

std::vector<StrokeSample> Polyline(const std::vector<StrokeSample>& corners, float spacing, double dtMs) {
    if (spacing <= 0.0f) {
        std::vector<StrokeSample> out = corners;
        for (std::size_t i = 0; i < out.size(); ++i) out[i].timeMs = static_cast<double>(i) * dtMs;
        return out;
    }
    std::vector<StrokeSample> out;
    double time = 0.0;
    out.push_back({corners.front().x, corners.front().y, time});
    for (std::size_t i = 1; i < corners.size(); ++i) {
        const float dx = corners[i].x - corners[i - 1].x;
        const float dy = corners[i].y - corners[i - 1].y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Each edge gets round(length / spacing) steps, at least one: an edge of 200 at spacing 3
        // gives round(66.7) = 67 samples, the last of them on the corner itself.
        const int n = std::max(1, static_cast<int>(std::round(length / spacing)));
        for (int k = 1; k <= n; ++k) {
            const float f = static_cast<float>(k) / static_cast<float>(n);
            time += dtMs;
            out.push_back({corners[i - 1].x + f * dx, corners[i - 1].y + f * dy, time});
        }
    }
    return out;
}

void Analyse(CStroke& stroke, const std::vector<StrokeSample>& samples, float w) {
    stroke.Resample(samples, 1.0, 5);
    // A stroke needs two resampled points before its pen width is set and corners are sought, so a
    // tap skips both.
    if (stroke.inputPoints.size() >= 2) {
        stroke.unitLength = w;
        stroke.BuildCorners(3.0, 160.0, 160.0);
    }
    stroke.BuildSegments();
    stroke.MergeSegments();
    // At w = 40 a segment counts as long from a straight length of 48 on.
    for (StrokeSegment& s : stroke.segments) s.longFlag = (1.2 * stroke.unitLength <= s.straightLength) ? 1 : 0;
    stroke.DetectHooks(60.0, 150.0);
    stroke.BuildSegmentCurves();
    stroke.ComputeStartAttributes();
    stroke.ComputeEndAttributes();
}

}  // namespace kelm::testing
