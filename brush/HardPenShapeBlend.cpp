// The dab's blend loop: only the columns of each row that the ellipse can
// reach, four (SSE2), eight (AVX2) or sixteen (AVX-512) pixels at a time. The mask repeats the
// scalar loop's float operations in the same order, and each integer division
// of the blend is done in a form that truncates exactly as the integer one
// does, so the bytes are the same as the scalar loop's.
//
// Each vector of pixels takes the cheapest form that is exact for it: an
// erasing dab only scales alpha; over pixels that are transparent or hold the
// dab's own colour (the dabs before it in the stroke) the weighted average is
// the dab's colour, so only the alpha is computed; a painting dab over opaque
// pixels divides by 255 only; anything else takes the general weighted
// average, through a refined reciprocal estimate. The vector forms with fused
// multiply-adds take the mask's quotient through the dab's inverse squared
// radius, corrected to the quotient a division gives.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "brush/HardPenShape.h"

#if defined(__x86_64__) || defined(__SSE2__)
// GCC 12 warns inside its own AVX-512 header (the "undefined" vectors it
// passes as unused merge sources), a false positive fixed in GCC 13.
#if defined(__clang__)
#include <immintrin.h>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
#define KELM_BLEND_SSE2 1
#endif

namespace kelm {

namespace {

// Eraser alpha 1 paints, 0 erases, anything between mixes both.
enum class BlendMode { kPaint, kErase, kMixed };

struct BlendConstants {
    float offsetX;
    float sin;
    float cos;
    float ratio;
    float radiusSquared;
    // 1 / radiusSquared rounded to nearest, and whether the quotient may be
    // taken through it (see CorrectedQuotient).
    float inverseRadiusSquared;
    bool quotientByInverse;
    float hardness;
    float coreSlope;
    float edgeSlope;
    float opacity;
    float eraserAlpha;
    int r8, g8, b8;
    BlendMode mode;
};

// The columns of each row that the ellipse can reach, from the ellipse grown
// by far more than float rounding can move the mask's q (a few parts in 10^7
// times the ratio, from the cancellation in yr) and a pixel more on either
// side, so that rounding can never put a skipped pixel inside. Rows beyond
// the grown ellipse's height are not visited at all.
class RowSpans {
public:
    RowSpans(float radius, float sin, float cos, float ratio, float offsetX, float offsetY, int width, int height)
        : m_width(width), m_firstRow(0), m_endRow(height) {
        // The grown ellipse in pixel offsets (u, dy) from the centre:
        // qa u^2 + qb dy u + qc dy^2 <= grown^2. Row dy spans the columns
        // centred on -qb / (2 qa) dy, sqrt(grown^2 / qa - k / (4 qa^2) dy^2) to
        // either side, where k = 4 qa qc - qb^2 = 4 ratio^2 > 0.
        const double grown =
            static_cast<double>(radius) * (1.0 + 1e-4 + 1e-5 * std::fabs(static_cast<double>(ratio))) + 0.01;
        const double s = sin, c = cos, ratio2 = static_cast<double>(ratio) * ratio;
        const double qa = ratio2 * s * s + c * c;
        const double qb = 2.0 * s * c * (1.0 - ratio2);
        const double qc = ratio2 * c * c + s * s;
        const double k = 4.0 * qa * qc - qb * qb;
        m_shiftPerDy = -qb / (2.0 * qa);
        m_widthAtCentre2 = grown * grown / qa;
        m_narrowingPerDy2 = k / (4.0 * qa * qa);
        m_centreColumn = static_cast<double>(offsetX) - 0.5;
        m_bounded = qa > 0.0 && k > 0.0 && std::isfinite(m_shiftPerDy) && std::isfinite(m_widthAtCentre2) &&
                    std::isfinite(m_narrowingPerDy2) && std::isfinite(m_centreColumn) && std::isfinite(offsetY);
        if (m_bounded) {
            const double reach = std::sqrt(m_widthAtCentre2 / m_narrowingPerDy2);
            const double centreRow = static_cast<double>(offsetY) - 0.5;
            m_firstRow = static_cast<int>(std::clamp(std::floor(centreRow - reach) - 1.0, 0.0, double(height)));
            m_endRow = static_cast<int>(std::clamp(std::ceil(centreRow + reach) + 2.0, 0.0, double(height)));
        }
    }

    int FirstRow() const { return m_firstRow; }
    int EndRow() const { return m_endRow; }

