/*
 * Writes into a Bitmap's rows: a solid colour through an 8-bit coverage mask, a premultiplied or
 * straight-alpha source, or a plain fill, in source-over or source-copy mode. Nothing is clipped:
 * rows y to y + height - 1 and columns x to x + width - 1 must lie inside the target, and each
 * non-const target.Row call marks the bitmap changed. Source-over sorts pixels by alpha so
 * transparent ones are skipped, opaque ones copied and only partial ones blended. SSE2 code takes
 * four pixels at a time where compiled in, and a scalar loop finishes each row.
 */
#include "platform/gfx/Compositor.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelm::gfx {

// Straight-alpha over for a destination whose alpha is neither 0 nor 255; den must be above 0, so
// sa or da must be. Each channel is (source * sa * 255 + dest * t) / den, rounded. Example: dest
// red at alpha 128 under blue at alpha 128 gives t 16256, den 48896, alpha 192, red (255 * 16256 +
// 24448) / 48896 = 85 and blue (255 * 32640 + 24448) / 48896 = 170.
ARGB BlendOverPartial(ARGB d, std::uint32_t sa, std::uint32_t sr, std::uint32_t sg, std::uint32_t sb) {
    const std::uint32_t da = d >> 24;
    const std::uint32_t dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
    const std::uint32_t t = da * (255 - sa);  // Ad (1 - As), scaled by 255^2
    const std::uint32_t den = sa * 255 + t;   // Ao, scaled by 255^2
    const std::uint32_t ao = (den + 127) / 255;
    const std::uint32_t half = den / 2;
    const std::uint32_t s255 = sa * 255;
    // One reciprocal in place of three divisions; the quotients lie at least
    // 1 / den away from the next integer, far beyond the reciprocal's error.
    const double inverse = 1.0 / den;
    auto quotient = [&](std::uint32_t num) { return static_cast<std::uint32_t>((num + half) * inverse + 1e-9); };
    const std::uint32_t r = quotient(sr * s255 + dr * t);
    const std::uint32_t g = quotient(sg * s255 + dg * t);
    const std::uint32_t b = quotient(sb * s255 + db * t);
    return (ao << 24) | (r << 16) | (g << 8) | b;
}

// A premultiplied channel times 65025 equals the straight channel times pa times 255, so the
// numerators match BlendOverPartial's; den needs pa or da above 0. The clamp keeps a channel
// larger than its alpha from spilling into the next byte.
ARGB BlendOverPremultipliedPartial(ARGB d, std::uint32_t p) {
    const std::uint32_t pa = p >> 24;
    const std::uint32_t da = d >> 24;
    const std::uint32_t t = da * (255 - pa);
    const std::uint32_t den = pa * 255 + t;
    const std::uint32_t ao = (den + 127) / 255;
    const std::uint32_t half = den / 2;
    const double inverse = 1.0 / den;
    auto channel = [&](int shift) {
        const std::uint32_t num = ((p >> shift) & 0xFF) * 65025 + ((d >> shift) & 0xFF) * t;
        const std::uint32_t c = static_cast<std::uint32_t>((num + half) * inverse + 1e-9);
        return (c > 255 ? 255u : c) << shift;
    };
    return (ao << 24) | channel(16) | channel(8) | channel(0);
}

namespace {

// Writes one colour into n pixels; the compiler does not vectorise this at -O2.
inline void FillPixels(ARGB* dst, int n, ARGB color) {
    int k = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(color));
    for (; k + 4 <= n; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), v);
#endif
    for (; k < n; ++k) dst[k] = color;
}

#if defined(__SSE2__)
// ANDing the four vectors leaves an alpha bit set only where all 16 pixels have it, so one
// AllOpaque test covers them all.
inline bool AllOpaque16(const ARGB* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    return simd::AllOpaque(_mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d)));
}
#endif

