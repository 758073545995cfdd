#include "platform/gfx/Compositor.h"

#include <cstring>

namespace kelm::gfx {

namespace {

// Index of the first non-zero byte at or after i, or end; skips eight bytes at a time.
inline int SkipZeros(const std::uint8_t* row, int i, int end) {
    while (i + 8 <= end) {
        std::uint64_t word;
        std::memcpy(&word, row + i, 8);
        if (word != 0) break;
        i += 8;
    }
    while (i < end && row[i] == 0) ++i;
    return i;
}

// Index of the first byte at or after i that is not 255, or end.
inline int SkipFull(const std::uint8_t* row, int i, int end) {
    while (i + 8 <= end) {
        std::uint64_t word;
        std::memcpy(&word, row + i, 8);
        if (word != ~std::uint64_t{0}) break;
        i += 8;
    }
    while (i < end && row[i] == 255) ++i;
    return i;
}

void CompositeMaskRowOver(ARGB* dst, const std::uint8_t* mask, int width, ARGB color) {
    const std::uint32_t ca = color >> 24;
    const std::uint32_t cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
    int i = 0;
    if (ca == 255) {
        while (i < width) {
            i = SkipZeros(mask, i, width);
            if (i >= width) break;
            if (mask[i] == 255) {
                const int end = SkipFull(mask, i, width);
                for (int k = i; k < end; ++k) dst[k] = color;
                i = end;
            } else {
                dst[i] = BlendOver(dst[i], mask[i], cr, cg, cb);
                ++i;
            }
        }
        return;
    }
    while (i < width) {
        i = SkipZeros(mask, i, width);
        if (i >= width) break;
        const std::uint32_t m = mask[i];
        const std::uint32_t sa = m == 255 ? ca : Div255(ca * m);
        dst[i] = BlendOver(dst[i], sa, cr, cg, cb);
        ++i;
    }
}

void CompositeMaskRowCopy(ARGB* dst, const std::uint8_t* mask, int width, ARGB color) {
    int i = 0;
    while (i < width) {
        i = SkipZeros(mask, i, width);
        if (i >= width) break;
        dst[i] = CopyWithCoverage(dst[i], color, mask[i]);
        ++i;
    }
}

}  // namespace

void CompositeMask(Bitmap& target, int x, int y, int width, int height, const std::uint8_t* mask, int maskStride,
                   ARGB color, CompositingMode mode) {
    if (mode == CompositingMode::SourceOver && (color >> 24) == 0) return;
    for (int row = 0; row < height; ++row) {
        ARGB* dst = target.Row(y + row) + x;
        const std::uint8_t* m = mask + static_cast<std::ptrdiff_t>(row) * maskStride;
        if (mode == CompositingMode::SourceOver) {
            CompositeMaskRowOver(dst, m, width, color);
        } else {
            CompositeMaskRowCopy(dst, m, width, color);
        }
    }
}

void CompositePremultiplied(Bitmap& target, int x, int y, int width, int height, const std::uint32_t* source,
                            int sourceStridePixels, const std::uint8_t* coverage, int coverageStride,
                            CompositingMode mode) {
    for (int row = 0; row < height; ++row) {
        ARGB* dst = target.Row(y + row) + x;
        const std::uint32_t* src = source + static_cast<std::ptrdiff_t>(row) * sourceStridePixels;
        if (mode == CompositingMode::SourceOver) {
            for (int i = 0; i < width; ++i) {
                if (src[i] >> 24) dst[i] = BlendOverPremultiplied(dst[i], src[i]);
            }
        } else {
            const std::uint8_t* m = coverage ? coverage + static_cast<std::ptrdiff_t>(row) * coverageStride : nullptr;
            for (int i = 0; i < width; ++i) {
                if (!m || m[i]) dst[i] = Unpremultiply(src[i]);
            }
        }
    }
}

void CompositeStraight(Bitmap& target, int x, int y, int width, int height, const ARGB* source,
                       int sourceStridePixels, CompositingMode mode) {
    for (int row = 0; row < height; ++row) {
        ARGB* dst = target.Row(y + row) + x;
        const ARGB* src = source + static_cast<std::ptrdiff_t>(row) * sourceStridePixels;
        if (mode == CompositingMode::SourceCopy) {
            std::memmove(dst, src, static_cast<std::size_t>(width) * 4);
            continue;
        }
        for (int i = 0; i < width; ++i) {
            const ARGB s = src[i];
            const std::uint32_t sa = s >> 24;
            if (sa == 255) {
                dst[i] = s;
            } else if (sa != 0) {
                dst[i] = BlendOver(dst[i], s);
            }
        }
    }
}

void FillSolid(Bitmap& target, int x, int y, int width, int height, ARGB color) {
    for (int row = 0; row < height; ++row) {
        ARGB* dst = target.Row(y + row) + x;
        for (int i = 0; i < width; ++i) dst[i] = color;
    }
}

}  // namespace kelm::gfx