    // Columns [*first, *last) of the row at vertical offset dy; false when none.
    bool Span(float dy, int* first, int* last) const {
        if (!m_bounded) {
            *first = 0;
            *last = m_width;
            return m_width > 0;
        }
        const double d = dy;
        const double half2 = m_widthAtCentre2 - m_narrowingPerDy2 * d * d;
        if (!(half2 >= 0.0)) return false;
        const double half = std::sqrt(half2);
        const double centre = m_shiftPerDy * d + m_centreColumn;
        *first = static_cast<int>(std::clamp(std::floor(centre - half) - 1.0, 0.0, static_cast<double>(m_width)));
        *last = static_cast<int>(std::clamp(std::ceil(centre + half) + 2.0, 0.0, static_cast<double>(m_width)));
        return *last > *first;
    }

    bool Bounded() const { return m_bounded; }
    int Width() const { return m_width; }
    double ShiftPerDy() const { return m_shiftPerDy; }
    double WidthAtCentre2() const { return m_widthAtCentre2; }
    double NarrowingPerDy2() const { return m_narrowingPerDy2; }
    double CentreColumn() const { return m_centreColumn; }

private:
    int m_width;
    int m_firstRow;
    int m_endRow;
    bool m_bounded = false;
    double m_shiftPerDy = 0.0;
    double m_widthAtCentre2 = 0.0;
    double m_narrowingPerDy2 = 0.0;
    double m_centreColumn = 0.0;
};

// The pixels of a row left after the whole vectors, one at a time.
void BlendTail(const HardPenShape& shape, std::uint8_t* row, int first, int last, float offsetX, float dy) {
    for (int j = first; j < last; ++j) {
        std::uint8_t* p = row + static_cast<std::size_t>(j) * 4;
        int b = p[0], g = p[1], r = p[2], a = p[3];
        if (shape.BlendPixel(static_cast<float>(j) + 0.5f - offsetX, dy, &r, &g, &b, &a)) {
            p[0] = static_cast<std::uint8_t>(b);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(r);
            p[3] = static_cast<std::uint8_t>(a);
        }
    }
}

#if defined(KELM_BLEND_SSE2)

// Whole vectors of the given lane count from the span's first column: they
// may run past the span (the pixels there lie outside the ellipse and stay as
// they are) but never past the row.
int VectorEnd(int first, int last, int width, int lanes) {
    return std::min(first + (last - first + lanes - 1) / lanes * lanes, first + (width - first) / lanes * lanes);
}

// Exactness of the float forms of the divisions below: every operand is an
// integer below 2^17 (exact in a float), and each quotient is taken of
// (n + 0.5) / d with d at most 255, whose distance to the next integer (at
// least 0.5 / 255) is far above the error of a product with a reciprocal
// that is good to a few parts in 10^7 (an estimate refined by one Newton
// step: its error squared plus a few roundings).
inline __m128 Reciprocal(__m128 d) {
    const __m128 r = _mm_rcp_ps(d);
    return _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(d, r)));
}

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

// Every row of the box, four pixels at a time.
void BlendBoxSse2(const HardPenShape& shape, const BlendConstants& k, const RowSpans& spans, std::uint8_t* pixels,
                  int width, std::size_t strideBytes, float offsetY) {
    const __m128 vOffsetX = _mm_set1_ps(k.offsetX);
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
    const __m128 vR8 = _mm_set1_ps(static_cast<float>(k.r8));
    const __m128 vG8 = _mm_set1_ps(static_cast<float>(k.g8));
    const __m128 vB8 = _mm_set1_ps(static_cast<float>(k.b8));
    const __m128i v255i = _mm_set1_epi32(255);
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i colour = _mm_set1_epi32((k.r8 << 16) | (k.g8 << 8) | k.b8);
    const __m128i colour16 =
        _mm_setr_epi16(static_cast<short>(k.b8), static_cast<short>(k.g8), static_cast<short>(k.r8), 255,
                       static_cast<short>(k.b8), static_cast<short>(k.g8), static_cast<short>(k.r8), 255);
    const __m128 vStep = _mm_set1_ps(4.0f);
    for (int i = spans.FirstRow(); i < spans.EndRow(); ++i) {
        const float dy = static_cast<float>(i) + 0.5f - offsetY;
        int first = 0, last = 0;
        if (!spans.Span(dy, &first, &last)) continue;
        std::uint8_t* row = pixels + static_cast<std::size_t>(i) * strideBytes;
        const int end = VectorEnd(first, last, width, 4);
        const __m128 vDyCos = _mm_set1_ps(dy * k.cos);
        const __m128 vDySin = _mm_set1_ps(dy * k.sin);
        // Pixel centres, exact in floats: j + 0.5 for j below 2^22.
        __m128 centre = _mm_add_ps(_mm_cvtepi32_ps(_mm_setr_epi32(first, first + 1, first + 2, first + 3)), vHalf);
        for (int j = first; j < end; j += 4, centre = _mm_add_ps(centre, vStep)) {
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
            // Inside the ellipse 0 <= m <= 1, so a needs no clamp; outside pixels
            // (also NaN and huge values) get a = 0, which leaves them as they are.
            const __m128i a =
                _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(_mm_mul_ps(m, v255), vOpacity)), _mm_castps_si128(inside));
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
                const __m128i e =
                    k.mode == BlendMode::kPaint ? a : _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(a), vEraserAlpha));
                const __m128i rgb = _mm_and_si128(px, colourMask);
                const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
                if (_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_cmpeq_epi32(rgb, colour), clear))) == 0xF) {
                    // Own colour or transparent: (c e + c kept) / total = c, and
                    // a transparent pixel that gains no alpha keeps its bytes.
                    const __m128i total = _mm_add_epi32(Div255(_mm_mullo_epi16(alpha, inv)), e);
                    const __m128i keep = _mm_and_si128(clear, _mm_cmpeq_epi32(e, zero));
                    out = _mm_or_si128(Select(keep, rgb, colour), _mm_slli_epi32(total, 24));
                } else if (k.mode == BlendMode::kPaint &&
                           _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(alpha, v255i))) == 0xF) {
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
                } else {
                    const __m128 eF = _mm_cvtepi32_ps(e);
                    const __m128 keptF = _mm_cvtepi32_ps(Div255(_mm_mullo_epi16(alpha, inv)));
                    const __m128 total = _mm_add_ps(keptF, eF);
                    // A pixel without any weight keeps its colour: weigh it by 1.
                    const __m128 none = _mm_and_ps(_mm_cmpeq_ps(total, vZero), vOne);
                    const __m128 weight = _mm_add_ps(keptF, none);
                    const __m128 reciprocal = Reciprocal(_mm_add_ps(total, none));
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
        BlendTail(shape, row, std::max(first, end), last, k.offsetX, dy);
    }
}

