/*
 * Fills a rectangle of a bitmap with one colour and composites placed layer bitmaps over it in the
 * order given, row by row. FillAndComposite clips each layer to the rectangle. It then splits each
 * row at the clipped layers' edges into spans covered by one fixed set of layers. Each span goes
 * to one of four ComposeSpanAs variants, picked once per call. With SSE2 those variants blend
 * sixteen or four pixels at a time into 16-byte-aligned destinations, and use ComposePixel one
 * pixel at a time for the unaligned head and the tail.
 */
#include "platform/gfx/LayerComposer.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/gfx/Compositor.h"

namespace kelm::gfx {

namespace {

// Layer 0 is blended onto the colour first, so each later layer lands on top of the earlier ones;
// i indexes every source row alike.
inline ARGB ComposePixel(ARGB color, const ARGB* const* sources, std::size_t count, int i) {
    ARGB d = color;
    for (std::size_t l = 0; l < count; ++l) d = BlendOver(d, sources[l][i]);
    return d;
}

#if defined(__SSE2__)
inline __m128i Load(const ARGB* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif

// n pixels of one row where the same layers cover every pixel: sources[l][i]
// is layer l's pixel over dst[i].
template <bool kStreaming, bool kOpaque>
void ComposeSpanAs(ARGB* dst, int n, ARGB color, const ARGB* const* sources, std::size_t count) {
    int i = 0;
#if defined(__SSE2__)
    // Pixels go one at a time until dst + i lies on a 16-byte boundary, as the aligned and
    // streaming stores below require; a span shorter than that gap is done entirely here.
    for (; i < n && (reinterpret_cast<std::uintptr_t>(dst + i) & 15) != 0; ++i) {
        dst[i] = ComposePixel(color, sources, count, i);
    }
    const __m128i background = _mm_set1_epi32(static_cast<int>(color));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // Over an opaque colour every step gives opaque pixels, whatever the
    // layers: the blend needs no test per group then, and no branch to miss.
    auto over = [](__m128i d, __m128i s) {
        return kOpaque ? simd::OverStraightOntoOpaque(d, s) : simd::OverStraight(d, s);
    };
    auto store = [dst](int k, __m128i v) {
        __m128i* out = reinterpret_cast<__m128i*>(dst + k);
        if constexpr (kStreaming) {
            _mm_stream_si128(out, v);
        } else {
            _mm_store_si128(out, v);
        }
    };
    // Sixteen pixels at a time: layers are mostly transparent or opaque in
    // long runs, and one test settles four groups.
    for (; i + 16 <= n; i += 16) {
        __m128i d0 = background, d1 = background, d2 = background, d3 = background;
        for (std::size_t l = 0; l < count; ++l) {
            const ARGB* src = sources[l] + i;
            const __m128i s0 = Load(src), s1 = Load(src + 4), s2 = Load(src + 8), s3 = Load(src + 12);
            // A layer whose sixteen alpha bytes are all zero is passed over; one whose sixteen are
            // all FF replaces whatever earlier layers built, without blending.
            const __m128i any = _mm_and_si128(_mm_or_si128(_mm_or_si128(s0, s1), _mm_or_si128(s2, s3)), alpha);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xFFFF) continue;
            const __m128i all = _mm_and_si128(_mm_and_si128(_mm_and_si128(s0, s1), _mm_and_si128(s2, s3)), alpha);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(all, alpha)) == 0xFFFF) {
                d0 = s0;
                d1 = s1;
                d2 = s2;
                d3 = s3;
                continue;
            }
            d0 = over(d0, s0);
            d1 = over(d1, s1);
            d2 = over(d2, s2);
            d3 = over(d3, s3);
        }
        store(i, d0);
        store(i + 4, d1);
        store(i + 8, d2);
        store(i + 12, d3);
    }
    // Fewer than sixteen pixels remain: groups of four blend every layer, with no tests.
    for (; i + 4 <= n; i += 4) {
        __m128i d = background;
        for (std::size_t l = 0; l < count; ++l) d = over(d, Load(sources[l] + i));
        store(i, d);
    }
#endif
    // The last one to three pixels, or the whole span when built without SSE2.
    for (; i < n; ++i) dst[i] = ComposePixel(color, sources, count, i);
}

using ComposeSpan = void (*)(ARGB*, int, ARGB, const ARGB* const*, std::size_t);

