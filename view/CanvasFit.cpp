#include "view/CanvasFit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/gfx/PictureLimits.h"

namespace kelm {

std::optional<CanvasSize> FitCanvasSize(CanvasSize need, CanvasSize want) {
    if (!gfx::IsPictureSizeAllowed(need.width, need.height)) {
        return std::nullopt;
    }
    const std::int64_t wantWidth = std::clamp<std::int64_t>(want.width, need.width, gfx::kMaxPictureSide);
    const std::int64_t wantHeight = std::clamp<std::int64_t>(want.height, need.height, gfx::kMaxPictureSide);
    if (gfx::IsPictureSizeAllowed(wantWidth, wantHeight)) {
        return CanvasSize{static_cast<int>(wantWidth), static_cast<int>(wantHeight)};
    }
    const auto budget = static_cast<std::int64_t>(gfx::kMaxPicturePixels);
    const double scale =
        std::sqrt(static_cast<double>(budget) / (static_cast<double>(wantWidth) * static_cast<double>(wantHeight)));
    // The width first, then the height takes what the budget leaves, then
    // the width gives back what a height held at need's takes and the height
    // takes up the rest: each side stays between need's and want's, and
    // width x height within the budget.
    std::int64_t width =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(static_cast<double>(wantWidth) * scale), need.width,
                                 wantWidth);
    std::int64_t height = std::clamp<std::int64_t>(budget / width, need.height, wantHeight);
    width = std::min(width, budget / height);
    height = std::min(wantHeight, budget / width);
    return CanvasSize{static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace kelm
