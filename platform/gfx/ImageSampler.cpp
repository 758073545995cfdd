#include "platform/gfx/ImageSampler.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Compositor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelm::gfx {

namespace {

// The image coordinate of a device pixel centre in 1/128 of a pixel, kept
// within a pixel of the readable range (beyond it the taps repeat the edge
// pixel, whatever the weight).
inline std::int64_t FixedPosition(double a, double b, double c, int x, int y, int lo, int hi) {
    double u = a * (x + 0.5) + b * (y + 0.5) + c - 0.5;
    u = std::clamp(u, lo - 1.0, hi + 1.0);
    return static_cast<std::int64_t>(std::floor(u * 128.0));
}

struct Taps {
    int first;
    int second;
    std::uint32_t weight;  // of the second, 0..127
};

inline Taps TapsOf(std::int64_t fixed, int lo, int hi) {
    const std::int64_t index = fixed >> 7;
    return Taps{static_cast<int>(std::clamp<std::int64_t>(index, lo, hi)),
                static_cast<int>(std::clamp<std::int64_t>(index + 1, lo, hi)),
                static_cast<std::uint32_t>(fixed & 127)};
}

}  // namespace

std::uint32_t SampleBilinear(const Bitmap& image, const SourceMapping& m, int x, int y) {
    const Taps tx = TapsOf(FixedPosition(m.xx, m.xy, m.x0, x, y, m.left, m.right - 1), m.left, m.right - 1);
    const Taps ty = TapsOf(FixedPosition(m.yx, m.yy, m.y0, x, y, m.top, m.bottom - 1), m.top, m.bottom - 1);
    const std::uint32_t p[4] = {Premultiply(image.Row(ty.first)[tx.first]), Premultiply(image.Row(ty.first)[tx.second]),
                                Premultiply(image.Row(ty.second)[tx.first]), Premultiply(image.Row(ty.second)[tx.second])};
    const std::uint32_t wx[2] = {128 - tx.weight, tx.weight};
    const std::uint32_t wy[2] = {128 - ty.weight, ty.weight};
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t sum = 8192;
        for (int j = 0; j < 2; ++j) {
            // Horizontal first, as the axis-aligned sampler does; the sum is the same.
            const std::uint32_t h = ((p[2 * j] >> shift) & 0xFF) * wx[0] + ((p[2 * j + 1] >> shift) & 0xFF) * wx[1];
            sum += h * wy[j];
        }
        out |= (sum >> 14) << shift;
    }
    return out;
}

AxisAlignedSampler::AxisAlignedSampler(const Bitmap& image, const SourceMapping& mapping, const Rect& rect)
    : m_image(image), m_mapping(mapping), m_rect(rect) {
    const std::size_t width = static_cast<std::size_t>(rect.Width);
    m_leftTap.resize(width);
    m_weightsX.resize(width);
    const int lo = mapping.left, hi = mapping.right - 1;
    int first = hi, last = lo;
    for (std::size_t i = 0; i < width; ++i) {
        const Taps t = TapsOf(FixedPosition(mapping.xx, mapping.xy, mapping.x0, rect.X + static_cast<int>(i), rect.Y, lo, hi), lo, hi);
        m_leftTap[i] = t.first;
        // A clamped pair reads one pixel twice; weigh it wholly on the left.
        const std::uint32_t w1 = t.second == t.first ? 0 : t.weight;
        m_weightsX[i] = (128 - w1) | (w1 << 16);
        first = std::min(first, t.first);
        last = std::max(last, t.second);
    }
    m_firstColumn = first;
    m_lastColumn = last;
    m_tapAt.resize(width);
    const std::size_t span = static_cast<std::size_t>(last - first) + 1;
    m_tapsOnly = span > 2 * width;
    if (m_tapsOnly) {
        m_premultiplied.resize(2 * width);
        for (std::size_t i = 0; i < width; ++i) m_tapAt[i] = static_cast<std::uint32_t>(2 * i);
    } else {
        // One more than the taps reach, so that a right tap of weight 0 can always be read.
        m_premultiplied.resize(span + 1);
        for (std::size_t i = 0; i < width; ++i) m_tapAt[i] = static_cast<std::uint32_t>(m_leftTap[i] - first);
    }
    // Whole groups of four columns, so that the blending can run four at a time.
    for (WeighedRow& row : m_rows) row.channels.assign((width + 3) / 4 * 16, 0);
    m_out.resize(width);
}

