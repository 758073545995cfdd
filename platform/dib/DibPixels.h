#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dib/Gdi.h"

// Pixel values of a DIB row and their colours, for every depth of 1 to 32 bits.
namespace kelm::dib {

// How pixel values encode colours: masks for 16 and 32 bits (the defaults for
// BI_RGB), a colour table for 8 bits or fewer.
struct PixelFormat {
    unsigned bits = 0;
    std::uint32_t masks[3] = {0, 0, 0};  // red, green, blue
    const RGBQUAD* colors = nullptr;
    std::uint32_t colorCount = 0;
};

// The number of zero bits below a mask, and 8 minus its one bits (negative
// for channels wider than 8 bits).
inline int MaskPosition(std::uint32_t mask) { return mask ? std::countr_zero(mask) : 0; }
inline int MaskLoss(std::uint32_t mask) { return 8 - std::popcount(mask); }

// Value of pixel x of a row (1, 2 and 4 bits: the leftmost pixel in the high bits).
inline std::uint32_t ReadPixel(const std::uint8_t* row, int x, unsigned bits) {
    switch (bits) {
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 2: return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3u;
        case 4: return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
        case 8: return row[x];
        case 16: return row[2 * x] | (std::uint32_t{row[2 * x + 1]} << 8);
        case 24: return row[3 * x] | (std::uint32_t{row[3 * x + 1]} << 8) | (std::uint32_t{row[3 * x + 2]} << 16);
        default: {
            const std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
            return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
        }
    }
}

// Writes pixel x; for 1, 2 and 4 bits the other pixels of the byte stay, and
// the value is not masked first.
inline void WritePixel(std::uint8_t* row, int x, unsigned bits, std::uint32_t value) {
    switch (bits) {
        case 1: {
            const int shift = 7 - (x & 7);
            row[x >> 3] = static_cast<std::uint8_t>((row[x >> 3] & ~(1u << shift)) | (value << shift));
            break;
        }
        case 2: {
            const int shift = 6 - 2 * (x & 3);
            row[x >> 2] = static_cast<std::uint8_t>((row[x >> 2] & ~(3u << shift)) | (value << shift));
            break;
        }
        case 4: {
            const int shift = (x & 1) ? 0 : 4;
            row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & ~(0x0Fu << shift)) | (value << shift));
            break;
        }
        case 8: row[x] = static_cast<std::uint8_t>(value); break;
        case 16:
            row[2 * x] = static_cast<std::uint8_t>(value);
            row[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
            break;
        case 24:
            row[3 * x] = static_cast<std::uint8_t>(value);
            row[3 * x + 1] = static_cast<std::uint8_t>(value >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(value >> 16);
            break;
        default: {
            std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
            p[0] = static_cast<std::uint8_t>(value);
            p[1] = static_cast<std::uint8_t>(value >> 8);
            p[2] = static_cast<std::uint8_t>(value >> 16);
            p[3] = static_cast<std::uint8_t>(value >> 24);
        }
    }
}

// Index of the colour-table entry nearest to the colour (sum of channel
// differences; the first of equals wins), or -1 without a table.
inline std::uint32_t NearestColorIndex(const RGBQUAD* colors, std::uint32_t count, int r, int g, int b) {
    if (!colors || count == 0) return 0xFFFFFFFFu;
    std::uint32_t best = 0;
    int bestDistance = 1 << 30;
    for (std::uint32_t i = 0; i < count; ++i) {
        const int d = std::abs(r - colors[i].rgbRed) + std::abs(g - colors[i].rgbGreen) + std::abs(b - colors[i].rgbBlue);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

// One 8-bit channel placed under a mask: (channel >> loss) << position.
inline std::uint32_t EncodeChannel(std::uint32_t channel, int position, int loss) {
    const std::uint32_t scaled = loss >= 0 ? channel >> loss : channel << -loss;
    return scaled << position;
}

// The 8-bit channel a mask holds, its bits widened or cut to 8.
inline std::uint32_t DecodeChannel(std::uint32_t value, std::uint32_t mask) {
    if (!mask) return 0;
    const int ones = std::popcount(mask);
    const std::uint32_t v = (value & mask) >> std::countr_zero(mask);
    if (ones >= 8) return v >> (ones - 8);
    return (v * 255 + ((1u << ones) - 1) / 2) / ((1u << ones) - 1);
}

// The pixel value of a colour 0x00RRGGBB.
inline std::uint32_t EncodeRgb(const PixelFormat& f, std::uint32_t rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if (f.bits <= 8) return NearestColorIndex(f.colors, f.colorCount, r, g, b);
    if (f.bits == 24) return rgb & 0x00FFFFFFu;
    return EncodeChannel(r, MaskPosition(f.masks[0]), MaskLoss(f.masks[0])) |
           EncodeChannel(g, MaskPosition(f.masks[1]), MaskLoss(f.masks[1])) |
           EncodeChannel(b, MaskPosition(f.masks[2]), MaskLoss(f.masks[2]));
}

// The colour 0x00RRGGBB of a pixel value (black for an index beyond the table).
inline std::uint32_t DecodeRgb(const PixelFormat& f, std::uint32_t value) {
    if (f.bits <= 8) {
        if (!f.colors || value >= f.colorCount) return 0;
        const RGBQUAD& c = f.colors[value];
        return (std::uint32_t{c.rgbRed} << 16) | (std::uint32_t{c.rgbGreen} << 8) | c.rgbBlue;
    }
    if (f.bits == 24) return value & 0x00FFFFFFu;
    return (DecodeChannel(value, f.masks[0]) << 16) | (DecodeChannel(value, f.masks[1]) << 8) |
           DecodeChannel(value, f.masks[2]);
}

// True when the same value means the same colour in both formats.
inline bool SameEncoding(const PixelFormat& a, const PixelFormat& b) {
    if (a.bits != b.bits) return false;
    if (a.bits > 8) return a.bits == 24 || (a.masks[0] == b.masks[0] && a.masks[1] == b.masks[1] && a.masks[2] == b.masks[2]);
    if (a.colorCount != b.colorCount || !a.colors || !b.colors) return false;
    for (std::uint32_t i = 0; i < a.colorCount; ++i) {
        if (a.colors[i].rgbRed != b.colors[i].rgbRed || a.colors[i].rgbGreen != b.colors[i].rgbGreen ||
            a.colors[i].rgbBlue != b.colors[i].rgbBlue) {
            return false;
        }
    }
    return true;
}

// First index in [x, end) whose value under mask differs from value (equal =
// true) or matches it (equal = false); end when there is none. Runs are often
// short, so the first pixels are looked at one by one.
inline int FindRight32(const std::uint32_t* row, int x, int end, std::uint32_t value, std::uint32_t mask, bool equal) {
    for (const int first = std::min(end, x + 4); x < first; ++x) {
        if (((row[x] & mask) == value) != equal) return x;
    }
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    const __m128i m = _mm_set1_epi32(static_cast<int>(mask));
    for (; x + 4 <= end; x += 4) {
        const __m128i p = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), m);
        const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(p, v)));
        const unsigned found = equal ? ~same & 0xFFFFu : same;
        if (found) return x + std::countr_zero(found) / 4;
    }
#endif
    for (; x < end; ++x) {
        if (((row[x] & mask) == value) != equal) return x;
    }
    return end;
}

// Last index in [end, x] whose value under mask differs from value; end - 1 when all equal.
inline int FindLeftDiffering32(const std::uint32_t* row, int x, int end, std::uint32_t value, std::uint32_t mask) {
    for (const int first = std::max(end, x - 3); x >= first; --x) {
        if ((row[x] & mask) != value) return x;
    }
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    const __m128i m = _mm_set1_epi32(static_cast<int>(mask));
    for (; x - 3 >= end; x -= 4) {
        const __m128i p = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 3)), m);
        const unsigned differing = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(p, v))) & 0xFFFFu;
        if (differing) return x - 3 + (31 - std::countl_zero(differing)) / 4;
    }
#endif
    for (; x >= end; --x) {
        if ((row[x] & mask) != value) return x;
    }
    return end - 1;
}

}  // namespace kelm::dib
