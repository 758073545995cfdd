#pragma once

#include <memory>

#include "platform/gfx/Bitmap.h"
#include "recording/IAction.h"

namespace kelm {

// An image placed on the canvas: the source rectangle (image pixels) drawn
// unscaled with its top-left corner at (x, y) (canvas pixels).
//
// The action owns its image. A canvas call that a playback queued may still
// name the image after the action is gone, so the image is held by a shared
// pointer and such a call keeps its own reference.
class ActionDrawImage : public IAction {
public:
    static constexpr int kType = kActionTypeDrawImage;

    ActionDrawImage(std::uint64_t startMs, std::uint32_t durationMs, std::unique_ptr<gfx::Image> image,
                    std::int32_t x, std::int32_t y, std::int32_t srcX, std::int32_t srcY, std::int32_t srcW,
                    std::int32_t srcH);
    ~ActionDrawImage() override;

    // Null when the action was made without an image.
    gfx::Image* GetImage() const { return m_image.get(); }
    const std::shared_ptr<gfx::Image>& GetSharedImage() const { return m_image; }
    std::int32_t GetX() const { return m_x; }
    std::int32_t GetY() const { return m_y; }
    std::int32_t GetSrcX() const { return m_srcX; }
    std::int32_t GetSrcY() const { return m_srcY; }
    std::int32_t GetSrcWidth() const { return m_srcW; }
    std::int32_t GetSrcHeight() const { return m_srcH; }
    // Moves the placement by the offset, saturating at the int range.
    void Offset(std::int32_t dx, std::int32_t dy);

private:
    std::shared_ptr<gfx::Image> m_image;
    std::int32_t m_x;
    std::int32_t m_y;
    std::int32_t m_srcX;
    std::int32_t m_srcY;
    std::int32_t m_srcW;
    std::int32_t m_srcH;
};

}  // namespace kelm