const AxisAlignedSampler::WeighedRow& AxisAlignedSampler::Weigh(int imageRow, WeighedRow& spare) {
    for (const WeighedRow& row : m_rows) {
        if (row.imageRow == imageRow) return row;
    }
    if (m_tapsOnly) {
        const ARGB* in = m_image.Row(imageRow);
        for (std::size_t i = 0; i < m_leftTap.size(); ++i) {
            // A right tap past the last column has weight 0: any pixel will do.
            m_premultiplied[2 * i] = Premultiply(in[m_leftTap[i]]);
            m_premultiplied[2 * i + 1] = Premultiply(in[std::min(m_leftTap[i] + 1, m_lastColumn)]);
        }
    } else {
        PremultiplySpan(m_image.Row(imageRow) + m_firstColumn);
    }
    return WeighHorizontally(imageRow, spare);
}

void AxisAlignedSampler::PremultiplySpan(const ARGB* in) {
    const std::size_t columns = m_premultiplied.size() - 1;
    std::size_t k = 0;
#if defined(__SSE2__)
    // Canvas layers are mostly transparent or opaque: four pixels at a time there.
    for (; k + 4 <= columns; k += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
        __m128i* out = reinterpret_cast<__m128i*>(m_premultiplied.data() + k);
        if (simd::AllTransparent(p)) {
            _mm_storeu_si128(out, _mm_setzero_si128());
        } else if (simd::AllOpaque(p)) {
            _mm_storeu_si128(out, p);
        } else {
            for (std::size_t j = k; j < k + 4; ++j) m_premultiplied[j] = Premultiply(in[j]);
        }
    }
#endif
    for (; k < columns; ++k) m_premultiplied[k] = Premultiply(in[k]);
    m_premultiplied[columns] = m_premultiplied[columns - 1];
}

const AxisAlignedSampler::WeighedRow& AxisAlignedSampler::WeighHorizontally(int imageRow, WeighedRow& spare) {
    std::uint16_t* out = spare.channels.data();
    const std::size_t width = m_leftTap.size();
    const std::uint32_t* taps = m_premultiplied.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Per column: the two taps' channels interleaved as 16-bit pairs, times the
    // pair of weights, summed per channel.
    auto column = [&](std::size_t k) {
        const std::uint32_t* tap = taps + m_tapAt[k];
        const __m128i pair = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(tap[0])),
                                               _mm_cvtsi32_si128(static_cast<int>(tap[1])));
        return _mm_madd_epi16(_mm_unpacklo_epi8(pair, zero), _mm_set1_epi32(static_cast<int>(m_weightsX[k])));
    };
    for (; i + 2 <= width; i += 2) {
        const std::uint32_t* t0 = taps + m_tapAt[i];
        const std::uint32_t* t1 = taps + m_tapAt[i + 1];
        __m128i sums = zero;
        if ((t0[0] | t0[1] | t1[0] | t1[1]) != 0) sums = _mm_packs_epi32(column(i), column(i + 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), sums);
    }
#endif
    for (; i < width; ++i) {
        const std::uint32_t* tap = taps + m_tapAt[i];
        const std::uint32_t w0 = m_weightsX[i] & 0xFFFF, w1 = m_weightsX[i] >> 16;
        for (int c = 0; c < 4; ++c) {
            out[4 * i + c] =
                static_cast<std::uint16_t>(((tap[0] >> (8 * c)) & 0xFF) * w0 + ((tap[1] >> (8 * c)) & 0xFF) * w1);
        }
    }
    spare.imageRow = imageRow;
    return spare;
}

