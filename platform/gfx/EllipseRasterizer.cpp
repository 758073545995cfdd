#include "platform/gfx/EllipseRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelm::gfx {

namespace {

// The largest region a call fills (pixels): a full-HD canvas many times over.
constexpr std::int64_t kMaxRegionPixels = std::int64_t{1} << 26;

}  // namespace

bool DeviceEllipse::FromMap(double cx, double cy, double m11, double m12, double m21, double m22,
                            DeviceEllipse* out) {
    const double det = m11 * m22 - m12 * m21;
    if (!std::isfinite(det) || det == 0.0 || !std::isfinite(cx) || !std::isfinite(cy)) return false;
    // The inverse map takes a device offset (dx, dy) back to the unit circle:
    // u = (dx m22 - dy m21) / det, v = (-dx m12 + dy m11) / det.
    const double i11 = m22 / det, i12 = -m21 / det, i21 = -m12 / det, i22 = m11 / det;
    DeviceEllipse e;
    e.cx = cx;
    e.cy = cy;
    e.a = i11 * i11 + i21 * i21;
    e.b = 2.0 * (i11 * i12 + i21 * i22);
    e.c = i12 * i12 + i22 * i22;
    if (!(e.a > 0.0 && e.c > 0.0 && 4.0 * e.a * e.c - e.b * e.b > 0.0) || !std::isfinite(e.a) ||
        !std::isfinite(e.b) || !std::isfinite(e.c)) {
        return false;
    }
    *out = e;
    return true;
}

double DeviceEllipse::HalfWidth() const { return std::sqrt(c / (a * c - b * b / 4.0)); }
double DeviceEllipse::HalfHeight() const { return std::sqrt(a / (a * c - b * b / 4.0)); }

// One ellipse ready for rows: the chord at vertical offset dy runs from
// cx + shift dy - sqrt(a - k dy^2) / a to cx + shift dy + sqrt(a - k dy^2) / a.
struct EllipseRasterizer::Prepared {
    double cx, cy, a, k, inverseA, shift;
    double halfWidth, halfHeight;
    // Vertical offsets of the leftmost and rightmost points.
    double leftDy, rightDy;

    explicit Prepared(const DeviceEllipse& e)
        : cx(e.cx), cy(e.cy), a(e.a), k(e.a * e.c - e.b * e.b / 4.0), inverseA(1.0 / e.a), shift(-e.b / (2.0 * e.a)) {
        halfWidth = std::sqrt(e.c / k);
        halfHeight = std::sqrt(e.a / k);
        leftDy = e.b * halfWidth / (2.0 * e.c);
        rightDy = -leftDy;
    }

    // The chord at dy; false above and below the ellipse.
    bool Chord(double dy, double* left, double* right) const {
        const double h = a - k * dy * dy;
        if (!(h >= 0.0)) return false;
        const double half = std::sqrt(h) * inverseA;
        const double mid = cx + shift * dy;
        *left = mid - half;
        *right = mid + half;
        return true;
    }

    // In the pixel row [row, row + 1]: the columns [*touchedLeft,
    // *touchedRight) the ellipse reaches and [*fullLeft, *fullRight) it covers
    // whole (a convex shape holds a pixel when it holds its four corners).
    bool Row(int row, int* touchedLeft, int* touchedRight, int* fullLeft, int* fullRight) const {
        const double dy0 = row - cy, dy1 = dy0 + 1.0;
        const double lo = std::max(dy0, -halfHeight), hi = std::min(dy1, halfHeight);
        if (!(hi > lo)) return false;
        double l0, r0, l1, r1;
        if (!Chord(lo, &l0, &r0)) l0 = r0 = cx + shift * lo;
        if (!Chord(hi, &l1, &r1)) l1 = r1 = cx + shift * hi;
        double xMin = std::min(l0, l1), xMax = std::max(r0, r1);
        if (leftDy >= lo && leftDy <= hi) xMin = cx - halfWidth;
        if (rightDy >= lo && rightDy <= hi) xMax = cx + halfWidth;
        *touchedLeft = static_cast<int>(std::floor(xMin));
        *touchedRight = static_cast<int>(std::ceil(xMax));
        *fullLeft = *fullRight = 0;
        if (dy0 >= -halfHeight && dy1 <= halfHeight) {
            const double left = std::ceil(std::max(l0, l1)), right = std::floor(std::min(r0, r1));
            if (right > left) {
                *fullLeft = static_cast<int>(left);
                *fullRight = static_cast<int>(right);
            }
        }
        return true;
    }
};

