#include "platform/gfx/CoverageBlend.h"

#include <cstring>

#include "platform/gfx/Compositor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelm::gfx {

void BlendSolidOverScalar(ARGB* dst, const std::uint8_t* coverage, int count, ARGB color) {
    const std::uint32_t ca = color >> 24, cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
    for (int i = 0; i < count; ++i) {
        if (coverage[i] != 0) dst[i] = BlendOver(dst[i], Div255(ca * coverage[i]), cr, cg, cb);
    }
}

#if defined(__SSE2__)

namespace {

// BlendOver of four pixels with source alphas sa (32-bit lanes) and the
// colour's channels, whatever the destination alphas: each lane takes its
// own case. Over a translucent destination the blend divides integers below
// 2^24 by a denominator of at most 65025; single floats hold them exactly,
// and the quotient's distance from the next integer (at least 1 / 65025)
// exceeds the division's rounding below 256, so the truncated quotient is
// exact.
__m128i BlendOverAnyDestination(__m128i d, __m128i sa, __m128i rgb, const __m128 colour[3]) {
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi32(255), all = _mm_set1_epi32(-1);
    const __m128i da = _mm_srli_epi32(d, 24);
    const __m128i source = _mm_or_si128(_mm_slli_epi32(sa, 24), rgb);
    const __m128i keep = _mm_cmpeq_epi32(sa, zero);
    const __m128i useSource = _mm_andnot_si128(keep, _mm_or_si128(_mm_cmpeq_epi32(sa, full), _mm_cmpeq_epi32(da, zero)));
    const __m128i useOpaque = _mm_andnot_si128(_mm_or_si128(keep, useSource), _mm_cmpeq_epi32(da, full));
    const __m128i usePartial = _mm_andnot_si128(_mm_or_si128(_mm_or_si128(keep, useSource), useOpaque), all);
    __m128i result = _mm_or_si128(_mm_and_si128(keep, d), _mm_and_si128(useSource, source));
    if (_mm_movemask_epi8(useOpaque) != 0) {
        result = _mm_or_si128(result, _mm_and_si128(useOpaque, simd::OverStraightOntoOpaque(d, source)));
    }
    if (_mm_movemask_epi8(usePartial) == 0) return result;

    // t = da (255 - sa) and den = 255 sa + t stay below 65536: 16-bit lanes.
    const __m128i sa16 = _mm_packs_epi32(sa, sa), da16 = _mm_packs_epi32(da, da);
    const __m128i t16 = _mm_mullo_epi16(da16, _mm_sub_epi16(_mm_set1_epi16(255), sa16));
    const __m128i s255x16 = _mm_mullo_epi16(sa16, _mm_set1_epi16(255));
    const __m128i den16 = _mm_add_epi16(s255x16, t16);
    // ao = (den + 127) / 255: x / 255 = (x + 1 + (x >> 8)) >> 8 below 65535.
    const __m128i x16 = _mm_add_epi16(den16, _mm_set1_epi16(127));
    const __m128i ao16 =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x16, _mm_set1_epi16(1)), _mm_srli_epi16(x16, 8)), 8);
    const __m128i ao = _mm_slli_epi32(_mm_unpacklo_epi16(ao16, zero), 24);
    // Ink over the same colour keeps its colour (the weighted mean of equal
    // values): only the alpha changes.
    const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i sameColour = _mm_cmpeq_epi32(_mm_and_si128(d, rgbMask), rgb);
    if (_mm_movemask_epi8(_mm_or_si128(sameColour, _mm_andnot_si128(usePartial, all))) == 0xFFFF) {
        return _mm_or_si128(result, _mm_and_si128(usePartial, _mm_or_si128(ao, rgb)));
    }
    const __m128i den = _mm_unpacklo_epi16(den16, zero);
    // Lanes of no alpha at all are not used; they must not divide by 0.
    const __m128 fden = _mm_max_ps(_mm_cvtepi32_ps(den), _mm_set1_ps(1.0f));
    const __m128 t = _mm_cvtepi32_ps(_mm_unpacklo_epi16(t16, zero));
    const __m128 s255 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(s255x16, zero));
    const __m128 half = _mm_cvtepi32_ps(_mm_srli_epi32(den, 1));
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    auto channel = [&](int shift, const __m128& sc) {
        const __m128 dc = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(d, shift), byteMask));
        const __m128 num = _mm_add_ps(_mm_add_ps(_mm_mul_ps(sc, s255), _mm_mul_ps(dc, t)), half);
        return _mm_slli_epi32(_mm_cvttps_epi32(_mm_div_ps(num, fden)), shift);
    };
    const __m128i partial = _mm_or_si128(_mm_or_si128(ao, channel(16, colour[0])),
                                         _mm_or_si128(channel(8, colour[1]), channel(0, colour[2])));
    return _mm_or_si128(result, _mm_and_si128(usePartial, partial));
}

