#pragma once

namespace kelm {

class PaintCanvas;

// A drawable point of a pen stroke (a brush tip or a dab).
class KELMPenPoint {
public:
    virtual ~KELMPenPoint() = default;
    // Draws onto the canvas and reports the changed rectangle.
    virtual void Render(PaintCanvas* canvas) = 0;
};

}  // namespace kelm