#define KELM_AVX2 __attribute__((target("avx2,fma")))

// Rows whose spans are worked out together ahead of blending them.
constexpr int kRowBatch = 64;

// The spans of rows [from, from + count), count at most kRowBatch, four rows
// at a time through the same double operations as RowSpans::Span; a row
// without columns gets an empty span. The AVX-512 form uses it too: eight
// rows at a time were no faster.
KELM_AVX2 void RowSpansAvx2(const RowSpans& spans, int from, int count, float offsetY, int* first, int* last) {
    if (!spans.Bounded()) {
        std::fill_n(first, count, 0);
        std::fill_n(last, count, std::max(spans.Width(), 0));
        return;
    }
    const __m256d vShiftPerDy = _mm256_set1_pd(spans.ShiftPerDy());
    const __m256d vWidthAtCentre2 = _mm256_set1_pd(spans.WidthAtCentre2());
    const __m256d vNarrowingPerDy2 = _mm256_set1_pd(spans.NarrowingPerDy2());
    const __m256d vCentreColumn = _mm256_set1_pd(spans.CentreColumn());
    const __m256d vWidth = _mm256_set1_pd(static_cast<double>(spans.Width()));
    const __m256d vZero = _mm256_setzero_pd();
    const __m256d vOne = _mm256_set1_pd(1.0);
    const __m256d vTwo = _mm256_set1_pd(2.0);
    const __m128 vHalf = _mm_set1_ps(0.5f);
    const __m128 vOffsetY = _mm_set1_ps(offsetY);
    const __m128i vLanes = _mm_setr_epi32(0, 1, 2, 3);
    for (int n = 0; n < count; n += 4) {
        const __m128i rows = _mm_add_epi32(_mm_set1_epi32(from + n), vLanes);
        const __m256d d = _mm256_cvtps_pd(_mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(rows), vHalf), vOffsetY));
        const __m256d half2 = _mm256_sub_pd(vWidthAtCentre2, _mm256_mul_pd(_mm256_mul_pd(vNarrowingPerDy2, d), d));
        const __m256d some = _mm256_cmp_pd(half2, vZero, _CMP_GE_OQ);
        const __m256d half = _mm256_sqrt_pd(half2);
        const __m256d centre = _mm256_add_pd(_mm256_mul_pd(vShiftPerDy, d), vCentreColumn);
        const __m256d low = _mm256_sub_pd(
            _mm256_round_pd(_mm256_sub_pd(centre, half), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), vOne);
        const __m256d high = _mm256_add_pd(
            _mm256_round_pd(_mm256_add_pd(centre, half), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC), vTwo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + n),
                         _mm256_cvttpd_epi32(_mm256_and_pd(_mm256_min_pd(_mm256_max_pd(low, vZero), vWidth), some)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last + n),
                         _mm256_cvttpd_epi32(_mm256_and_pd(_mm256_min_pd(_mm256_max_pd(high, vZero), vWidth), some)));
    }
}

