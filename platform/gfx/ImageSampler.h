#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Types.h"

// Bilinear sampling of a straight-alpha image into premultiplied pixels, read
// straight from the image. A device pixel (x, y) samples the image at
//   u = xx (x + 0.5) + xy (y + 0.5) + x0 - 0.5,  v = yx (x + 0.5) + yy (y + 0.5) + y0 - 0.5
// (pixel centres at integers), with weights in 1/128 and the image's edge
// pixels repeated beyond the source rectangle. Each channel is
//   (sum over the four taps of premultiplied tap * weightX * weightY + 8192) >> 14,
// so a flat colour stays exactly itself. The general and the axis-aligned
// sampler give the same pixel for the same mapping, bit for bit.
namespace kelm::gfx {

struct SourceMapping {
    // Device pixel centres to image coordinates.
    double xx = 1.0, xy = 0.0, x0 = 0.0;
    double yx = 0.0, yy = 1.0, y0 = 0.0;
    // The image pixels that may be read: [left, right) x [top, bottom), not empty.
    int left = 0, top = 0, right = 0, bottom = 0;

    bool IsAxisAligned() const { return xy == 0.0 && yx == 0.0; }
};

// Any affine mapping, one pixel at a time.
std::uint32_t SampleBilinear(const Bitmap& image, const SourceMapping& mapping, int x, int y);

// An axis-aligned mapping over a rectangle of device pixels, row by row: the
// horizontal taps are found once per column and each image row is weighed
// horizontally once, however many device rows use it.
class AxisAlignedSampler {
public:
    // rect: the device pixels to sample, not empty.
    AxisAlignedSampler(const Bitmap& image, const SourceMapping& mapping, const Rect& rect);

    // Premultiplied pixels of device row y (within the rectangle), rect.Width of them.
    const std::uint32_t* SampleRow(int y);
    // Samples device row y and blends it onto the target's row y at the
    // rectangle's columns, as CompositePremultiplied would, skipping the work
    // where the image is transparent.
    void CompositeRow(Bitmap& target, int y, CompositingMode mode);

    // Keeps the sampler to vectors of at most this many pixels (8 AVX2, 4
    // SSE2), so that every form the processor has can be checked; by default
    // it takes the widest.
    static void LimitLanes(int lanes);

private:
    static constexpr std::size_t kTapPadding = 8;

    struct WeighedRow {
        int imageRow = -1;
        std::vector<std::uint16_t> channels;  // 4 per device column: sums of tap x weight, B G R A
    };
    const WeighedRow& Weigh(int imageRow, WeighedRow& spare);
    void PremultiplySpan(const ARGB* in);
    const WeighedRow& WeighHorizontally(int imageRow, WeighedRow& spare);
    // The two weighed rows device row y blends, and the weight of the second.
    void RowsFor(int y, const std::uint16_t** first, const std::uint16_t** second, std::uint32_t* weight);

    const Bitmap& m_image;
    const SourceMapping& m_mapping;
    Rect m_rect;
    std::vector<int> m_leftTap;    // per device column: image column of the left tap
    std::vector<std::uint32_t> m_weightsX;  // per device column: left weight | right weight << 16
    // Per device column: where its left tap stands in m_premultiplied, the right
    // tap after it.
    std::vector<std::uint32_t> m_tapAt;
    // Per group of four columns from the first: where each column's two taps
    // stand among the eight pixels from the group's first tap, a byte each.
    std::vector<std::uint64_t> m_tapPicks;
    std::size_t m_pickedColumns = 0;
    // One image row premultiplied: every column the taps span, or, where the
    // taps lie far apart (an image scaled far down), only the two taps of each
    // device column, so that the work follows the device columns and not the
    // image's width.
    std::vector<std::uint32_t> m_premultiplied;
    bool m_tapsOnly = false;
    int m_firstColumn = 0;
    int m_lastColumn = 0;
    WeighedRow m_rows[2];
    std::vector<std::uint32_t> m_out;
};

}  // namespace kelm::gfx
