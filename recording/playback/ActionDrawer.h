#pragma once

#include <cstddef>

namespace kelm {

class ActionStroke;
class IAction;
class PenTrackPlayerCanvas;

// Turns one history action into canvas calls.
class ActionDrawer {
public:
    virtual ~ActionDrawer() = default;

    // Performs the action on the canvas at once; nothing without a canvas or
    // an action, or for an unknown type.
    void DrawAction(PenTrackPlayerCanvas* canvas, const IAction* action) const;
    // Sends every point: the first through StrokeBegin, the last through
    // StrokeEnd, the others through StrokeMove. One point is sent through
    // StrokeBegin and then StrokeEnd, as a tap drawn live ends; no point, no call.
    void DrawStroke(PenTrackPlayerCanvas* canvas, const ActionStroke* stroke) const;
    // Sends the point at the index as DrawStroke would (nothing past the end).
    void DrawStrokePoint(PenTrackPlayerCanvas* canvas, const ActionStroke& stroke, std::size_t index) const;
};

}  // namespace kelm
