// The dab's blend loop: only the columns of each row that the ellipse can
// reach, four (SSE2) or eight (AVX2) pixels at a time, with the scalar loop's
// float operations in the same order so that the bytes are the same.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "brush/HardPenShape.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#define KELM_BLEND_SSE2 1
#endif

namespace kelm {

namespace {

struct BlendConstants {
    float offsetX;
    float dyCos;
    float dySin;
    float sin;
    float cos;
    float ratio;
    float radiusSquared;
    float hardness;
    float coreSlope;
    float edgeSlope;
    float opacity;
    float eraserAlpha;
    int r8, g8, b8;
};

#if defined(KELM_BLEND_SSE2)

// floor(x / 255) for 16-bit lanes up to 65535.
inline __m128i Div255(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Each 32-bit lane widened to the four 16-bit channels of its pixel: pixels 0
// and 1 in lo, 2 and 3 in hi.
inline void SpreadToChannels(__m128i v, __m128i* lo, __m128i* hi) {
    const __m128i packed = _mm_packs_epi32(v, v);
    const __m128i pairs = _mm_unpacklo_epi16(packed, packed);
    *lo = _mm_unpacklo_epi32(pairs, pairs);
    *hi = _mm_unpackhi_epi32(pairs, pairs);
}

// Columns first to last (exclusive, last - first a multiple of 4) of a row.
// The alpha channel uses the colour formula with 255 as its colour:
// floor((255 e + A inv) / 255) = e + floor(A inv / 255).
void BlendSpanSse2(const BlendConstants& k, std::uint8_t* row, int first, int last) {
    const __m128 vHalf = _mm_set1_ps(0.5f);
    const __m128 vOffsetX = _mm_set1_ps(k.offsetX);
    const __m128 vDyCos = _mm_set1_ps(k.dyCos);
    const __m128 vDySin = _mm_set1_ps(k.dySin);
    const __m128 vSin = _mm_set1_ps(k.sin);
    const __m128 vCos = _mm_set1_ps(k.cos);
    const __m128 vRatio = _mm_set1_ps(k.ratio);
    const __m128 vRadiusSquared = _mm_set1_ps(k.radiusSquared);
    const __m128 vOne = _mm_set1_ps(1.0f);
    const __m128 vHardness = _mm_set1_ps(k.hardness);
    const __m128 vCoreSlope = _mm_set1_ps(k.coreSlope);
    const __m128 vEdgeSlope = _mm_set1_ps(k.edgeSlope);
    const __m128 v255 = _mm_set1_ps(255.0f);
    const __m128 vZero = _mm_setzero_ps();
    const __m128 vOpacity = _mm_set1_ps(k.opacity);
    const __m128 vEraserAlpha = _mm_set1_ps(k.eraserAlpha);
    const __m128i v255i = _mm_set1_epi32(255);
    const __m128i zero = _mm_setzero_si128();
    const __m128i color = _mm_setr_epi16(static_cast<short>(k.b8), static_cast<short>(k.g8), static_cast<short>(k.r8),
                                         255, static_cast<short>(k.b8), static_cast<short>(k.g8),
                                         static_cast<short>(k.r8), 255);
    __m128i column = _mm_setr_epi32(first, first + 1, first + 2, first + 3);
    for (int j = first; j < last; j += 4, column = _mm_add_epi32(column, _mm_set1_epi32(4))) {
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
        // Outside pixels get a = 0, which blends them back to themselves exactly.
        const __m128i a = _mm_and_si128(_mm_cvttps_epi32(aFloat), _mm_castps_si128(inside));
        const __m128i inv = _mm_sub_epi32(v255i, a);
        const __m128i e = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(a), vEraserAlpha));

        __m128i invLo, invHi, eLo, eHi;
        SpreadToChannels(inv, &invLo, &invHi);
        SpreadToChannels(e, &eLo, &eHi);

        std::uint8_t* p = row + static_cast<std::size_t>(j) * 4;
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i pxLo = _mm_unpacklo_epi8(px, zero);
        const __m128i pxHi = _mm_unpackhi_epi8(px, zero);
        const __m128i outLo = Div255(_mm_add_epi16(_mm_mullo_epi16(color, eLo), _mm_mullo_epi16(pxLo, invLo)));
        const __m128i outHi = Div255(_mm_add_epi16(_mm_mullo_epi16(color, eHi), _mm_mullo_epi16(pxHi, invHi)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(outLo, outHi));
    }
}

// The same eight pixels at a time. 256-bit unpacks and packs work within
// 128-bit halves, so pixels 0, 1, 4, 5 go to lo and 2, 3, 6, 7 to hi, and the
// per-pixel factors are spread the same way.
__attribute__((target("avx2"))) inline __m256i Div255Avx2(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

__attribute__((target("avx2"))) inline void SpreadToChannelsAvx2(__m256i v, __m256i* lo, __m256i* hi) {
    const __m256i packed = _mm256_packs_epi32(v, v);
    const __m256i pairs = _mm256_unpacklo_epi16(packed, packed);
    *lo = _mm256_unpacklo_epi32(pairs, pairs);
    *hi = _mm256_unpackhi_epi32(pairs, pairs);
}

__attribute__((target("avx2"))) void BlendSpanAvx2(const BlendConstants& k, std::uint8_t* row, int first, int last) {
    const __m256 vHalf = _mm256_set1_ps(0.5f);
    const __m256 vOffsetX = _mm256_set1_ps(k.offsetX);
    const __m256 vDyCos = _mm256_set1_ps(k.dyCos);
    const __m256 vDySin = _mm256_set1_ps(k.dySin);
    const __m256 vSin = _mm256_set1_ps(k.sin);
    const __m256 vCos = _mm256_set1_ps(k.cos);
    const __m256 vRatio = _mm256_set1_ps(k.ratio);
    const __m256 vRadiusSquared = _mm256_set1_ps(k.radiusSquared);
    const __m256 vOne = _mm256_set1_ps(1.0f);
    const __m256 vHardness = _mm256_set1_ps(k.hardness);
    const __m256 vCoreSlope = _mm256_set1_ps(k.coreSlope);
    const __m256 vEdgeSlope = _mm256_set1_ps(k.edgeSlope);
    const __m256 v255 = _mm256_set1_ps(255.0f);
    const __m256 vZero = _mm256_setzero_ps();
    const __m256 vOpacity = _mm256_set1_ps(k.opacity);
    const __m256 vEraserAlpha = _mm256_set1_ps(k.eraserAlpha);
    const __m256i v255i = _mm256_set1_epi32(255);
    const __m256i zero = _mm256_setzero_si256();
    const short b8 = static_cast<short>(k.b8), g8 = static_cast<short>(k.g8), r8 = static_cast<short>(k.r8);
    const __m256i color = _mm256_setr_epi16(b8, g8, r8, 255, b8, g8, r8, 255, b8, g8, r8, 255, b8, g8, r8, 255);
    __m256i column = _mm256_setr_epi32(first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6,
                                       first + 7);
    for (int j = first; j < last; j += 8, column = _mm256_add_epi32(column, _mm256_set1_epi32(8))) {
        const __m256 dx = _mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(column), vHalf), vOffsetX);
        const __m256 yr = _mm256_mul_ps(_mm256_sub_ps(vDyCos, _mm256_mul_ps(dx, vSin)), vRatio);
        const __m256 xr = _mm256_add_ps(vDySin, _mm256_mul_ps(dx, vCos));
        const __m256 q =
            _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(yr, yr), _mm256_mul_ps(xr, xr)), vRadiusSquared);
        const __m256 inside = _mm256_cmp_ps(q, vOne, _CMP_LE_OQ);
        if (_mm256_movemask_ps(inside) == 0) continue;

