#include <algorithm>
#include <cstring>

#include "brush/HardPenShape.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelm {

#if defined(__SSE2__)

namespace {

// Each 32-bit lane of v widened to the four 16-bit channels of its pixel:
// pixels 0 and 1 in lo, pixels 2 and 3 in hi.
inline void SpreadToChannels(__m128i v, __m128i* lo, __m128i* hi) {
    const __m128i packed = _mm_packs_epi32(v, v);          // v0 v1 v2 v3 v0 v1 v2 v3
    const __m128i pairs = _mm_unpacklo_epi16(packed, packed);  // v0 v0 v1 v1 v2 v2 v3 v3
    *lo = _mm_unpacklo_epi32(pairs, pairs);
    *hi = _mm_unpackhi_epi32(pairs, pairs);
}

// floor(x / 255) for 16-bit lanes up to 65535.
inline __m128i Div255(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7); }

}  // namespace

// Four pixels at a time with the scalar loop's float operations in the same
// order, so the bytes are the same. The alpha channel uses the colour formula
// with 255 as its colour: floor((255 e + A inv) / 255) = e + floor(A inv / 255).
void HardPenShape::BlendRows(std::uint8_t* pixels, int width, int height, int left, int top) const {
    const float offsetX = m_x - static_cast<float>(left);
    const float offsetY = m_y - static_cast<float>(top);
    const __m128 vHalf = _mm_set1_ps(0.5f);
    const __m128 vOffsetX = _mm_set1_ps(offsetX);
    const __m128 vSin = _mm_set1_ps(m_sin);
    const __m128 vCos = _mm_set1_ps(m_cos);
    const __m128 vRatio = _mm_set1_ps(m_ratio);
    const __m128 vRadiusSquared = _mm_set1_ps(m_radiusSquared);
    const __m128 vOne = _mm_set1_ps(1.0f);
    const __m128 vHardness = _mm_set1_ps(m_hardness);
    const __m128 vCoreSlope = _mm_set1_ps(m_coreSlope);
    const __m128 vEdgeSlope = _mm_set1_ps(m_edgeSlope);
    const __m128 v255 = _mm_set1_ps(255.0f);
    const __m128 vZero = _mm_setzero_ps();
    const __m128 vOpacity = _mm_set1_ps(m_opacity);
    const __m128 vEraserAlpha = _mm_set1_ps(m_eraserAlpha);
    const __m128i v255i = _mm_set1_epi32(255);
    const __m128i vStep = _mm_set1_epi32(4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i color = _mm_setr_epi16(static_cast<short>(m_b8), static_cast<short>(m_g8), static_cast<short>(m_r8),
                                         255, static_cast<short>(m_b8), static_cast<short>(m_g8),
                                         static_cast<short>(m_r8), 255);
    const int vectorWidth = width & ~3;

    for (int i = 0; i < height; ++i) {
        std::uint8_t* row = pixels + static_cast<std::size_t>(i) * static_cast<std::size_t>(width) * 4;
        const float dy = static_cast<float>(i) + 0.5f - offsetY;
        const __m128 vDyCos = _mm_set1_ps(dy * m_cos);
        const __m128 vDySin = _mm_set1_ps(dy * m_sin);
        __m128i column = _mm_setr_epi32(0, 1, 2, 3);
        for (int j = 0; j < vectorWidth; j += 4, column = _mm_add_epi32(column, vStep)) {
            const __m128 dx = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(column), vHalf), vOffsetX);
            const __m128 yr = _mm_mul_ps(_mm_sub_ps(vDyCos, _mm_mul_ps(dx, vSin)), vRatio);
            const __m128 xr = _mm_add_ps(vDySin, _mm_mul_ps(dx, vCos));
            const __m128 q = _mm_div_ps(_mm_add_ps(_mm_mul_ps(yr, yr), _mm_mul_ps(xr, xr)), vRadiusSquared);
            const __m128 inside = _mm_cmple_ps(q, vOne);
            if (_mm_movemask_ps(inside) == 0) continue;

            const __m128 core = _mm_cmple_ps(q, vHardness);
            const __m128 mCore = _mm_sub_ps(vOne, _mm_mul_ps(q, vCoreSlope));
            const __m128 mEdge = _mm_mul_ps(vEdgeSlope, _mm_sub_ps(vOne, q));
            const __m128 m = _mm_or_ps(_mm_and_ps(core, mCore), _mm_andnot_ps(core, mEdge));
            const __m128 aFloat = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_mul_ps(m, v255), vOpacity), vZero), v255);
            const __m128i a = _mm_cvttps_epi32(aFloat);
            const __m128i inv = _mm_sub_epi32(v255i, a);
            const __m128i e = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(a), vEraserAlpha));

            __m128i invLo, invHi, eLo, eHi, maskLo, maskHi;
            SpreadToChannels(inv, &invLo, &invHi);
            SpreadToChannels(e, &eLo, &eHi);
            SpreadToChannels(_mm_castps_si128(inside), &maskLo, &maskHi);

            std::uint8_t* p = row + static_cast<std::size_t>(j) * 4;
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i pxLo = _mm_unpacklo_epi8(px, zero);
            const __m128i pxHi = _mm_unpackhi_epi8(px, zero);
            const __m128i outLo = Div255(_mm_add_epi16(_mm_mullo_epi16(color, eLo), _mm_mullo_epi16(pxLo, invLo)));
            const __m128i outHi = Div255(_mm_add_epi16(_mm_mullo_epi16(color, eHi), _mm_mullo_epi16(pxHi, invHi)));
            const __m128i blendLo = _mm_or_si128(_mm_and_si128(maskLo, outLo), _mm_andnot_si128(maskLo, pxLo));
            const __m128i blendHi = _mm_or_si128(_mm_and_si128(maskHi, outHi), _mm_andnot_si128(maskHi, pxHi));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(blendLo, blendHi));
        }
        for (int j = vectorWidth; j < width; ++j) {
            std::uint8_t* p = row + static_cast<std::size_t>(j) * 4;
            int b = p[0], g = p[1], r = p[2], a = p[3];
            if (BlendPixel(static_cast<float>(j) + 0.5f - offsetX, dy, &r, &g, &b, &a)) {
                p[0] = static_cast<std::uint8_t>(b);
                p[1] = static_cast<std::uint8_t>(g);
                p[2] = static_cast<std::uint8_t>(r);
                p[3] = static_cast<std::uint8_t>(a);
            }
        }
    }
}

#else

void HardPenShape::BlendRows(std::uint8_t* pixels, int width, int height, int left, int top) const {
    BlendRowsScalar(pixels, width, height, left, top);
}

#endif

}  // namespace kelm
