#pragma once

#include <cstdint>
#include <memory>

#include "pens/ChinesePen.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Graphics.h"

namespace kelm {

// The Chinese brush pen for tracing a model character: the view's background
// image is turned into a black-and-white mask, and each tip
// is cut to the white (glyph) part of the mask wherever it lies over the
// template. Strokes without device pressure are drawn at full width.
class ChineseFillPen : public ChinesePen {
public:
    ChineseFillPen();
    ~ChineseFillPen() override;

    int GetType() const override;

    // Remembers the template (not owned; null for none) and makes its mask: a
    // light glyph on a dark ground when whiteOnDark, else a dark glyph on a
    // light ground. The same image with unchanged pixels and the same flag
    // keep the mask as it is.
    void SetTemplate(gfx::Image* image, bool whiteOnDark);
    // Where the template lies on the canvas (canvas pixels); set by the view.
    void SetTemplateRect(const gfx::Rect& rect) { m_templateRect = rect; }
    const gfx::Rect& GetTemplateRect() const { return m_templateRect; }
    gfx::Image* GetTemplate() const { return m_template; }
    gfx::Bitmap* GetMask() const { return m_mask.get(); }

    // The scratch graphics, on a bitmap at least width x height (grown with a
    // margin, never shrunk); null when no bitmap of that size can be made.
    gfx::Graphics* EnsureScratchBitmap(int width, int height);
    gfx::Bitmap* GetScratchBitmap() const { return m_scratch.get(); }

protected:
    std::unique_ptr<ChinesePenPoint6> CreatePoint(float x, float y, float pressure, float tiltX, float tiltY,
                                                  double timeMs, int W, int L, float S) override;

private:
    gfx::Image* m_template = nullptr;
    bool m_whiteOnDark = false;
    std::unique_ptr<gfx::Bitmap> m_mask;
    // What the mask was made from and what it was made as (see ContentVersion).
    std::uint64_t m_templateVersion = 0;
    std::uint64_t m_maskVersion = 0;
    gfx::Rect m_templateRect;
    std::unique_ptr<gfx::Bitmap> m_scratch;
    std::unique_ptr<gfx::Graphics> m_scratchGraphics;  // draws on m_scratch: destroyed first
};

}  // namespace kelm