// s / d rounded to nearest as a division rounds it, from y = 1 / d rounded
// to nearest: s y is within an ulp of the quotient, and one correction by the
// exact residual s - d q (a fused multiply-add) rounds it correctly
// (Markstein's theorem), as long as nothing underflows.
KELM_AVX2 inline __m256 CorrectedQuotientAvx2(__m256 s, __m256 d, __m256 y) {
    const __m256 q = _mm256_mul_ps(s, y);
    return _mm256_fmadd_ps(_mm256_fnmadd_ps(d, q, s), y, q);
}

KELM_AVX2 inline __m256 ReciprocalAvx2(__m256 d) {
    const __m256 r = _mm256_rcp_ps(d);
    return _mm256_fmadd_ps(r, _mm256_fnmadd_ps(d, r, _mm256_set1_ps(1.0f)), r);
}

// The same eight pixels at a time. 256-bit unpacks and packs work within
// 128-bit halves, so in the opaque form pixels 0, 1, 4, 5 go to lo and 2, 3,
// 6, 7 to hi, and the per-pixel factors are spread the same way.
KELM_AVX2 inline __m256i Div255Avx2(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

KELM_AVX2 inline void SpreadToChannelsAvx2(__m256i v, __m256i* lo, __m256i* hi) {
    const __m256i packed = _mm256_packs_epi32(v, v);
    const __m256i pairs = _mm256_unpacklo_epi16(packed, packed);
    *lo = _mm256_unpacklo_epi32(pairs, pairs);
    *hi = _mm256_unpackhi_epi32(pairs, pairs);
}

KELM_AVX2 inline __m256 ChannelAsFloatAvx2(__m256i px, int shift) {
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, shift), _mm256_set1_epi32(0xFF)));
}