const std::uint8_t* EllipseRasterizer::Coverage(const DeviceEllipse* ellipses, std::size_t count, const Rect& region,
                                                int* stride) {
    const std::int64_t pixels = std::int64_t{region.Width} * region.Height;
    if (region.Width <= 0 || region.Height <= 0 || pixels > kMaxRegionPixels) return nullptr;
    const int width = region.Width;
    m_mask.assign(static_cast<std::size_t>(pixels), 0);
    m_cellOf.assign(static_cast<std::size_t>(pixels), -1);
    m_cells.clear();
    m_cellPixel.clear();
    *stride = width;

    std::vector<Prepared> prepared;
    prepared.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Prepared p(ellipses[i]);
        if (std::isfinite(p.halfWidth) && std::isfinite(p.halfHeight) && std::isfinite(p.cx) && std::isfinite(p.cy)) {
            prepared.push_back(p);
        }
    }

    // The rows of the region an ellipse reaches.
    auto rows = [&](const Prepared& e, int* first, int* end) {
        const double top = std::floor(e.cy - e.halfHeight), bottom = std::ceil(e.cy + e.halfHeight);
        *first = static_cast<int>(std::clamp(top, double(region.Y), double(region.Y) + region.Height));
        *end = static_cast<int>(std::clamp(bottom, double(region.Y), double(region.Y) + region.Height));
    };
    auto clampColumn = [&](int x) { return std::clamp(x - region.X, 0, width); };

    // Whole pixels first, so that edges inside the union cost nothing.
    for (const Prepared& e : prepared) {
        int first = 0, end = 0;
        rows(e, &first, &end);
        for (int row = first; row < end; ++row) {
            int tl, tr, fl, fr;
            if (!e.Row(row, &tl, &tr, &fl, &fr)) continue;
            const int l = clampColumn(fl), r = clampColumn(fr);
            if (r > l) {
                std::memset(&m_mask[static_cast<std::size_t>(row - region.Y) * width + l], 255,
                            static_cast<std::size_t>(r - l));
            }
        }
    }

    // Edge pixels left partly covered: each ellipse's chords on the sample
    // rows widen the pixel's covered span on each row.
    double left[kSubRows], right[kSubRows];
    for (const Prepared& e : prepared) {
        int first = 0, end = 0;
        rows(e, &first, &end);
        for (int row = first; row < end; ++row) {
            int tl, tr, fl, fr;
            if (!e.Row(row, &tl, &tr, &fl, &fr)) continue;
            std::uint8_t* maskRow = &m_mask[static_cast<std::size_t>(row - region.Y) * width];
            std::int32_t* cellRow = &m_cellOf[static_cast<std::size_t>(row - region.Y) * width];
            bool chords = false;
            const int l = clampColumn(tl), r = clampColumn(tr);
            for (int x = l; x < r; ++x) {
                if (maskRow[x] == 255) continue;
                if (!chords) {
                    chords = true;
                    for (int i = 0; i < kSubRows; ++i) {
                        const double dy = row + (i + 0.5) / kSubRows - e.cy;
                        if (!e.Chord(dy, &left[i], &right[i])) {
                            left[i] = 1e300;
                            right[i] = -1e300;
                        }
                    }
                }
                std::int32_t& index = cellRow[x];
                if (index < 0) {
                    index = static_cast<std::int32_t>(m_cells.size());
                    Cell cell;
                    std::memset(cell.lo, 255, sizeof cell.lo);
                    std::memset(cell.hi, 0, sizeof cell.hi);
                    m_cells.push_back(cell);
                    m_cellPixel.push_back(static_cast<std::int32_t>((row - region.Y) * width + x));
                }
                Cell& cell = m_cells[static_cast<std::size_t>(index)];
                const double pixelLeft = region.X + x;
                for (int i = 0; i < kSubRows; ++i) {
                    const double lo = std::clamp((left[i] - pixelLeft) * 255.0, 0.0, 255.0);
                    const double hi = std::clamp((right[i] - pixelLeft) * 255.0, 0.0, 255.0);
                    if (!(hi > lo)) continue;
                    cell.lo[i] = std::min(cell.lo[i], static_cast<std::uint8_t>(lo + 0.5));
                    cell.hi[i] = std::max(cell.hi[i], static_cast<std::uint8_t>(hi + 0.5));
                }
            }
        }
    }

    for (std::size_t n = 0; n < m_cells.size(); ++n) {
        const Cell& cell = m_cells[n];
        int sum = 0;
        for (int i = 0; i < kSubRows; ++i) sum += cell.hi[i] > cell.lo[i] ? cell.hi[i] - cell.lo[i] : 0;
        m_mask[static_cast<std::size_t>(m_cellPixel[n])] = static_cast<std::uint8_t>((sum + kSubRows / 2) / kSubRows);
    }
    return m_mask.data();
}

}  // namespace kelm::gfx
