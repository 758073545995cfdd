/*
 * Builds an image-drawing action, turning its owned image into the shared pointer that queued
 * canvas calls can also hold; Offset shifts only the canvas placement.
 */
#include "recording/ActionDrawImage.h"

namespace kelm {

ActionDrawImage::ActionDrawImage(std::uint64_t startMs, std::uint32_t durationMs, std::unique_ptr<gfx::Image> image,
                                 std::int32_t x, std::int32_t y, std::int32_t srcX, std::int32_t srcY,
                                 std::int32_t srcW, std::int32_t srcH)
    : IAction(kType, startMs, durationMs),
      m_image(std::move(image)),
      m_x(x),
      m_y(y),
      m_srcX(srcX),
      m_srcY(srcY),
      m_srcW(srcW),
      m_srcH(srcH) {}

ActionDrawImage::~ActionDrawImage() = default;

void ActionDrawImage::Offset(std::int32_t dx, std::int32_t dy) {
    // The source rectangle is in image pixels, so an offset leaves it alone.
    m_x = OffsetCoordinate(m_x, dx);
    m_y = OffsetCoordinate(m_y, dy);
}

}  // namespace kelm