KELM_AVX2 void BlendBoxAvx2(const BlendConstants& k, const RowSpans& spans,
                                                  std::uint8_t* pixels, int width, std::size_t strideBytes,
                                                  float offsetY) {
    const __m256 vOffsetX = _mm256_set1_ps(k.offsetX);
    const __m256 vSin = _mm256_set1_ps(k.sin);
    const __m256 vCos = _mm256_set1_ps(k.cos);
    const __m256 vRatio = _mm256_set1_ps(k.ratio);
    const __m256 vRadiusSquared = _mm256_set1_ps(k.radiusSquared);
    const __m256 vInverseRadiusSquared = _mm256_set1_ps(k.inverseRadiusSquared);
    const __m256 vOne = _mm256_set1_ps(1.0f);
    const __m256 vHardness = _mm256_set1_ps(k.hardness);
    const __m256 vCoreSlope = _mm256_set1_ps(k.coreSlope);
    const __m256 vEdgeSlope = _mm256_set1_ps(k.edgeSlope);
    const __m256 v255 = _mm256_set1_ps(255.0f);
    const __m256 vZero = _mm256_setzero_ps();
    const __m256 vHalf = _mm256_set1_ps(0.5f);
    const __m256 vOpacity = _mm256_set1_ps(k.opacity);
    const __m256 vEraserAlpha = _mm256_set1_ps(k.eraserAlpha);
    const __m256 vR8 = _mm256_set1_ps(static_cast<float>(k.r8));
    const __m256 vG8 = _mm256_set1_ps(static_cast<float>(k.g8));
    const __m256 vB8 = _mm256_set1_ps(static_cast<float>(k.b8));
    const __m256i v255i = _mm256_set1_epi32(255);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colourMask = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i colour = _mm256_set1_epi32((k.r8 << 16) | (k.g8 << 8) | k.b8);
    const short b8 = static_cast<short>(k.b8), g8 = static_cast<short>(k.g8), r8 = static_cast<short>(k.r8);
    const __m256i colour16 = _mm256_setr_epi16(b8, g8, r8, 255, b8, g8, r8, 255, b8, g8, r8, 255, b8, g8, r8, 255);
    const __m256 vStep = _mm256_set1_ps(8.0f);
    const __m256 vLaneOffsets = _mm256_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f);
    const __m256i vLaneIndexes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int firsts[kRowBatch], lasts[kRowBatch];
    for (int from = spans.FirstRow(); from < spans.EndRow(); from += kRowBatch) {
        const int count = std::min(kRowBatch, spans.EndRow() - from);
        RowSpansAvx2(spans, from, count, offsetY, firsts, lasts);
        for (int n = 0; n < count; ++n) {
            const int first = firsts[n], last = lasts[n];
            if (last <= first) continue;
            const int i = from + n;
            const float dy = static_cast<float>(i) + 0.5f - offsetY;
            std::uint8_t* row = pixels + static_cast<std::size_t>(i) * strideBytes;
            // Whole vectors cover the span; the last one reads and writes only the
            // columns of the row.
            const int end = first + (last - first + 7) / 8 * 8;
            const __m256 vDyCos = _mm256_set1_ps(dy * k.cos);
            const __m256 vDySin = _mm256_set1_ps(dy * k.sin);
            // Pixel centres, exact in floats: j + 0.5 for j below 2^22.
            __m256 centre = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(first)), vLaneOffsets);
            for (int j = first; j < end; j += 8, centre = _mm256_add_ps(centre, vStep)) {
                const __m256 dx = _mm256_sub_ps(centre, vOffsetX);
                const __m256 yr = _mm256_mul_ps(_mm256_sub_ps(vDyCos, _mm256_mul_ps(dx, vSin)), vRatio);
                const __m256 xr = _mm256_add_ps(vDySin, _mm256_mul_ps(dx, vCos));
                const __m256 distance2 = _mm256_add_ps(_mm256_mul_ps(yr, yr), _mm256_mul_ps(xr, xr));
                const __m256 q = k.quotientByInverse
                                     ? CorrectedQuotientAvx2(distance2, vRadiusSquared, vInverseRadiusSquared)
                                     : _mm256_div_ps(distance2, vRadiusSquared);
                const __m256 inside = _mm256_cmp_ps(q, vOne, _CMP_LE_OQ);
                if (_mm256_movemask_ps(inside) == 0) continue;

                const __m256 core = _mm256_cmp_ps(q, vHardness, _CMP_LE_OQ);
                const __m256 mCore = _mm256_sub_ps(vOne, _mm256_mul_ps(q, vCoreSlope));
                const __m256 mEdge = _mm256_mul_ps(vEdgeSlope, _mm256_sub_ps(vOne, q));
                const __m256 m = _mm256_blendv_ps(mEdge, mCore, core);
                // Inside the ellipse 0 <= m <= 1, so a needs no clamp; outside lanes
                // (also NaN and huge values) are masked to 0.
                const __m256i a = _mm256_and_si256(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_mul_ps(m, v255), vOpacity)),
                                                   _mm256_castps_si256(inside));
                const __m256i inv = _mm256_sub_epi32(v255i, a);

                std::uint8_t* p = row + static_cast<std::size_t>(j) * 4;
                _mm_prefetch(reinterpret_cast<const char*>(p) + 2 * strideBytes, _MM_HINT_T0);
                const bool partial = j + 8 > width;
                const __m256i inRow = _mm256_cmpgt_epi32(_mm256_set1_epi32(width - j), vLaneIndexes);
                const __m256i px = partial ? _mm256_maskload_epi32(reinterpret_cast<const int*>(p), inRow)
                                           : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
                const __m256i alpha = _mm256_srli_epi32(px, 24);
                __m256i out;
                if (k.mode == BlendMode::kErase) {
                    const __m256i kept = Div255Avx2(_mm256_mullo_epi16(alpha, inv));
                    out = _mm256_or_si256(_mm256_and_si256(px, colourMask), _mm256_slli_epi32(kept, 24));
                } else {
                    const __m256i e = k.mode == BlendMode::kPaint
                                          ? a
                                          : _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(a), vEraserAlpha));
                    const __m256i rgb = _mm256_and_si256(px, colourMask);
                    const __m256i clear = _mm256_cmpeq_epi32(alpha, zero);
                    const __m256i ownOrClear = _mm256_or_si256(_mm256_cmpeq_epi32(rgb, colour), clear);
                    if (_mm256_movemask_ps(_mm256_castsi256_ps(ownOrClear)) == 0xFF) {
                        const __m256i total = _mm256_add_epi32(Div255Avx2(_mm256_mullo_epi16(alpha, inv)), e);
                        const __m256i keep = _mm256_and_si256(clear, _mm256_cmpeq_epi32(e, zero));
                        out = _mm256_or_si256(_mm256_blendv_epi8(colour, rgb, keep), _mm256_slli_epi32(total, 24));
                    } else if (k.mode == BlendMode::kPaint &&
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
                    } else {
                        const __m256 eF = _mm256_cvtepi32_ps(e);
                        const __m256 keptF = _mm256_cvtepi32_ps(Div255Avx2(_mm256_mullo_epi16(alpha, inv)));
                        const __m256 total = _mm256_add_ps(keptF, eF);
                        const __m256 none = _mm256_and_ps(_mm256_cmp_ps(total, vZero, _CMP_EQ_OQ), vOne);
                        const __m256 weight = _mm256_add_ps(keptF, none);
                        const __m256 reciprocal = ReciprocalAvx2(_mm256_add_ps(total, none));
                        // Products and sums of integers below 2^17: exact, fused or not.
                        auto mix = [&](__m256 dab, int shift) KELM_AVX2 {
                            const __m256 sum =
                                _mm256_fmadd_ps(ChannelAsFloatAvx2(px, shift), weight, _mm256_fmadd_ps(eF, dab, vHalf));
                            return _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(sum, reciprocal)), shift);
                        };
                        out = _mm256_or_si256(
                            _mm256_or_si256(mix(vB8, 0), mix(vG8, 8)),
                            _mm256_or_si256(mix(vR8, 16), _mm256_slli_epi32(_mm256_cvttps_epi32(total), 24)));
                    }
                }
                if (partial) {
                    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), inRow, out);
                } else {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
                }
            }
        }
    }
}

