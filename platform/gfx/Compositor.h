#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Types.h"

// Blending onto straight-alpha 32bppARGB pixels. Source-over follows
//   Ao = As + Ad (1 - As),  Co = (Cs As + Cd Ad (1 - As)) / Ao,
// in 8-bit integers rounded to nearest, and leaves the destination as it was
// where Ao = 0. Source-copy writes the source as it is.
namespace kelm::gfx {

// From this many pixels (16 MB) on, a blit's or a composition's result is
// written past the caches: a picture this large would only push out what is
// still to be read, and a write that bypasses them need not read the old
// pixels first. Anything smaller is read again soon (scaled, or copied out)
// and stays.
constexpr std::int64_t kStreamingPixels = std::int64_t{1} << 22;

constexpr std::uint32_t Div255(std::uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// Source-over where the destination is opaque: Co = (Cs As + Cd (1 - As)), per
// channel rounded, two channels at a time. sa must be 1..254.
inline ARGB BlendOverOpaque(ARGB d, std::uint32_t sa, std::uint32_t sr, std::uint32_t sg, std::uint32_t sb) {
    const std::uint32_t ia = 255 - sa;
    std::uint32_t rb = (d & 0x00FF00FFu) * ia + ((sr << 16) | sb) * sa + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t g = ((d >> 8) & 0xFFu) * ia + sg * sa + 0x80u;
    g = ((g + (g >> 8)) >> 8) & 0xFFu;
    return 0xFF000000u | rb | (g << 8);
}

// Source-over where the destination alpha is 1..254 and sa is 1..254.
ARGB BlendOverPartial(ARGB d, std::uint32_t sa, std::uint32_t sr, std::uint32_t sg, std::uint32_t sb);

// A straight source of alpha sa over d.
inline ARGB BlendOver(ARGB d, std::uint32_t sa, std::uint32_t sr, std::uint32_t sg, std::uint32_t sb) {
    if (sa == 0) return d;
    if (sa == 255) return 0xFF000000u | (sr << 16) | (sg << 8) | sb;
    const std::uint32_t da = d >> 24;
    if (da == 0) return (sa << 24) | (sr << 16) | (sg << 8) | sb;
    if (da == 255) return BlendOverOpaque(d, sa, sr, sg, sb);
    return BlendOverPartial(d, sa, sr, sg, sb);
}

inline ARGB BlendOver(ARGB d, ARGB s) { return BlendOver(d, s >> 24, (s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF); }

// A premultiplied source p over d.
ARGB BlendOverPremultipliedPartial(ARGB d, std::uint32_t p);

inline ARGB BlendOverPremultiplied(ARGB d, std::uint32_t p) {
    const std::uint32_t pa = p >> 24;
    if (pa == 0) return d;
    if (pa == 255) return p;
    if ((d >> 24) == 255) {
        // Opaque destination: Co = Cs As + Cd (1 - As), two channels at a time.
        const std::uint32_t ia = 255 - pa;
        std::uint32_t rb = (d & 0x00FF00FFu) * ia + 0x00800080u;
        rb = (((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu) + (p & 0x00FF00FFu);
        std::uint32_t g = ((d >> 8) & 0xFFu) * ia + 0x80u;
        g = (((g + (g >> 8)) >> 8) & 0xFFu) + ((p >> 8) & 0xFFu);
        // A colour above its alpha would carry into the next channel: saturate it.
        const std::uint32_t carry = rb & 0x01000100u;
        rb = (rb | ((carry >> 8) * 0xFFu)) & 0x00FF00FFu;
        g = g > 255 ? 255 : g;
        return 0xFF000000u | rb | (g << 8);
    }
    return BlendOverPremultipliedPartial(d, p);
}

// The straight colour of a premultiplied pixel (0 where its alpha is 0).
constexpr ARGB Unpremultiply(std::uint32_t p) {
    const std::uint32_t pa = p >> 24;
    if (pa == 255) return p;
    if (pa == 0) return 0;
    auto channel = [pa](std::uint32_t pc) {
        const std::uint32_t c = (pc * 255 + pa / 2) / pa;
        return c > 255 ? 255u : c;
    };
    return (pa << 24) | (channel((p >> 16) & 0xFF) << 16) | (channel((p >> 8) & 0xFF) << 8) | channel(p & 0xFF);
}

constexpr std::uint32_t Premultiply(ARGB s) {
    const std::uint32_t a = s >> 24;
    if (a == 255) return s;
    if (a == 0) return 0;
    return (a << 24) | (Div255(((s >> 16) & 0xFF) * a) << 16) | (Div255(((s >> 8) & 0xFF) * a) << 8) |
           Div255((s & 0xFF) * a);
}

// Source-copy of a straight source s with coverage m: s itself at full coverage,
// else s and d mixed by coverage as premultiplied colours.
constexpr ARGB CopyWithCoverage(ARGB d, ARGB s, std::uint32_t m) {
    if (m == 255) return s;
    if (m == 0) return d;
    const std::uint32_t sa = s >> 24, da = d >> 24;
    const std::uint32_t ws = sa * m, wd = da * (255 - m);
    const std::uint32_t den = ws + wd;
    if (den == 0) return d;
    const std::uint32_t ao = (den + 127) / 255;
    const std::uint32_t half = den / 2;
    auto channel = [&](int shift) {
        return ((((s >> shift) & 0xFF) * ws + ((d >> shift) & 0xFF) * wd + half) / den) << shift;
    };
    return (ao << 24) | channel(16) | channel(8) | channel(0);
}

#if defined(__SSE2__)
// Four pixels at once, giving exactly what the one-pixel functions above give.
namespace simd {

// Per channel: (t + (t >> 8)) >> 8 for 16-bit lanes t (Div255 of t - 128).
inline __m128i Div255Lanes(__m128i t) { return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8); }

// Each pixel's alpha in all four of its 16-bit channel lanes; px holds two pixels as 16-bit lanes.
inline __m128i SpreadAlpha(__m128i px) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

inline bool AllOpaque(__m128i px) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(px, alpha), alpha)) == 0xFFFF;
}

inline bool AllTransparent(__m128i px) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(px, alpha), _mm_setzero_si128())) == 0xFFFF;
}

