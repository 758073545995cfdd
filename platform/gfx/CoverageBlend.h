#pragma once

#include <cstdint>

#include "platform/gfx/Types.h"

namespace kelm::gfx {

// Source-over of a solid straight colour through a run of coverage: each
// pixel with coverage m becomes BlendOver(pixel, Div255(colour alpha x m),
// colour), the bytes CompositeMask gives, four pixels at a time where the
// processor has vector instructions.
void BlendSolidOver(ARGB* dst, const std::uint8_t* coverage, int count, ARGB color);

// The same, a pixel at a time: the form the vector one is tested against.
void BlendSolidOverScalar(ARGB* dst, const std::uint8_t* coverage, int count, ARGB color);

}  // namespace kelm::gfx