// Sixteen pixels at a time, with masks for the row's end and for selects.
#define KELM_AVX512 __attribute__((target("avx512f,avx512bw")))

KELM_AVX512 inline __m512i Div255Avx512(__m512i x) {
    return _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi16(static_cast<short>(0x8081))), 7);
}

KELM_AVX512 inline void SpreadToChannelsAvx512(__m512i v, __m512i* lo, __m512i* hi) {
    const __m512i packed = _mm512_packs_epi32(v, v);
    const __m512i pairs = _mm512_unpacklo_epi16(packed, packed);
    *lo = _mm512_unpacklo_epi32(pairs, pairs);
    *hi = _mm512_unpackhi_epi32(pairs, pairs);
}

KELM_AVX512 inline __m512 CorrectedQuotientAvx512(__m512 s, __m512 d, __m512 y) {
    const __m512 q = _mm512_mul_ps(s, y);
    return _mm512_fmadd_ps(_mm512_fnmadd_ps(d, q, s), y, q);
}

KELM_AVX512 inline __m512 ReciprocalAvx512(__m512 d) {
    const __m512 r = _mm512_rcp14_ps(d);
    return _mm512_fmadd_ps(r, _mm512_fnmadd_ps(d, r, _mm512_set1_ps(1.0f)), r);
}

// Shuffle indexes that widen byte n of each pixel to its 32-bit lane (the
// shuffle indexes bytes within each 128-bit lane).
KELM_AVX512 inline __m512i ByteOfEachPixelAvx512(int n) {
    auto index = [n](int pixel) { return static_cast<int>(0x80808000u | static_cast<unsigned>(4 * pixel + n)); };
    return _mm512_set4_epi32(index(3), index(2), index(1), index(0));
}

