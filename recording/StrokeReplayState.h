#pragma once

namespace kelm {

// What a stroke's ink depended on when it was drawn live, beyond its points:
// kept in memory with the stroke (never in a track file) and handed back to
// the canvas before a replay draws the stroke. Its content belongs to the
// canvas that made it; the recording layer only carries it.
class StrokeReplayState {
public:
    virtual ~StrokeReplayState() = default;
};

}  // namespace kelm
