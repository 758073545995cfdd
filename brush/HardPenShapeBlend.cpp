// The dab's blend loop: only the columns of each row that the ellipse can
// reach, four (SSE2) or eight (AVX2) pixels at a time. The mask repeats the
// scalar loop's float operations in the same order, and each integer division
// of the blend is done in a form that truncates exactly as the integer one
// does, so the bytes are the same as the scalar loop's.
//
// Each vector of pixels takes the cheapest form that is exact for it: an
// erasing dab only scales alpha; a painting dab over opaque pixels divides by
// 255 only; over fully transparent pixels it writes its colour; anything else
// takes the general weighted average, with one division per pixel.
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

// Eraser alpha 1 paints, 0 erases, anything between mixes both.
enum class BlendMode { kPaint, kErase, kMixed };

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
    BlendMode mode;
};

#if defined(KELM_BLEND_SSE2)

// Exactness of the float forms of the divisions below: every operand is an
// integer below 2^17 (exact in a float), and each quotient is taken of
// (n + 0.5) / d, whose distance to the next integer (at least 0.5 / 255) is far
// above the relative error of a float product with a rounded reciprocal.
constexpr float kOneOver255 = 1.0f / 255.0f;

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

inline __m128i Select(__m128i mask, __m128i ifTrue, __m128i ifFalse) {
    return _mm_or_si128(_mm_and_si128(mask, ifTrue), _mm_andnot_si128(mask, ifFalse));
}

inline __m128 ChannelAsFloat(__m128i px, int shift) {
    return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, shift), _mm_set1_epi32(0xFF)));
}

// Columns first to last (exclusive, last - first a multiple of 4) of a row.
void BlendSpanSse2(const BlendConstants& k, std::uint8_t* row, int first, int last) {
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
    const __m128 vHalf = _mm_set1_ps(0.5f);
    const __m128 vOpacity = _mm_set1_ps(k.opacity);
    const __m128 vEraserAlpha = _mm_set1_ps(k.eraserAlpha);
    const __m128 vOneOver255 = _mm_set1_ps(kOneOver255);
    const __m128 vR8 = _mm_set1_ps(static_cast<float>(k.r8));
    const __m128 vG8 = _mm_set1_ps(static_cast<float>(k.g8));
    const __m128 vB8 = _mm_set1_ps(static_cast<float>(k.b8));
    const __m128i v255i = _mm_set1_epi32(255);
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i colour = _mm_set1_epi32((k.r8 << 16) | (k.g8 << 8) | k.b8);
    const __m128i colour16 = _mm_setr_epi16(static_cast<short>(k.b8), static_cast<short>(k.g8),
                                            static_cast<short>(k.r8), 255, static_cast<short>(k.b8),
                                            static_cast<short>(k.g8), static_cast<short>(k.r8), 255);
    // Pixel centres, exact in floats: j + 0.5 for j below 2^22.
    __m128 centre = _mm_add_ps(_mm_cvtepi32_ps(_mm_setr_epi32(first, first + 1, first + 2, first + 3)), vHalf);
    const __m128 vStep = _mm_set1_ps(4.0f);
    for (int j = first; j < last; j += 4, centre = _mm_add_ps(centre, vStep)) {
        const __m128 dx = _mm_sub_ps(centre, vOffsetX);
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
        // Outside pixels get a = 0, which leaves them exactly as they are.
        const __m128i a = _mm_and_si128(_mm_cvttps_epi32(aFloat), _mm_castps_si128(inside));
        const __m128i inv = _mm_sub_epi32(v255i, a);

        std::uint8_t* p = row + static_cast<std::size_t>(j) * 4;
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i alpha = _mm_srli_epi32(px, 24);
        __m128i out;
        if (k.mode == BlendMode::kErase) {
            // Only the alpha falls; 16-bit products fit since alpha * inv <= 65025.
            const __m128i kept = Div255(_mm_mullo_epi16(alpha, inv));
            out = _mm_or_si128(_mm_and_si128(px, colourMask), _mm_slli_epi32(kept, 24));
        } else {
            const __m128i e = k.mode == BlendMode::kPaint
                                  ? a
                                  : _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(a), vEraserAlpha));
            if (k.mode == BlendMode::kPaint && _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(alpha, v255i))) == 0xF) {
                // Opaque pixels: kept = inv and the weights add up to 255.
                __m128i invLo, invHi, eLo, eHi;
                SpreadToChannels(inv, &invLo, &invHi);
                SpreadToChannels(e, &eLo, &eHi);
                const __m128i pxLo = _mm_unpacklo_epi8(px, zero);
                const __m128i pxHi = _mm_unpackhi_epi8(px, zero);
                const __m128i outLo =
                    Div255(_mm_add_epi16(_mm_mullo_epi16(colour16, eLo), _mm_mullo_epi16(pxLo, invLo)));
                const __m128i outHi =
                    Div255(_mm_add_epi16(_mm_mullo_epi16(colour16, eHi), _mm_mullo_epi16(pxHi, invHi)));
                out = _mm_packus_epi16(outLo, outHi);
            } else if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(alpha, zero))) == 0xF) {
                // Transparent pixels: the dab's colour wherever it adds alpha.
                out = Select(_mm_cmpgt_epi32(e, zero), _mm_or_si128(colour, _mm_slli_epi32(e, 24)), px);
            } else {
                const __m128 eF = _mm_cvtepi32_ps(e);
                const __m128 keptF = _mm_cvtepi32_ps(_mm_cvttps_epi32(
                    _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(alpha), _mm_cvtepi32_ps(inv)), vHalf),
                               vOneOver255)));
                const __m128 total = _mm_add_ps(keptF, eF);
                // A pixel without any weight keeps its colour: weigh it by 1.
                const __m128 none = _mm_and_ps(_mm_cmpeq_ps(total, vZero), vOne);
                const __m128 weight = _mm_add_ps(keptF, none);
                const __m128 reciprocal = _mm_div_ps(vOne, _mm_add_ps(total, none));
                auto mix = [&](__m128 dab, int shift) {
                    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(eF, dab), vHalf),
                                                  _mm_mul_ps(ChannelAsFloat(px, shift), weight));
                    return _mm_slli_epi32(_mm_cvttps_epi32(_mm_mul_ps(sum, reciprocal)), shift);
                };
                out = _mm_or_si128(_mm_or_si128(mix(vB8, 0), mix(vG8, 8)),
                                   _mm_or_si128(mix(vR8, 16), _mm_slli_epi32(_mm_cvttps_epi32(total), 24)));
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
    }
}