        const __m256 core = _mm256_cmp_ps(q, vHardness, _CMP_LE_OQ);
        const __m256 mCore = _mm256_sub_ps(vOne, _mm256_mul_ps(q, vCoreSlope));
        const __m256 mEdge = _mm256_mul_ps(vEdgeSlope, _mm256_sub_ps(vOne, q));
        const __m256 m = _mm256_blendv_ps(mEdge, mCore, core);
        const __m256 aFloat =
            _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_mul_ps(m, v255), vOpacity), vZero), v255);
        const __m256i a = _mm256_and_si256(_mm256_cvttps_epi32(aFloat), _mm256_castps_si256(inside));
        const __m256i inv = _mm256_sub_epi32(v255i, a);
        const __m256i e = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(a), vEraserAlpha));

        __m256i invLo, invHi, eLo, eHi;
        SpreadToChannelsAvx2(inv, &invLo, &invHi);
        SpreadToChannelsAvx2(e, &eLo, &eHi);

        std::uint8_t* p = row + static_cast<std::size_t>(j) * 4;
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i pxLo = _mm256_unpacklo_epi8(px, zero);
        const __m256i pxHi = _mm256_unpackhi_epi8(px, zero);
        const __m256i outLo =
            Div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(color, eLo), _mm256_mullo_epi16(pxLo, invLo)));
        const __m256i outHi =
            Div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(color, eHi), _mm256_mullo_epi16(pxHi, invHi)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_packus_epi16(outLo, outHi));
    }
}

