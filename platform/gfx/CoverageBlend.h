#pragma once

#include <cstddef>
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

// The columns [first, end) of a row that hold coverage; empty when first >= end.
struct CoverageSpan {
    int first = 0;
    int end = 0;
};

// BlendSolidOver on each of `rows` rows, over the row's span: row r of the
// destination starts dstStride pixels after row r - 1, its coverage
// coverageStride bytes after.
void BlendSolidOverRows(ARGB* dst, std::ptrdiff_t dstStride, const std::uint8_t* coverage,
                        std::ptrdiff_t coverageStride, const CoverageSpan* spans, int rows, ARGB color);

}  // namespace kelm::gfx
