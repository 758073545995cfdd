#pragma once

#include "pens/ChinesePenPoint6.h"
#include "platform/gfx/Bitmap.h"

namespace kelm {

class ChineseFillPen;

// A point of the fill pen: the brush tip of ChinesePenPoint6, drawn through
// the pen's scratch bitmap so that it can be cut to the template's glyph.
class ChineseFillPenPoint : public ChinesePenPoint6 {
public:
    ChineseFillPenPoint(float x, float y, float pressure, float tiltX, float tiltY, double timeMs, int W, int L,
                        float S, ChineseFillPen* pen);

    // Clears every pixel of the scratch bitmap's tip area (the tip rectangle's
    // size at the scratch origin) whose mask pixel, over the template
    // rectangle, is not exactly opaque white. Tip parts outside the template
    // keep their ink.
    static void ApplyTemplateMask(gfx::Bitmap* scratch, gfx::Bitmap* mask, const gfx::Rect& tipRect,
                                  const gfx::Rect& templateRect);

protected:
    void DrawTip(PaintCanvas* canvas, const gfx::GraphicsPath& path, const gfx::Rect& rect) override;

private:
    ChineseFillPen* m_fillPen;
};

}  // namespace kelm
