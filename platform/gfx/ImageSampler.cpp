#include "platform/gfx/ImageSampler.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/gfx/Compositor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define KELM_SAMPLER_AVX2 1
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

std::atomic<int> g_laneLimit{8};

#if defined(KELM_SAMPLER_AVX2)
bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

bool UseAvx2() { return g_laneLimit.load(std::memory_order_relaxed) >= 8 && HasAvx2(); }

// Four device columns at a time, over the first `columns` columns, whose
// taps lie within eight pixels of each group's first left tap: the picks say
// where each column's two taps stand in those eight. The taps are picked
// from one load, their bytes paired and weighed as the SSE2 step does.
__attribute__((target("avx2"))) void WeighColumnsAvx2(const std::uint32_t* taps, const std::uint32_t* tapAt,
                                                      const std::uint64_t* picks, const std::uint32_t* weightsX,
                                                      std::size_t columns, std::uint16_t* out) {
    // Within each 128-bit half, two (left, right) pixel pairs as bytes
    // interleaved per channel: B of left, B of right, G of left, ...
    const __m256i pairBytes = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6,
                                               3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lowColumns = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i highColumns = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    for (std::size_t i = 0; i < columns; i += 4) {
        // Pixels: left and right tap of columns 0, 1 | of columns 2, 3.
        const __m256i pick = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(picks + i / 4)));
        const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + tapAt[i]));
        const __m256i pairs = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(window, pick), pairBytes);
        const __m256i weights = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weightsX + i)));
        // Columns 0 | 2 in the low bytes' products, 1 | 3 in the high ones'.
        const __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi8(pairs, zero),
                                              _mm256_permutevar8x32_epi32(weights, lowColumns));
        const __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi8(pairs, zero),
                                               _mm256_permutevar8x32_epi32(weights, highColumns));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), _mm256_packs_epi32(low, high));
    }
}

inline __attribute__((target("avx2"))) __m256i SpreadAlpha256(__m256i px) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// simd::OverPremultipliedOntoOpaque on eight pixels.
inline __attribute__((target("avx2"))) __m256i OverPremultipliedOntoOpaque256(__m256i d, __m256i p) {
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255), half = _mm256_set1_epi16(128);
    auto half2 = [&](__m256i d16, __m256i p16) __attribute__((target("avx2"))) {
        const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(d16, _mm256_sub_epi16(full, SpreadAlpha256(p16))), half);
        return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
    };
    const __m256i low = half2(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(p, zero));
    const __m256i high = half2(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(p, zero));
    const __m256i out = _mm256_adds_epu8(_mm256_packus_epi16(low, high), p);
    return _mm256_or_si256(out, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

inline __attribute__((target("avx2"))) bool AllOpaque256(__m256i px) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(px, alpha), alpha)) == -1;
}

// CompositeRow's blend of two weighed rows, eight device columns at a time.
// Returns the columns done; the rest is left to the four-column step.
__attribute__((target("avx2"))) std::size_t CompositeColumnsAvx2(const std::uint16_t* h0, const std::uint16_t* h1,
                                                                 std::uint32_t w0, std::uint32_t w1, ARGB* dst,
                                                                 std::size_t width, bool copy) {
    const __m256i weights = _mm256_set1_epi32(static_cast<int>(w0 | (w1 << 16)));
    const __m256i round = _mm256_set1_epi32(8192);
    auto blend = [&](__m256i a, __m256i b, bool high) __attribute__((target("avx2"))) {
        const __m256i pairs = high ? _mm256_unpackhi_epi16(a, b) : _mm256_unpacklo_epi16(a, b);
        return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, weights), round), 14);
    };
    std::size_t i = 0;
    for (; i + 8 <= width; i += 8) {
        const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0 + 4 * i));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0 + 4 * i + 16));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1 + 4 * i));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1 + 4 * i + 16));
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(a0, a1), _mm256_or_si256(b0, b1));
        if (_mm256_testz_si256(any, any)) {
            if (copy) _mm256_storeu_si256(out, _mm256_setzero_si256());
            continue;
        }
        // Within each half the blends and packs keep column order; the
        // halves' middle quarters then trade places.
        const __m256i first = _mm256_packs_epi32(blend(a0, b0, false), blend(a0, b0, true));
        const __m256i second = _mm256_packs_epi32(blend(a1, b1, false), blend(a1, b1, true));
        const __m256i pixels = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), _MM_SHUFFLE(3, 1, 2, 0));
        if (AllOpaque256(pixels)) {
            _mm256_storeu_si256(out, pixels);
            continue;
        }
        if (!copy) {
            const __m256i d = _mm256_loadu_si256(out);
            if (AllOpaque256(d)) {
                _mm256_storeu_si256(out, OverPremultipliedOntoOpaque256(d, pixels));
                continue;
            }
        }
        alignas(32) std::uint32_t p[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(p), pixels);
        for (int k = 0; k < 8; ++k) dst[i + k] = copy ? Unpremultiply(p[k]) : BlendOverPremultiplied(dst[i + k], p[k]);
    }
    return i;
}
#endif

}  // namespace

void AxisAlignedSampler::LimitLanes(int lanes) { g_laneLimit.store(lanes, std::memory_order_relaxed); }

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
    // Beyond the taps, room for one more load of eight pixels.
    if (m_tapsOnly) {
        m_premultiplied.resize(2 * width + kTapPadding);
        for (std::size_t i = 0; i < width; ++i) m_tapAt[i] = static_cast<std::uint32_t>(2 * i);
    } else {
        // One more than the taps reach, so that a right tap of weight 0 can always be read.
        m_premultiplied.resize(span + 1 + kTapPadding);
        for (std::size_t i = 0; i < width; ++i) m_tapAt[i] = static_cast<std::uint32_t>(m_leftTap[i] - first);
    }
    // Groups of four columns whose taps one load of eight pixels holds, from
    // the first column on (an image scaled far down or mirrored has none).
    m_tapPicks.reserve(width / 4);
    for (std::size_t i = 0; i + 4 <= width; i += 4) {
        std::uint64_t picks = 0;
        bool near = true;
        for (std::size_t j = 0; j < 4; ++j) {
            const std::uint32_t offset = m_tapAt[i + j] - m_tapAt[i];  // wraps where the taps run backwards
            near = near && offset <= 6;
            picks |= (std::uint64_t{offset} | (std::uint64_t{offset + 1} << 8)) << (16 * j);
        }
        if (!near) break;
        m_tapPicks.push_back(picks);
    }
    m_pickedColumns = 4 * m_tapPicks.size();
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
    const std::size_t columns = m_premultiplied.size() - 1 - kTapPadding;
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
#if defined(KELM_SAMPLER_AVX2)
    if (UseAvx2()) {
        WeighColumnsAvx2(taps, m_tapAt.data(), m_tapPicks.data(), m_weightsX.data(), m_pickedColumns, out);
        i = m_pickedColumns;
    }
#endif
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
#if defined(KELM_SAMPLER_AVX2)
    if (UseAvx2()) i = CompositeColumnsAvx2(h0, h1, w0, w1, dst, width, copy);
#endif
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
