#pragma once

namespace kelm {

class PenTrackPlayerCanvas;

// A canvas that draws nothing (DrawImage answers false). It stands in for a
// missing canvas, so that no call has to ask for one. Defined apart, so
// callers cannot guess its operations.
PenTrackPlayerCanvas& NoPlayerCanvas();

}  // namespace kelm
