#pragma once

#include <span>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Types.h"

namespace kelm::gfx {

// A straight-alpha bitmap placed unscaled on a target: its pixel (0, 0)
// lands on target pixel (left, top).
struct PlacedLayer {
    const Bitmap* bitmap = nullptr;
    int left = 0;
    int top = 0;
};

constexpr std::size_t kMaxComposedLayers = 4;

// Writes `color` into the rectangle of the target (which must lie within it)
// and blends the layers over it with source-over, in order, each clipped to
// the rectangle: the pixels FillSolid and then CompositeStraight of each
// layer give, but every target pixel is written once, from registers. More
// than kMaxComposedLayers layers are refused: false, the target untouched.
bool FillAndComposite(Bitmap& target, const Rect& rect, ARGB color, std::span<const PlacedLayer> layers);

}  // namespace kelm::gfx