// BlendOverPremultiplied of four premultiplied pixels p over four opaque d.
inline __m128i OverPremultipliedOntoOpaque(__m128i d, __m128i p) {
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    auto half2 = [&](__m128i d16, __m128i p16) {
        const __m128i inverse = _mm_sub_epi16(full, SpreadAlpha(p16));
        return Div255Lanes(_mm_add_epi16(_mm_mullo_epi16(d16, inverse), half));
    };
    const __m128i low = half2(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(p, zero));
    const __m128i high = half2(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(p, zero));
    const __m128i out = _mm_adds_epu8(_mm_packus_epi16(low, high), p);
    return _mm_or_si128(out, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// BlendOver of four straight pixels s over four opaque d.
inline __m128i OverStraightOntoOpaque(__m128i d, __m128i s) {
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    auto half2 = [&](__m128i d16, __m128i s16) {
        const __m128i alpha = SpreadAlpha(s16);
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, alpha)), _mm_mullo_epi16(s16, alpha));
        return Div255Lanes(_mm_add_epi16(t, half));
    };
    const __m128i low = half2(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
    const __m128i high = half2(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
    return _mm_or_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// BlendOver of four straight pixels s over any four d: whole groups of
// transparent or opaque sources, or over opaque pixels, in registers; the
// rest one pixel at a time.
inline __m128i OverStraight(__m128i d, __m128i s) {
    if (AllTransparent(s)) return d;
    if (AllOpaque(s)) return s;
    if (AllOpaque(d)) return OverStraightOntoOpaque(d, s);
    alignas(16) ARGB dp[4], sp[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(dp), d);
    _mm_store_si128(reinterpret_cast<__m128i*>(sp), s);
    for (int j = 0; j < 4; ++j) dp[j] = BlendOver(dp[j], sp[j]);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(dp));
}

}  // namespace simd
#endif

// Blends a solid colour through an A8 coverage mask onto the rectangle
// (x, y, width, height) of the bitmap; the mask's row 0 lies on row y.
void CompositeMask(Bitmap& target, int x, int y, int width, int height, const std::uint8_t* mask, int maskStride,
                   ARGB color, CompositingMode mode);

// Blends premultiplied pixels (Cairo's ARGB32) onto the rectangle. With a
// coverage mask, source-copy writes only where the mask is not 0.
void CompositePremultiplied(Bitmap& target, int x, int y, int width, int height, const std::uint32_t* source,
                            int sourceStridePixels, const std::uint8_t* coverage, int coverageStride,
                            CompositingMode mode);

// Blends straight pixels of another bitmap, unscaled, onto the rectangle.
void CompositeStraight(Bitmap& target, int x, int y, int width, int height, const ARGB* source,
                       int sourceStridePixels, CompositingMode mode);

// Writes a colour into every pixel of the rectangle.
void FillSolid(Bitmap& target, int x, int y, int width, int height, ARGB color);

}  // namespace kelm::gfx