// The same eight pixels at a time. 256-bit unpacks and packs work within
// 128-bit halves, so in the opaque form pixels 0, 1, 4, 5 go to lo and 2, 3,
// 6, 7 to hi, and the per-pixel factors are spread the same way.
__attribute__((target("avx2"))) inline __m256i Div255Avx2(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

__attribute__((target("avx2"))) inline void SpreadToChannelsAvx2(__m256i v, __m256i* lo, __m256i* hi) {
    const __m256i packed = _mm256_packs_epi32(v, v);
    const __m256i pairs = _mm256_unpacklo_epi16(packed, packed);
    *lo = _mm256_unpacklo_epi32(pairs, pairs);
    *hi = _mm256_unpackhi_epi32(pairs, pairs);
}

__attribute__((target("avx2"))) inline __m256 ChannelAsFloatAvx2(__m256i px, int shift) {
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, shift), _mm256_set1_epi32(0xFF)));
}

__attribute__((target("avx2"))) void BlendSpanAvx2(const BlendConstants& k, std::uint8_t* row, int first, int last) {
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
    const __m256 vHalf = _mm256_set1_ps(0.5f);
    const __m256 vOpacity = _mm256_set1_ps(k.opacity);
    const __m256 vEraserAlpha = _mm256_set1_ps(k.eraserAlpha);
    const __m256 vOneOver255 = _mm256_set1_ps(kOneOver255);
    const __m256 vR8 = _mm256_set1_ps(static_cast<float>(k.r8));
    const __m256 vG8 = _mm256_set1_ps(static_cast<float>(k.g8));
    const __m256 vB8 = _mm256_set1_ps(static_cast<float>(k.b8));
    const __m256i v255i = _mm256_set1_epi32(255);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colourMask = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i colour = _mm256_set1_epi32((k.r8 << 16) | (k.g8 << 8) | k.b8);
    const short b8 = static_cast<short>(k.b8), g8 = static_cast<short>(k.g8), r8 = static_cast<short>(k.r8);
    const __m256i colour16 = _mm256_setr_epi16(b8, g8, r8, 255, b8, g8, r8, 255, b8, g8, r8, 255, b8, g8, r8, 255);
    __m256 centre = _mm256_add_ps(
        _mm256_cvtepi32_ps(_mm256_setr_epi32(first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6,
                                             first + 7)),
        vHalf);
    const __m256 vStep = _mm256_set1_ps(8.0f);
    for (int j = first; j < last; j += 8, centre = _mm256_add_ps(centre, vStep)) {
        const __m256 dx = _mm256_sub_ps(centre, vOffsetX);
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

        std::uint8_t* p = row + static_cast<std::size_t>(j) * 4;
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i alpha = _mm256_srli_epi32(px, 24);
        __m256i out;
        if (k.mode == BlendMode::kErase) {
            const __m256i kept = Div255Avx2(_mm256_mullo_epi16(alpha, inv));
            out = _mm256_or_si256(_mm256_and_si256(px, colourMask), _mm256_slli_epi32(kept, 24));
        } else {
            const __m256i e = k.mode == BlendMode::kPaint
                                  ? a
                                  : _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(a), vEraserAlpha));
            if (k.mode == BlendMode::kPaint &&
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(alpha, v255i))) == 0xFF) {
                __m256i invLo, invHi, eLo, eHi;
                SpreadToChannelsAvx2(inv, &invLo, &invHi);
                SpreadToChannelsAvx2(e, &eLo, &eHi);
                const __m256i pxLo = _mm256_unpacklo_epi8(px, zero);
                const __m256i pxHi = _mm256_unpackhi_epi8(px, zero);
                const __m256i outLo = Div255Avx2(
                    _mm256_add_epi16(_mm256_mullo_epi16(colour16, eLo), _mm256_mullo_epi16(pxLo, invLo)));
                const __m256i outHi = Div255Avx2(
                    _mm256_add_epi16(_mm256_mullo_epi16(colour16, eHi), _mm256_mullo_epi16(pxHi, invHi)));
                out = _mm256_packus_epi16(outLo, outHi);
            } else if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(alpha, zero))) == 0xFF) {
                out = _mm256_blendv_epi8(px, _mm256_or_si256(colour, _mm256_slli_epi32(e, 24)),
                                         _mm256_cmpgt_epi32(e, zero));
            } else {
                const __m256 eF = _mm256_cvtepi32_ps(e);
                const __m256 keptF = _mm256_round_ps(
                    _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(alpha), _mm256_cvtepi32_ps(inv)),
                                                vHalf),
                                  vOneOver255),
                    _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
                const __m256 total = _mm256_add_ps(keptF, eF);
                const __m256 none = _mm256_and_ps(_mm256_cmp_ps(total, vZero, _CMP_EQ_OQ), vOne);
                const __m256 weight = _mm256_add_ps(keptF, none);
                const __m256 reciprocal = _mm256_div_ps(vOne, _mm256_add_ps(total, none));
                auto mix = [&](__m256 dab, int shift) __attribute__((target("avx2"))) {
                    const __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(eF, dab), vHalf),
                                                     _mm256_mul_ps(ChannelAsFloatAvx2(px, shift), weight));
                    return _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(sum, reciprocal)), shift);
                };
                out = _mm256_or_si256(
                    _mm256_or_si256(mix(vB8, 0), mix(vG8, 8)),
                    _mm256_or_si256(mix(vR8, 16), _mm256_slli_epi32(_mm256_cvttps_epi32(total), 24)));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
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
    BlendRows(pixels, width, height, static_cast<std::size_t>(width) * 4, left, top);
}

void HardPenShape::BlendRows(std::uint8_t* pixels, int width, int height, std::size_t strideBytes, int left,
                             int top) const {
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
    k.mode = m_eraserAlpha == 1.0f ? BlendMode::kPaint
             : m_eraserAlpha == 0.0f ? BlendMode::kErase
                                     : BlendMode::kMixed;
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
        std::uint8_t* row = pixels + static_cast<std::size_t>(i) * strideBytes;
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
