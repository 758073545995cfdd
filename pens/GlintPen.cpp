/*
 * PenDown, PenMove and PenUp all go through FillContact. Each sample with a contact paints on its
 * own, and no stroke state is kept between samples. The colour comes from a ChinesePenProperties
 * that the pen owns.
 */
#include "pens/GlintPen.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "pens/PenType.h"
#include "pens/SafeNumbers.h"
#include "pens/TouchContact.h"
#include "pens/ViewTransformCanvas.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/GraphicsPath.h"
#include "view/PaintCanvas.h"

namespace kelm {

GlintPen::GlintPen() = default;
GlintPen::~GlintPen() = default;

int GlintPen::GetType() const { return kPenTypeGlint; }

KELMPenProperties* GlintPen::GetProperties() { return &m_properties; }

void GlintPen::TakeWidthAndColor(const KELMPenProperties* other) { m_properties.TakeWidthAndColor(other); }

int GlintPen::Reserved() { return 0; }

// There is no overlay: everything is painted straight onto the canvas.
void GlintPen::DrawOverlay(gfx::Graphics*, int, int, int, int) {}

void GlintPen::PenDown(PaintCanvas* canvas, float, float, float, float, float, double, const TouchContact* contact) {
    if (contact != nullptr) FillContact(canvas, *contact);
}

void GlintPen::PenUp(PaintCanvas* canvas, float, float, float, float, float, double, const TouchContact* contact) {
    if (contact != nullptr) FillContact(canvas, *contact);
}

void GlintPen::PenMove(PaintCanvas* canvas, float, float, float, float, float, double, const TouchContact* contact) {
    if (contact != nullptr) FillContact(canvas, *contact);
}

void GlintPen::FillContact(PaintCanvas* canvas, const TouchContact& contact) {
    if (canvas == nullptr) return;
    gfx::Graphics* graphics = canvas->GetGraphics();
    if (graphics == nullptr) return;
    // The brush takes the current colour before the empty-outline check, so it is refreshed even
    // when nothing is drawn.
    m_brush.SetColor(m_properties.GetColor());
    if (contact.outline.empty()) return;

    // The outline is copied, so the caller's contact stays in view pixels; when the canvas has no
    // view transform or its inverse fails, the points are used as given.
    std::vector<gfx::Point> outline = contact.outline;
    if (auto* view = dynamic_cast<ViewTransformCanvas*>(canvas)) {
        gfx::Matrix viewToCanvas;
        if (view->GetInverseViewMatrix(&viewToCanvas)) {
            viewToCanvas.TransformPoints(outline.data(), static_cast<int>(outline.size()));
        }
    }
    // Alternate (even-odd) filling leaves the overlap of a self-crossing outline unfilled.
    gfx::GraphicsPath path(gfx::FillMode::Alternate);
    path.AddLines(outline.data(), static_cast<int>(outline.size()));
    gfx::RectF bounds;
    path.GetBounds(&bounds);
    graphics->FillPath(m_brush, path);
    // The repaint box is 2 pixels wider on each side; the edges are summed in 64 bits and
    // saturated so that values near the int limits do not wrap.
    canvas->InvalidateRect({SaturateToInt(std::int64_t{TruncToInt(bounds.X)} - 2),
                            SaturateToInt(std::int64_t{TruncToInt(bounds.Y)} - 2),
                            SaturateToInt(std::int64_t{CeilToInt(bounds.Width)} + 4),
                            SaturateToInt(std::int64_t{CeilToInt(bounds.Height)} + 4)});
}

}  // namespace kelm
