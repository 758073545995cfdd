#pragma once

#include <cstdint>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Types.h"

// Blending onto straight-alpha 32bppARGB pixels. Source-over follows
//   Ao = As + Ad (1 - As),  Co = (Cs As + Cd Ad (1 - As)) / Ao,
// in 8-bit integers rounded to nearest, and leaves the destination as it was
// where Ao = 0. Source-copy writes the source as it is.
namespace kelm::gfx {

constexpr std::uint32_t Div255(std::uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// A straight source of alpha sa over d.
constexpr ARGB BlendOver(ARGB d, std::uint32_t sa, std::uint32_t sr, std::uint32_t sg, std::uint32_t sb) {
    if (sa == 0) return d;
    if (sa == 255) return 0xFF000000u | (sr << 16) | (sg << 8) | sb;
    const std::uint32_t da = d >> 24;
    if (da == 0) return (sa << 24) | (sr << 16) | (sg << 8) | sb;
    const std::uint32_t dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
    if (da == 255) {
        const std::uint32_t ia = 255 - sa;
        return 0xFF000000u | (Div255(sr * sa + dr * ia) << 16) | (Div255(sg * sa + dg * ia) << 8) |
               Div255(sb * sa + db * ia);
    }
    const std::uint32_t t = da * (255 - sa);   // Ad (1 - As), scaled by 255^2
    const std::uint32_t den = sa * 255 + t;    // Ao, scaled by 255^2
    const std::uint32_t ao = (den + 127) / 255;
    const std::uint32_t half = den / 2;
    const std::uint32_t s255 = sa * 255;
    const std::uint32_t r = (sr * s255 + dr * t + half) / den;
    const std::uint32_t g = (sg * s255 + dg * t + half) / den;
    const std::uint32_t b = (sb * s255 + db * t + half) / den;
    return (ao << 24) | (r << 16) | (g << 8) | b;
}

constexpr ARGB BlendOver(ARGB d, ARGB s) { return BlendOver(d, s >> 24, (s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF); }

// A premultiplied source p over d.
constexpr ARGB BlendOverPremultiplied(ARGB d, std::uint32_t p) {
    const std::uint32_t pa = p >> 24;
    if (pa == 0) return d;
    if (pa == 255) return p;
    const std::uint32_t pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
    const std::uint32_t da = d >> 24;
    const std::uint32_t t = da * (255 - pa);
    const std::uint32_t den = pa * 255 + t;
    const std::uint32_t ao = (den + 127) / 255;
    const std::uint32_t half = den / 2;
    const std::uint32_t dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
    auto channel = [&](std::uint32_t pc, std::uint32_t dc) {
        const std::uint32_t c = (pc * 65025 + dc * t + half) / den;
        return c > 255 ? 255u : c;
    };
    return (ao << 24) | (channel(pr, dr) << 16) | (channel(pg, dg) << 8) | channel(pb, db);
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