KELM_AVX512 void BlendBoxAvx512(const BlendConstants& k, const RowSpans& spans, std::uint8_t* pixels, int width,
                                std::size_t strideBytes, float offsetY) {
    const __m512 vOffsetX = _mm512_set1_ps(k.offsetX);
    const __m512 vSin = _mm512_set1_ps(k.sin);
    const __m512 vCos = _mm512_set1_ps(k.cos);
    const __m512 vRatio = _mm512_set1_ps(k.ratio);
    const __m512 vRadiusSquared = _mm512_set1_ps(k.radiusSquared);
    const __m512 vInverseRadiusSquared = _mm512_set1_ps(k.inverseRadiusSquared);
    const __m512 vOne = _mm512_set1_ps(1.0f);
    const __m512 vHardness = _mm512_set1_ps(k.hardness);
    const __m512 vCoreSlope = _mm512_set1_ps(k.coreSlope);
    const __m512 vEdgeSlope = _mm512_set1_ps(k.edgeSlope);
    const __m512 v255 = _mm512_set1_ps(255.0f);
    const __m512 vHalf = _mm512_set1_ps(0.5f);
    const __m512 vOpacity = _mm512_set1_ps(k.opacity);
    const __m512 vEraserAlpha = _mm512_set1_ps(k.eraserAlpha);
    const __m512 vR8 = _mm512_set1_ps(static_cast<float>(k.r8));
    const __m512 vG8 = _mm512_set1_ps(static_cast<float>(k.g8));
    const __m512 vB8 = _mm512_set1_ps(static_cast<float>(k.b8));
    const __m512i v255i = _mm512_set1_epi32(255);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i colourMask = _mm512_set1_epi32(0x00FFFFFF);
    const __m512i colour = _mm512_set1_epi32((k.r8 << 16) | (k.g8 << 8) | k.b8);
    const __m512i colour16 =
        _mm512_set4_epi32(0x00FF0000 | k.r8, (k.g8 << 16) | k.b8, 0x00FF0000 | k.r8, (k.g8 << 16) | k.b8);
    const __m512 vStep = _mm512_set1_ps(16.0f);
    const __m512i byte0 = ByteOfEachPixelAvx512(0), byte1 = ByteOfEachPixelAvx512(1),
                  byte2 = ByteOfEachPixelAvx512(2);
    const BlendMode mode = k.mode;
    const __m512 vLaneOffsets = _mm512_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f, 10.5f, 11.5f,
                                               12.5f, 13.5f, 14.5f, 15.5f);
    int firsts[kRowBatch], lasts[kRowBatch];
    for (int from = spans.FirstRow(); from < spans.EndRow(); from += kRowBatch) {
        const int count = std::min(kRowBatch, spans.EndRow() - from);
        RowSpansAvx2(spans, from, count, offsetY, firsts, lasts);
        for (int n = 0; n < count; ++n) {
            const int first = firsts[n], last = lasts[n];
            if (last <= first) continue;
            const int i = from + n;
            const float dy = static_cast<float>(i) + 0.5f - offsetY;
            std::uint8_t* row = pixels + static_cast<std::size_t>(i) * strideBytes;
            const __m512 vDyCos = _mm512_set1_ps(dy * k.cos);
            const __m512 vDySin = _mm512_set1_ps(dy * k.sin);
            // Pixel centres, exact in floats: j + 0.5 for j below 2^22.
            __m512 centre = _mm512_add_ps(_mm512_set1_ps(static_cast<float>(first)), vLaneOffsets);
            for (int j = first; j < last; j += 16, centre = _mm512_add_ps(centre, vStep)) {
                // Lanes past the row's end are neither read nor written.
                const __mmask16 inRow = width - j >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (width - j)) - 1u);
                const __m512 dx = _mm512_sub_ps(centre, vOffsetX);
                const __m512 yr = _mm512_mul_ps(_mm512_sub_ps(vDyCos, _mm512_mul_ps(dx, vSin)), vRatio);
                const __m512 xr = _mm512_add_ps(vDySin, _mm512_mul_ps(dx, vCos));
                const __m512 distance2 = _mm512_add_ps(_mm512_mul_ps(yr, yr), _mm512_mul_ps(xr, xr));
                const __m512 q = k.quotientByInverse
                                     ? CorrectedQuotientAvx512(distance2, vRadiusSquared, vInverseRadiusSquared)
                                     : _mm512_div_ps(distance2, vRadiusSquared);
                const __mmask16 inside = _mm512_mask_cmp_ps_mask(inRow, q, vOne, _CMP_LE_OQ);
                if (inside == 0) continue;

                const __mmask16 core = _mm512_cmp_ps_mask(q, vHardness, _CMP_LE_OQ);
                const __m512 mCore = _mm512_sub_ps(vOne, _mm512_mul_ps(q, vCoreSlope));
                const __m512 mEdge = _mm512_mul_ps(vEdgeSlope, _mm512_sub_ps(vOne, q));
                const __m512 m = _mm512_mask_blend_ps(core, mEdge, mCore);
                const __m512i a = _mm512_maskz_cvttps_epi32(inside, _mm512_mul_ps(_mm512_mul_ps(m, v255), vOpacity));
                const __m512i inv = _mm512_sub_epi32(v255i, a);

                std::uint32_t* p = reinterpret_cast<std::uint32_t*>(row) + j;
                _mm_prefetch(reinterpret_cast<const char*>(p) + 2 * strideBytes, _MM_HINT_T0);
                const __m512i px = _mm512_maskz_loadu_epi32(inRow, p);
                const __m512i alpha = _mm512_srli_epi32(px, 24);
                __m512i out;
                if (mode == BlendMode::kErase) {
                    const __m512i kept = Div255Avx512(_mm512_mullo_epi16(alpha, inv));
                    out = _mm512_or_si512(_mm512_and_si512(px, colourMask), _mm512_slli_epi32(kept, 24));
                } else {
                    const __m512i e = mode == BlendMode::kPaint
                                          ? a
                                          : _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(a), vEraserAlpha));
                    const __m512i rgb = _mm512_and_si512(px, colourMask);
                    const __mmask16 clear = _mm512_cmpeq_epi32_mask(alpha, zero);
                    if ((_mm512_cmpeq_epi32_mask(rgb, colour) | clear) == 0xFFFF) {
                        const __m512i total = _mm512_add_epi32(Div255Avx512(_mm512_mullo_epi16(alpha, inv)), e);
                        const __mmask16 keep = _mm512_mask_cmpeq_epi32_mask(clear, e, zero);
                        out = _mm512_or_si512(_mm512_mask_mov_epi32(colour, keep, rgb), _mm512_slli_epi32(total, 24));
                    } else if (mode == BlendMode::kPaint && _mm512_cmpeq_epi32_mask(alpha, v255i) == 0xFFFF) {
                        __m512i invLo, invHi, eLo, eHi;
                        SpreadToChannelsAvx512(inv, &invLo, &invHi);
                        SpreadToChannelsAvx512(e, &eLo, &eHi);
                        const __m512i pxLo = _mm512_unpacklo_epi8(px, zero);
                        const __m512i pxHi = _mm512_unpackhi_epi8(px, zero);
                        const __m512i outLo = Div255Avx512(
                            _mm512_add_epi16(_mm512_mullo_epi16(colour16, eLo), _mm512_mullo_epi16(pxLo, invLo)));
                        const __m512i outHi = Div255Avx512(
                            _mm512_add_epi16(_mm512_mullo_epi16(colour16, eHi), _mm512_mullo_epi16(pxHi, invHi)));
                        out = _mm512_packus_epi16(outLo, outHi);
                    } else {
                        const __m512 eF = _mm512_cvtepi32_ps(e);
                        const __m512i kept = Div255Avx512(_mm512_mullo_epi16(alpha, inv));
                        const __m512i total = _mm512_add_epi32(kept, e);
                        const __m512 keptF = _mm512_cvtepi32_ps(kept);
                        const __m512 totalF = _mm512_cvtepi32_ps(total);
                        // A pixel without any weight keeps its colour: weigh it by 1.
                        const __mmask16 none = _mm512_cmpeq_epi32_mask(total, zero);
                        const __m512 weight = _mm512_mask_add_ps(keptF, none, keptF, vOne);
                        const __m512 reciprocal = ReciprocalAvx512(_mm512_mask_add_ps(totalF, none, totalF, vOne));
                        // Products and sums of integers below 2^17: exact, fused or not.
                        auto mix = [&](__m512 dab, __m512i channel, int shift) KELM_AVX512 {
                            const __m512 pixel = _mm512_cvtepi32_ps(_mm512_shuffle_epi8(px, channel));
                            const __m512 sum = _mm512_fmadd_ps(pixel, weight, _mm512_fmadd_ps(eF, dab, vHalf));
                            return _mm512_slli_epi32(_mm512_cvttps_epi32(_mm512_mul_ps(sum, reciprocal)), shift);
                        };
                        const __m512i blue = mix(vB8, byte0, 0), green = mix(vG8, byte1, 8), red = mix(vR8, byte2, 16);
                        const __m512i rgbOut = _mm512_ternarylogic_epi32(blue, green, red, 0xFE);
                        out = _mm512_or_si512(rgbOut, _mm512_slli_epi32(total, 24));
                    }
                }
                _mm512_mask_storeu_epi32(p, inRow, out);
            }
        }
    }
}