void AxisAlignedSampler::RowsFor(int y, const std::uint16_t** first, const std::uint16_t** second,
                                 std::uint32_t* weight) {
    const SourceMapping& m = m_mapping;
    const int lo = m.top, hi = m.bottom - 1;
    const Taps t = TapsOf(FixedPosition(m.yx, m.yy, m.y0, m_rect.X, y, lo, hi), lo, hi);
    *weight = t.second == t.first ? 0 : t.weight;
    // Keep the row the other tap needs; weigh into the one that is not.
    auto spareFor = [&](int keep) -> WeighedRow& { return m_rows[0].imageRow == keep ? m_rows[1] : m_rows[0]; };
    const WeighedRow& top = Weigh(t.first, spareFor(t.second));
    const WeighedRow& bottom = *weight ? Weigh(t.second, spareFor(t.first)) : top;
    *first = top.channels.data();
    *second = bottom.channels.data();
}

namespace {

inline std::uint32_t BlendVertically(const std::uint16_t* h0, const std::uint16_t* h1, std::uint32_t w0,
                                     std::uint32_t w1) {
    std::uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) pixel |= ((h0[c] * w0 + h1[c] * w1 + 8192) >> 14) << (8 * c);
    return pixel;
}

}  // namespace

const std::uint32_t* AxisAlignedSampler::SampleRow(int y) {
    const std::uint16_t *h0 = nullptr, *h1 = nullptr;
    std::uint32_t w1 = 0;
    RowsFor(y, &h0, &h1, &w1);
    const std::size_t width = m_out.size();
    for (std::size_t i = 0; i < width; ++i) m_out[i] = BlendVertically(h0 + 4 * i, h1 + 4 * i, 128 - w1, w1);
    return m_out.data();
}

void AxisAlignedSampler::CompositeRow(Bitmap& target, int y, CompositingMode mode) {
    const std::uint16_t *h0 = nullptr, *h1 = nullptr;
    std::uint32_t w1 = 0;
    RowsFor(y, &h0, &h1, &w1);
    const std::uint32_t w0 = 128 - w1;
    ARGB* dst = target.Row(y) + m_rect.X;
    const bool copy = mode == CompositingMode::SourceCopy;
    const std::size_t width = m_out.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i weights = _mm_set1_epi32(static_cast<int>(w0 | (w1 << 16)));
    const __m128i round = _mm_set1_epi32(8192);
    auto blend = [&](__m128i a, __m128i b) {
        return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights), round), 14);
    };
    auto blendHigh = [&](__m128i a, __m128i b) {
        return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights), round), 14);
    };
    for (; i + 4 <= width; i += 4) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h0 + 4 * i));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h0 + 4 * i + 8));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h1 + 4 * i));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h1 + 4 * i + 8));
        const __m128i any = _mm_or_si128(_mm_or_si128(a0, a1), _mm_or_si128(b0, b1));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF) {
            // Transparent: over leaves the target, copy writes transparent black.
            if (copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_setzero_si128());
            continue;
        }
        const __m128i low = _mm_packs_epi32(blend(a0, b0), blendHigh(a0, b0));
        const __m128i high = _mm_packs_epi32(blend(a1, b1), blendHigh(a1, b1));
        const __m128i pixels = _mm_packus_epi16(low, high);
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        if (simd::AllOpaque(pixels)) {
            _mm_storeu_si128(out, pixels);
            continue;
        }
        if (!copy) {
            const __m128i d = _mm_loadu_si128(out);
            if (simd::AllOpaque(d)) {
                _mm_storeu_si128(out, simd::OverPremultipliedOntoOpaque(d, pixels));
                continue;
            }
        }
        alignas(16) std::uint32_t p[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(p), pixels);
        for (int k = 0; k < 4; ++k) dst[i + k] = copy ? Unpremultiply(p[k]) : BlendOverPremultiplied(dst[i + k], p[k]);
    }
#endif
    for (; i < width; ++i) {
        const std::uint32_t p = BlendVertically(h0 + 4 * i, h1 + 4 * i, w0, w1);
        dst[i] = copy ? Unpremultiply(p) : BlendOverPremultiplied(dst[i], p);
    }
}

}  // namespace kelm::gfx
