#pragma once

#include "pens/KELMPenProperties.h"

namespace kelm {

class PaintCanvas;
struct TouchContact;
namespace gfx {
class Graphics;
}

// A writing tool. The sample arguments of PenDown, PenUp and PenMove: x, y in
// canvas pixels; pressure 0..1, or -1.0 when the device reports none; tilts;
// the time in milliseconds of the system clock; an optional touch contact.
// The order of the virtual operations is part of the contract.
class KELMPen {
public:
    virtual ~KELMPen() = default;

    virtual int GetType() const = 0;
    // The pen's own properties; never null, owned by the pen.
    virtual KELMPenProperties* GetProperties() = 0;
    virtual void TakeWidthAndColor(const KELMPenProperties* other) = 0;
    // Returns 0; kept for its place in the order.
    virtual int Reserved() = 0;
    virtual void PenDown(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY,
                         double timeMs, const TouchContact* contact) = 0;
    virtual void PenUp(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY,
                       double timeMs, const TouchContact* contact) = 0;
    virtual void PenMove(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY,
                         double timeMs, const TouchContact* contact) = 0;
    // The pen's transient overlay for the canvas rectangle, drawn into the
    // view's back buffer (which carries the view transform).
    virtual void DrawOverlay(gfx::Graphics* graphics, int x, int y, int width, int height) = 0;
};

}  // namespace kelm
