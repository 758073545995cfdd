/*
 * Computes the bounding union of two rectangles on 64-bit edges, then clamps the size back into
 * int.
 */
#include "pens/UnionRect.h"

#include <algorithm>
#include <cstdint>

namespace kelm {

bool UnionRect(gfx::Rect* out, const gfx::Rect& a, const gfx::Rect& b) {
    // 64-bit edges: x + width of two valid ints can exceed int.
    const std::int64_t left = std::min(a.X, b.X);
    const std::int64_t top = std::min(a.Y, b.Y);
    const std::int64_t right = std::max(std::int64_t{a.X} + a.Width, std::int64_t{b.X} + b.Width);
    const std::int64_t bottom = std::max(std::int64_t{a.Y} + a.Height, std::int64_t{b.Y} + b.Height);
    // Right minus left can pass INT32_MAX: a left of -2000000000 and a right of 2000000000 give
    // 4000000000, which clamps to 2147483647.
    const auto clampInt = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    out->X = static_cast<int>(left);
    out->Y = static_cast<int>(top);
    out->Width = clampInt(right - left);
    out->Height = clampInt(bottom - top);
    return out->Width > 0 && out->Height > 0;
}

}  // namespace kelm
