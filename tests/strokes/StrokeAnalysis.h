#pragma once

#include <vector>

#include "strokes/CStroke.h"

namespace kelm::testing {

// The samples of a polyline through the corners, one every spacing pixels,
// 10 ms apart.
std::vector<StrokeSample> Polyline(const std::vector<StrokeSample>& corners, float spacing = 0.0f,
                                   double dtMs = 10.0);

// Runs the analysis as the stroke generator does, at pen width w.
void Analyse(CStroke& stroke, const std::vector<StrokeSample>& samples, float w);

}  // namespace kelm::testing
