#pragma once

#include "pens/ChinesePenProperties.h"
#include "pens/KELMPen.h"
#include "platform/gfx/Brushes.h"

namespace kelm {

// Fills the outline of the touch contact that comes with a sample, mapped
// from view to canvas pixels, in the properties' colour. Samples without a
// contact draw nothing; the sample position, pressure and time are not used.
class GlintPen : public KELMPen {
public:
    GlintPen();
    ~GlintPen() override;

    int GetType() const override;
    KELMPenProperties* GetProperties() override;
    void TakeWidthAndColor(const KELMPenProperties* other) override;
    int Reserved() override;
    void PenDown(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                 const TouchContact* contact) override;
    void PenUp(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
               const TouchContact* contact) override;
    void PenMove(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                 const TouchContact* contact) override;
    void DrawOverlay(gfx::Graphics* graphics, int x, int y, int width, int height) override;

    void FillContact(PaintCanvas* canvas, const TouchContact& contact);

private:
    ChinesePenProperties m_properties;
    gfx::SolidBrush m_brush{0xFF000000u};
};

}  // namespace kelm