// Index of the first non-zero byte at or after i, or end; skips eight bytes at a time.
inline int SkipZeros(const std::uint8_t* row, int i, int end) {
    // memcpy loads the word without alignment or aliasing trouble; a non-zero word stops the fast
    // loop and the byte loop finds the exact index, as it does for the last 0 to 7 bytes.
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
    while (i < width) {
        i = SkipZeros(mask, i, width);
        if (i >= width) break;
        if (mask[i] == 255) {
            const int end = SkipFull(mask, i, width);
            if (ca == 255) {
                FillPixels(dst + i, end - i, color);
            } else {
                for (int k = i; k < end; ++k) {
                    const ARGB d = dst[k];
                    const std::uint32_t da = d >> 24;
                    // Over an opaque pixel the result stays opaque, and over a transparent one the
                    // result is the colour itself, so only partly transparent destinations need
                    // BlendOverPartial's division.
                    if (da == 255) {
                        dst[k] = BlendOverOpaque(d, ca, cr, cg, cb);
                    } else if (da == 0) {
                        dst[k] = color;
                    } else {
                        dst[k] = BlendOverPartial(d, ca, cr, cg, cb);
                    }
                }
            }
            i = end;
        } else {
            // Partial coverage scales the colour's alpha by mask / 255 before blending.
            dst[i] = BlendOver(dst[i], Div255(ca * mask[i]), cr, cg, cb);
            ++i;
        }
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
    // A transparent colour changes nothing in source-over; returning here also keeps ca above 0
    // for the blends below.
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
            // Coverage is used only in copy mode: without it every pixel is replaced, with it only
            // pixels of non-zero coverage.
            const std::uint8_t* m = coverage ? coverage + static_cast<std::ptrdiff_t>(row) * coverageStride : nullptr;
            for (int i = 0; i < width; ++i) {
                if (!m || m[i]) dst[i] = Unpremultiply(src[i]);
            }
        }
    }
}

void CompositeStraight(Bitmap& target, int x, int y, int width, int height, const ARGB* source,
                       int sourceStridePixels, CompositingMode mode) {
    // A large blit's opaque runs are written past the caches, in the pass
    // that finds them, and the old pixels are never read.
    const bool large = std::int64_t{width} * height >= kStreamingPixels;
    for (int row = 0; row < height; ++row) {
        ARGB* dst = target.Row(y + row) + x;
        const ARGB* src = source + static_cast<std::ptrdiff_t>(row) * sourceStridePixels;
        if (mode == CompositingMode::SourceCopy) {
            // memmove allows source and target rows to overlap, as when blitting within one
            // bitmap.
            std::memmove(dst, src, static_cast<std::size_t>(width) * 4);
            continue;
        }
        int i = 0;
#if defined(__SSE2__)
        // Streaming stores need 16-byte aligned addresses; i moves in steps of 4 pixels, so dst +
        // i stays aligned whenever dst is.
        const bool streaming = large && (reinterpret_cast<std::uintptr_t>(dst) & 15) == 0;
        while (i + 4 <= width) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            if (simd::AllTransparent(s)) {
                i += 4;
                continue;
            }
            __m128i* out = reinterpret_cast<__m128i*>(dst + i);
            if (simd::AllOpaque(s) && streaming) {
                _mm_stream_si128(out, s);
                // After the first opaque group, blocks of 16 opaque pixels are streamed; the first
                // block with any non-opaque pixel ends the run and the outer loop resumes at i.
                for (i += 4; i + 16 <= width; i += 16) {
                    const __m128i* in = reinterpret_cast<const __m128i*>(src + i);
                    const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
                    const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
                    if (!simd::AllOpaque(_mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d)))) break;
                    __m128i* to = reinterpret_cast<__m128i*>(dst + i);
                    _mm_stream_si128(to, a);
                    _mm_stream_si128(to + 1, b);
                    _mm_stream_si128(to + 2, c);
                    _mm_stream_si128(to + 3, d);
                }
                continue;
            }
            if (simd::AllOpaque(s)) {
                // Opaque runs (a whole composed picture) are copied in one go.
                const int start = i;
                // The run grows 16 pixels at a time, then 4, and is copied with one memmove; a run
                // of a single group needs only one store.
                for (i += 4; i + 16 <= width && AllOpaque16(src + i);) i += 16;
                while (i + 4 <= width && simd::AllOpaque(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)))) {
                    i += 4;
                }
                if (i - start == 4) {
                    _mm_storeu_si128(out, s);
                } else {
                    std::memmove(dst + start, src + start, static_cast<std::size_t>(i - start) * 4);
                }
                continue;
            }
            _mm_storeu_si128(out, simd::OverStraight(_mm_loadu_si128(out), s));
            i += 4;
        }
#endif
        // Handles the 0 to 3 pixels the vector loop leaves, or the whole row without SSE2, with
        // the same skip, copy and blend cases.
        for (; i < width; ++i) {
            const ARGB s = src[i];
            const std::uint32_t sa = s >> 24;
            if (sa == 255) {
                dst[i] = s;
            } else if (sa != 0) {
                dst[i] = BlendOver(dst[i], s);
            }
        }
    }
#if defined(__SSE2__)
    // Streaming stores are weakly ordered; one fence after the whole blit orders them before any
    // later store.
    if (large) _mm_sfence();
#endif
}

void FillSolid(Bitmap& target, int x, int y, int width, int height, ARGB color) {
    for (int row = 0; row < height; ++row) FillPixels(target.Row(y + row) + x, width, color);
}

}  // namespace kelm::gfx