std::atomic<bool> g_allowAvx2{true};

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has && g_allowAvx2.load(std::memory_order_relaxed);
}

#endif

}  // namespace

void HardPenShape::AllowAvx2(bool allow) {
#if defined(KELM_BLEND_SSE2)
    g_allowAvx2.store(allow, std::memory_order_relaxed);
#else
    (void)allow;
#endif
}

void HardPenShape::BlendRows(std::uint8_t* pixels, int width, int height, int left, int top) const {
    BlendConstants k{};
    k.offsetX = m_x - static_cast<float>(left);
    k.sin = m_sin;
    k.cos = m_cos;
    k.ratio = m_ratio;
    k.radiusSquared = m_radiusSquared;
    k.hardness = m_hardness;
    k.coreSlope = m_coreSlope;
    k.edgeSlope = m_edgeSlope;
    k.opacity = m_opacity;
    k.eraserAlpha = m_eraserAlpha;
    k.r8 = m_r8;
    k.g8 = m_g8;
    k.b8 = m_b8;
    const float offsetY = m_y - static_cast<float>(top);

    // Row spans come from the ellipse grown by at least 2.5 % (q >= 1.05 at
    // its edge), so float rounding can never put a skipped pixel inside.
    const double grown = static_cast<double>(m_radius) * 1.025 + 2.0;
    const double s = m_sin, c = m_cos, ratio2 = static_cast<double>(m_ratio) * m_ratio;
    const double qa = ratio2 * s * s + c * c;
    const double qbPerDy = 2.0 * s * c * (1.0 - ratio2);
    const double qcPerDy2 = ratio2 * c * c + s * s;

#if defined(KELM_BLEND_SSE2)
    const bool avx2 = HasAvx2();
    const int lanes = avx2 ? 8 : 4;
#else
    const int lanes = 1;
#endif

    for (int i = 0; i < height; ++i) {
        std::uint8_t* row = pixels + static_cast<std::size_t>(i) * static_cast<std::size_t>(width) * 4;
        const float dy = static_cast<float>(i) + 0.5f - offsetY;
        int first = 0;
        int last = width;
        const double b = qbPerDy * dy;
        const double cc = qcPerDy2 * dy * dy - grown * grown;
        const double disc = b * b - 4.0 * qa * cc;
        if (std::isfinite(disc) && std::isfinite(qa) && qa > 0.0) {
            if (disc < 0.0) continue;
            const double root = std::sqrt(disc);
            const double u0 = (-b - root) / (2.0 * qa) + k.offsetX - 0.5;
            const double u1 = (-b + root) / (2.0 * qa) + k.offsetX - 0.5;
            first = static_cast<int>(std::clamp(std::floor(u0) - 1.0, 0.0, static_cast<double>(width)));
            last = static_cast<int>(std::clamp(std::ceil(u1) + 2.0, 0.0, static_cast<double>(width)));
        }
        int j = first;
#if defined(KELM_BLEND_SSE2)
        // Whole vectors may run past the span (the pixels there lie outside
        // the ellipse and stay as they are) but never past the row.
        const int vectorEnd =
            std::min(first + (last - first + lanes - 1) / lanes * lanes, first + (width - first) / lanes * lanes);
        if (vectorEnd > first) {
            k.dyCos = dy * m_cos;
            k.dySin = dy * m_sin;
            if (avx2) {
                BlendSpanAvx2(k, row, first, vectorEnd);
            } else {
                BlendSpanSse2(k, row, first, vectorEnd);
            }
            j = vectorEnd;
        }
#endif
        (void)lanes;
        for (; j < last; ++j) {
            std::uint8_t* p = row + static_cast<std::size_t>(j) * 4;
            int bl = p[0], g = p[1], r = p[2], a = p[3];
            if (BlendPixel(static_cast<float>(j) + 0.5f - k.offsetX, dy, &r, &g, &bl, &a)) {
                p[0] = static_cast<std::uint8_t>(bl);
                p[1] = static_cast<std::uint8_t>(g);
                p[2] = static_cast<std::uint8_t>(r);
                p[3] = static_cast<std::uint8_t>(a);
            }
        }
    }
}

}  // namespace kelm