ComposeSpan ComposeSpanFor(bool streaming, bool opaque) {
    if (streaming) return opaque ? ComposeSpanAs<true, true> : ComposeSpanAs<true, false>;
    return opaque ? ComposeSpanAs<false, true> : ComposeSpanAs<false, false>;
}

}  // namespace

// Returns false and draws nothing when there are more layers than kMaxComposedLayers, the size of
// the fixed arrays below; an empty rectangle draws nothing and succeeds.
bool FillAndComposite(Bitmap& target, const Rect& rect, ARGB color, std::span<const PlacedLayer> layers) {
    if (layers.size() > kMaxComposedLayers) return false;
    if (rect.Width <= 0 || rect.Height <= 0) return true;
    // Large fills use non-temporal stores, which bypass the cache; the fence after the last row
    // orders them before the function returns. The area is taken in 64 bits so it cannot overflow
    // int.
    const bool streaming = std::int64_t{rect.Width} * rect.Height >= kStreamingPixels;
    const ComposeSpan composeSpan = ComposeSpanFor(streaming, (color >> 24) == 0xFF);
    const int right = rect.X + rect.Width;
    struct Clipped {
        const Bitmap* bitmap;
        int left, right, top, bottom;  // target pixels within the rectangle
        int bitmapLeft, bitmapTop;
    };
    Clipped clipped[kMaxComposedLayers];
    std::size_t count = 0;
    for (const PlacedLayer& layer : layers) {
        if (layer.bitmap == nullptr) continue;
        // Clipping in 64 bits keeps left plus width from overflowing int. Null bitmaps and layers
        // that miss the rectangle are dropped, so count never exceeds the number of layers.
        const std::int64_t l = std::max<std::int64_t>(rect.X, layer.left);
        const std::int64_t r = std::min<std::int64_t>(right, std::int64_t{layer.left} + layer.bitmap->GetWidth());
        const std::int64_t t = std::max<std::int64_t>(rect.Y, layer.top);
        const std::int64_t b =
            std::min<std::int64_t>(std::int64_t{rect.Y} + rect.Height, std::int64_t{layer.top} + layer.bitmap->GetHeight());
        if (r <= l || b <= t) continue;
        clipped[count++] = {layer.bitmap, int(l), int(r), int(t), int(b), layer.left, layer.top};
    }
    for (int y = rect.Y; y < rect.Y + rect.Height; ++y) {
        // The row splits at the layers' edges into spans where the same layers cover every pixel.
        int edges[2 + 2 * kMaxComposedLayers];
        std::size_t edgeCount = 0;
        edges[edgeCount++] = rect.X;
        edges[edgeCount++] = right;
        for (std::size_t l = 0; l < count; ++l) {
            if (y < clipped[l].top || y >= clipped[l].bottom) continue;
            edges[edgeCount++] = clipped[l].left;
            edges[edgeCount++] = clipped[l].right;
        }
        // Insertion sort of at most 2 + 2 * count edges; equal neighbours make empty spans, which
        // are skipped. For a rectangle from 0 to 100 and one layer over 20 to 60, the spans are
        // 0-20 with no layer, 20-60 with it, and 60-100 without.
        for (std::size_t k = 1; k < edgeCount; ++k) {
            for (std::size_t j = k; j > 0 && edges[j - 1] > edges[j]; --j) std::swap(edges[j - 1], edges[j]);
        }
        ARGB* row = target.Row(y);
        for (std::size_t e = 0; e + 1 < edgeCount; ++e) {
            const int a = edges[e], b = edges[e + 1];
            if (b <= a) continue;
            const ARGB* sources[kMaxComposedLayers];
            std::size_t sourceCount = 0;
            for (std::size_t l = 0; l < count; ++l) {
                const Clipped& c = clipped[l];
                // A layer joins a span only if it covers all of it; layers keep their given order,
                // so later ones stay on top.
                if (y < c.top || y >= c.bottom || c.left > a || c.right < b) continue;
                sources[sourceCount++] = c.bitmap->Row(y - c.bitmapTop) + (a - c.bitmapLeft);
            }
            composeSpan(row + a, b - a, color, sources, sourceCount);
        }
    }
#if defined(__SSE2__)
    if (streaming) _mm_sfence();
#endif
    return true;
}

}  // namespace kelm::gfx
