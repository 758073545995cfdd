#include "pens/ChineseFillPen.h"

#include <algorithm>
#include <cstdint>

#include "pens/ChineseFillPenPoint.h"
#include "pens/PenType.h"
#include "pens/TemplateMask.h"

namespace kelm {

ChineseFillPen::ChineseFillPen() = default;
ChineseFillPen::~ChineseFillPen() = default;

int ChineseFillPen::GetType() const { return kPenTypeChineseFill; }

void ChineseFillPen::SetTemplate(gfx::Image* image, bool whiteOnDark) {
    // The view sets the template at every pen-down. The mask follows from
    // the template's pixels and the flag alone, so while neither changed the
    // mask already built is kept.
    if (image != nullptr && image == m_template && whiteOnDark == m_whiteOnDark && m_mask != nullptr &&
        image->ContentVersion() == m_templateVersion && m_mask->ContentVersion() == m_maskVersion) {
        return;
    }
    m_template = image;
    m_whiteOnDark = whiteOnDark;
    if (image == nullptr) {
        m_mask.reset();
        return;
    }
    m_templateVersion = image->ContentVersion();
    m_mask = BuildTemplateMask(*image, whiteOnDark, std::move(m_mask));
    if (m_mask != nullptr) m_maskVersion = m_mask->ContentVersion();
}

gfx::Graphics* ChineseFillPen::EnsureScratchBitmap(int width, int height) {
    if (m_scratch != nullptr && m_scratch->GetWidth() >= width && m_scratch->GetHeight() >= height) {
        return m_scratchGraphics.get();
    }
    m_scratchGraphics.reset();
    m_scratch.reset();
    const auto grown = [](int size) {
        return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{size} + 32, 64, INT32_MAX));
    };
    m_scratch = gfx::Bitmap::Create(grown(width), grown(height));
    if (m_scratch == nullptr) return nullptr;
    m_scratchGraphics = gfx::Graphics::FromImage(m_scratch.get());
    if (m_scratchGraphics == nullptr) m_scratch.reset();
    return m_scratchGraphics.get();
}

std::unique_ptr<ChinesePenPoint6> ChineseFillPen::CreatePoint(float x, float y, float pressure, float tiltX,
                                                              float tiltY, double timeMs, int W, int L, float S) {
    // Without device pressure the stroke is drawn at full width.
    if (pressure < 0.0f) pressure = 1.0f;
    return std::make_unique<ChineseFillPenPoint>(x, y, pressure, tiltX, tiltY, timeMs, W, L, S, this);
}

}  // namespace kelm