// The colour's lanes, made once for many runs.
class SolidOver {
public:
    explicit SolidOver(ARGB color)
        : m_color(color),
          m_rgb(_mm_set1_epi32(static_cast<int>(color & 0x00FFFFFFu))),
          m_solid(_mm_set1_epi32(static_cast<int>(color))),
          m_opaqueColour(_mm_set1_epi32(static_cast<int>(color | 0xFF000000u))),
          m_alpha16(_mm_set1_epi16(static_cast<short>(color >> 24))),
          m_colour{_mm_set1_ps(static_cast<float>((color >> 16) & 0xFF)),
                   _mm_set1_ps(static_cast<float>((color >> 8) & 0xFF)), _mm_set1_ps(static_cast<float>(color & 0xFF))} {}

    // Four pixels with the coverage bytes of word, the first pixel's lowest.
    void Blend4(ARGB* pixels, std::uint32_t word) const {
        __m128i* out = reinterpret_cast<__m128i*>(pixels);
        if (word == 0xFFFFFFFFu && (m_color >> 24) == 255) {
            _mm_storeu_si128(out, m_solid);
            return;
        }
        // sa = Div255(ca * m) in 16-bit lanes, then one per 32-bit lane.
        const __m128i m16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), _mm_setzero_si128());
        const __m128i product = _mm_add_epi16(_mm_mullo_epi16(m16, m_alpha16), _mm_set1_epi16(128));
        const __m128i sa16 = _mm_srli_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), 8);
        const __m128i sa = _mm_unpacklo_epi16(sa16, _mm_setzero_si128());
        const __m128i d = _mm_loadu_si128(out);
        if (simd::AllOpaque(d)) {
            // The colour over itself stays as it is: ink over the same ink.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(d, m_opaqueColour)) == 0xFFFF) return;
            _mm_storeu_si128(out, simd::OverStraightOntoOpaque(d, _mm_or_si128(_mm_slli_epi32(sa, 24), m_rgb)));
        } else {
            _mm_storeu_si128(out, BlendOverAnyDestination(d, sa, m_rgb, m_colour));
        }
    }

    void Blend(ARGB* dst, const std::uint8_t* coverage, int count) const {
        int i = 0;
        for (; i + 4 <= count; i += 4) {
            std::uint32_t word;
            std::memcpy(&word, coverage + i, 4);
            if (word != 0) Blend4(dst + i, word);
        }
        if (i < count) {
            // The last one to three pixels through a group of four whose other
            // pixels have no coverage.
            const auto rest = static_cast<std::size_t>(count - i);
            alignas(16) ARGB pixels[4] = {};
            std::uint8_t cover[4] = {};
            std::memcpy(pixels, dst + i, rest * sizeof(ARGB));
            std::memcpy(cover, coverage + i, rest);
            std::uint32_t word;
            std::memcpy(&word, cover, 4);
            if (word != 0) {
                Blend4(pixels, word);
                std::memcpy(dst + i, pixels, rest * sizeof(ARGB));
            }
        }
    }

private:
    ARGB m_color;
    __m128i m_rgb, m_solid, m_opaqueColour, m_alpha16;
    __m128 m_colour[3];
};

}  // namespace

void BlendSolidOver(ARGB* dst, const std::uint8_t* coverage, int count, ARGB color) {
    SolidOver(color).Blend(dst, coverage, count);
}

void BlendSolidOverRows(ARGB* dst, std::ptrdiff_t dstStride, const std::uint8_t* coverage,
                        std::ptrdiff_t coverageStride, const CoverageSpan* spans, int rows, ARGB color) {
    const SolidOver blend(color);
    for (int row = 0; row < rows; ++row) {
        const int from = spans[row].first, to = spans[row].end;
        if (from < to) blend.Blend(dst + row * dstStride + from, coverage + row * coverageStride + from, to - from);
    }
}

#else

void BlendSolidOver(ARGB* dst, const std::uint8_t* coverage, int count, ARGB color) {
    BlendSolidOverScalar(dst, coverage, count, color);
}

void BlendSolidOverRows(ARGB* dst, std::ptrdiff_t dstStride, const std::uint8_t* coverage,
                        std::ptrdiff_t coverageStride, const CoverageSpan* spans, int rows, ARGB color) {
    for (int row = 0; row < rows; ++row) {
        const int from = spans[row].first, to = spans[row].end;
        if (from < to) {
            BlendSolidOverScalar(dst + row * dstStride + from, coverage + row * coverageStride + from, to - from, color);
        }
    }
}

#endif

}  // namespace kelm::gfx