// The widest form that both the processor and the setting allow.
std::atomic<int> g_maxLanes{16};

int BlendLanes() {
    static const int supported = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return 16;
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return 8;
        return 4;
    }();
    return std::min(supported, g_maxLanes.load(std::memory_order_relaxed));
}

#endif

}  // namespace

void HardPenShape::LimitBlendLanes(int lanes) {
#if defined(KELM_BLEND_SSE2)
    g_maxLanes.store(lanes, std::memory_order_relaxed);
#else
    (void)lanes;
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
    k.inverseRadiusSquared = 1.0f / m_radiusSquared;
    // The corrected quotient is exact unless something underflows; the
    // quotients that could (below 2^-100 or so) lie far inside any core of
    // hardness 2^-60 or more, where the mask is 1 whatever their last bits.
    k.quotientByInverse = std::isnormal(m_radiusSquared) && std::isnormal(k.inverseRadiusSquared) &&
                          m_hardness >= 0x1p-60f;
    k.hardness = m_hardness;
    k.coreSlope = m_coreSlope;
    k.edgeSlope = m_edgeSlope;
    k.opacity = m_opacity;
    k.eraserAlpha = m_eraserAlpha;
    k.r8 = m_r8;
    k.g8 = m_g8;
    k.b8 = m_b8;
    k.mode = m_eraserAlpha == 1.0f ? BlendMode::kPaint : m_eraserAlpha == 0.0f ? BlendMode::kErase : BlendMode::kMixed;
    const float offsetY = m_y - static_cast<float>(top);
    const RowSpans spans(m_radius, m_sin, m_cos, m_ratio, k.offsetX, offsetY, width, height);

#if defined(KELM_BLEND_SSE2)
    const int lanes = BlendLanes();
    if (lanes >= 16) {
        BlendBoxAvx512(k, spans, pixels, width, strideBytes, offsetY);
    } else if (lanes >= 8) {
        BlendBoxAvx2(k, spans, pixels, width, strideBytes, offsetY);
    } else {
        BlendBoxSse2(*this, k, spans, pixels, width, strideBytes, offsetY);
    }
#else
    for (int i = spans.FirstRow(); i < spans.EndRow(); ++i) {
        const float dy = static_cast<float>(i) + 0.5f - offsetY;
        int first = 0, last = 0;
        if (spans.Span(dy, &first, &last)) {
            BlendTail(*this, pixels + static_cast<std::size_t>(i) * strideBytes, first, last, k.offsetX, dy);
        }
    }
#endif
}

}  // namespace kelm
