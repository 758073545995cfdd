/*
 * Draws a fill-pen tip through the pen's shared scratch bitmap instead of straight onto the
 * canvas. DrawTip clips the tip rectangle to the canvas and fills the path into the scratch,
 * shifted so the clipped area's corner sits at the scratch origin. ApplyTemplateMask then clears
 * ink over non-glyph mask pixels, and the scratch is drawn onto the canvas at that corner. One
 * scratch bitmap and brush serve every point of the pen, so each tip clears the scratch before
 * filling it.
 */
#include "pens/ChineseFillPenPoint.h"

#include <algorithm>
#include <cstdint>

#include "pens/ChineseFillPen.h"
#include "pens/ChinesePenProperties.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/Matrix.h"
#include "view/PaintCanvas.h"

namespace kelm {

namespace {

constexpr gfx::ARGB kScratchClear = 0x00FFFFFFu;
constexpr gfx::ARGB kGlyph = 0xFFFFFFFFu;

// The part of r inside (0, 0, width, height), in 64 bits; empty when none.
gfx::Rect Intersect(const gfx::Rect& r, int width, int height) {
    // 64-bit bounds keep X + Width from overflowing. Example: r = (-5, 10, 20, 8) on a 100 x 100
    // canvas gives left 0, top 10, right 15, bottom 18, so the result is (0, 10, 15, 8).
    const std::int64_t left = std::max<std::int64_t>(r.X, 0);
    const std::int64_t top = std::max<std::int64_t>(r.Y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{r.X} + r.Width, width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{r.Y} + r.Height, height);
    if (right <= left || bottom <= top) return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

}  // namespace

ChineseFillPenPoint::ChineseFillPenPoint(float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                                         int W, int L, float S, ChineseFillPen* pen)
    : ChinesePenPoint6(x, y, pressure, tiltX, tiltY, timeMs, W, L, S, pen), m_fillPen(pen) {}

void ChineseFillPenPoint::DrawTip(PaintCanvas* canvas, const gfx::GraphicsPath& path, const gfx::Rect& rect) {
    gfx::Graphics* canvasGraphics = canvas->GetGraphics();
    if (canvasGraphics == nullptr) return;
    // Only the part of the tip on the canvas needs scratch pixels, which also
    // keeps a tip made huge by a text's width from sizing the scratch bitmap.
    const gfx::Rect area = Intersect(rect, canvas->GetWidth(), canvas->GetHeight());
    // A tip wholly off the canvas draws nothing, but it still sets the pen shape and invalidates
    // below.
    if (area.Width > 0 && area.Height > 0) {
        // The scratch may be larger than the area, since it is never shrunk; only its top-left
        // area.Width x area.Height is used. If no bitmap can be made, the tip is skipped.
        if (gfx::Graphics* scratch = m_fillPen->EnsureScratchBitmap(area.Width, area.Height)) {
            // The whole scratch is cleared because the previous tip's ink is still on it.
            scratch->Clear(kScratchClear);
            // Moving by minus the area's corner maps canvas point (area.X, area.Y) to scratch (0,
            // 0), so the path can stay in canvas coordinates.
            scratch->SetTransform(gfx::Matrix(1.0f, 0.0f, 0.0f, 1.0f, static_cast<float>(-area.X),
                                              static_cast<float>(-area.Y)));
            gfx::SolidBrush& brush = m_fillPen->GetBrush();
            brush.SetColor(m_properties->Current().C);
            scratch->FillPath(brush, path);
            // Without a template there is no mask and the ink is drawn uncut.
            if (gfx::Bitmap* mask = m_fillPen->GetMask()) {
                // The area is passed as the tip rectangle, so mask alignment is worked out in
                // canvas pixels against the template rectangle.
                ApplyTemplateMask(m_fillPen->GetScratchBitmap(), mask, area, m_fillPen->GetTemplateRect());
            }
            canvasGraphics->DrawImage(*m_fillPen->GetScratchBitmap(), area.X, area.Y);
        }
    }
    canvas->SetPenShapePath(&path);
    canvas->InvalidateRect(rect);
}

void ChineseFillPenPoint::ApplyTemplateMask(gfx::Bitmap* scratch, gfx::Bitmap* mask, const gfx::Rect& tipRect,
                                            const gfx::Rect& templateRect) {
    if (scratch == nullptr || mask == nullptr) return;
    // The tip's offset inside the template. Example: tip (90, 40, 30, 20) and template (100, 30,
    // 200, 200) give mx = -10, my = 10. The left clip then makes sx = 10, w = 20 and mx = 0, so
    // scratch columns 10..29 meet mask columns 0..19.
    std::int64_t mx = std::int64_t{tipRect.X} - templateRect.X;
    std::int64_t my = std::int64_t{tipRect.Y} - templateRect.Y;
    std::int64_t sx = 0;
    std::int64_t sy = 0;
    std::int64_t w = tipRect.Width;
    std::int64_t h = tipRect.Height;
    if (mx < 0) {
        sx = -mx;
        w += mx;
        mx = 0;
    }
    if (my < 0) {
        sy = -my;
        h += my;
        my = 0;
    }
    // This trims whatever runs past the template's right or bottom edge.
    if (mx + w > templateRect.Width) w = templateRect.Width - mx;
    if (my + h > templateRect.Height) h = templateRect.Height - my;
    // A tip that does not overlap the template keeps all of its ink.
    if (w <= 0 || h <= 0) return;

    const gfx::Rect scratchRect{static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(w), static_cast<int>(h)};
    const gfx::Rect maskRect{static_cast<int>(mx), static_cast<int>(my), static_cast<int>(w), static_cast<int>(h)};
    gfx::BitmapData scratchData;
    gfx::BitmapData maskData;
    const bool scratchLocked = scratch->LockBits(scratchRect, gfx::ImageLockModeWrite,
                                                 gfx::PixelFormat::Format32bppARGB, &scratchData) == gfx::Status::Ok;
    const bool maskLocked = mask->LockBits(maskRect, gfx::ImageLockModeRead, gfx::PixelFormat::Format32bppARGB,
                                           &maskData) == gfx::Status::Ok;
    // If either lock fails, no pixel changes. Each lock that did succeed is still released below.
    if (scratchLocked && maskLocked) {
        // Each Scan0 starts at its own rectangle's corner, so one (row, col) pair addresses
        // scratch (sx + col, sy + row) and mask (mx + col, my + row).
        for (int row = 0; row < maskRect.Height; ++row) {
            auto* ink = reinterpret_cast<gfx::ARGB*>(static_cast<std::uint8_t*>(scratchData.Scan0) +
                                                     static_cast<std::ptrdiff_t>(row) * scratchData.Stride);
            const auto* glyph = reinterpret_cast<const gfx::ARGB*>(static_cast<const std::uint8_t*>(maskData.Scan0) +
                                                                   static_cast<std::ptrdiff_t>(row) * maskData.Stride);
            for (int col = 0; col < maskRect.Width; ++col) {
                // Only an exact match counts as glyph, so softened mask edges clear the ink as
                // well.
                if (glyph[col] != kGlyph) ink[col] = 0;
            }
        }
    }
    if (scratchLocked) scratch->UnlockBits(&scratchData);
    if (maskLocked) mask->UnlockBits(&maskData);
}

}  // namespace kelm
