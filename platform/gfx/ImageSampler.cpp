#include "platform/gfx/ImageSampler.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Compositor.h"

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
    m_weightX.resize(width);
    const int lo = mapping.left, hi = mapping.right - 1;
    int first = hi, last = lo;
    for (std::size_t i = 0; i < width; ++i) {
        const Taps t = TapsOf(FixedPosition(mapping.xx, mapping.xy, mapping.x0, rect.X + static_cast<int>(i), rect.Y, lo, hi), lo, hi);
        m_leftTap[i] = t.first;
        // A clamped pair reads one pixel twice; weigh it wholly on the left.
        m_weightX[i] = static_cast<std::uint8_t>(t.second == t.first ? 0 : t.weight);
        first = std::min(first, t.first);
        last = std::max(last, t.second);
    }
    m_firstColumn = first;
    m_premultiplied.resize(static_cast<std::size_t>(last - first) + 2);
    for (WeighedRow& row : m_rows) row.channels.resize(width * 4);
    m_out.resize(width);
}

const AxisAlignedSampler::WeighedRow& AxisAlignedSampler::Weigh(int imageRow, WeighedRow& spare) {
    for (const WeighedRow& row : m_rows) {
        if (row.imageRow == imageRow) return row;
    }
    const ARGB* in = m_image.Row(imageRow) + m_firstColumn;
    const std::size_t columns = m_premultiplied.size() - 1;
    for (std::size_t i = 0; i < columns; ++i) m_premultiplied[i] = Premultiply(in[i]);
    m_premultiplied[columns] = m_premultiplied[columns - 1];
    std::uint16_t* out = spare.channels.data();
    const std::size_t width = m_leftTap.size();
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint32_t* tap = &m_premultiplied[static_cast<std::size_t>(m_leftTap[i] - m_firstColumn)];
        const std::uint32_t w1 = m_weightX[i], w0 = 128 - w1;
        const std::uint32_t a = tap[0], b = tap[1];
        out[4 * i + 0] = static_cast<std::uint16_t>((a & 0xFF) * w0 + (b & 0xFF) * w1);
        out[4 * i + 1] = static_cast<std::uint16_t>(((a >> 8) & 0xFF) * w0 + ((b >> 8) & 0xFF) * w1);
        out[4 * i + 2] = static_cast<std::uint16_t>(((a >> 16) & 0xFF) * w0 + ((b >> 16) & 0xFF) * w1);
        out[4 * i + 3] = static_cast<std::uint16_t>((a >> 24) * w0 + (b >> 24) * w1);
    }
    spare.imageRow = imageRow;
    return spare;
}

const std::uint32_t* AxisAlignedSampler::SampleRow(int y) {
    const SourceMapping& m = m_mapping;
    const int lo = m.top, hi = m.bottom - 1;
    const Taps t = TapsOf(FixedPosition(m.yx, m.yy, m.y0, m_rect.X, y, lo, hi), lo, hi);
    const std::uint32_t w1 = t.second == t.first ? 0 : t.weight, w0 = 128 - w1;
    // Keep the row the other tap needs; weigh into the one that is not.
    auto spareFor = [&](int keep) -> WeighedRow& { return m_rows[0].imageRow == keep ? m_rows[1] : m_rows[0]; };
    const WeighedRow& top = Weigh(t.first, spareFor(t.second));
    const WeighedRow& bottom = w1 ? Weigh(t.second, spareFor(t.first)) : top;
    const std::uint16_t* h0 = top.channels.data();
    const std::uint16_t* h1 = bottom.channels.data();
    const std::size_t width = m_out.size();
    for (std::size_t i = 0; i < width; ++i) {
        std::uint32_t pixel = 0;
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t v = (h0[4 * i + c] * w0 + h1[4 * i + c] * w1 + 8192) >> 14;
            pixel |= v << (8 * c);
        }
        m_out[i] = pixel;
    }
    return m_out.data();
}

}  // namespace kelm::gfx
