#include "platform/gfx/EllipseRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelm::gfx {

namespace {

// The largest region a call fills (pixels): a full-HD canvas many times over.
constexpr std::int64_t kMaxRegionPixels = std::int64_t{1} << 26;

#if defined(__SSE2__)
// Four sample rows' chords as span ends within the pixel, in 1/255 of a
// pixel: rounded, clamped to the pixel, and 255 / 0 where the chord misses it.
inline void SpanEnds(const float* left, const float* right, __m128 pixelLeft, __m128i* lo, __m128i* hi) {
    const __m128 scale = _mm_set1_ps(255.0f), zero = _mm_setzero_ps(), half = _mm_set1_ps(0.5f);
    auto end = [&](const float* x) {
        const __m128 v = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(x), pixelLeft), scale);
        return _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(_mm_max_ps(v, zero), scale), half));
    };
    const __m128i l = end(left), h = end(right);
    const __m128i covered = _mm_cmpgt_epi32(h, l);
    *lo = _mm_or_si128(_mm_and_si128(covered, l), _mm_andnot_si128(covered, _mm_set1_epi32(255)));
    *hi = _mm_and_si128(covered, h);
}
#endif

}  // namespace

// Widens the pixel's covered span on each sample row by the chords there.
void EllipseRasterizer::Widen(Cell& cell, const float* left, const float* right, float pixelLeft) {
#if defined(__SSE2__)
    const __m128 origin = _mm_set1_ps(pixelLeft);
    __m128i lo[4], hi[4];
    for (int q = 0; q < 4; ++q) SpanEnds(left + 4 * q, right + 4 * q, origin, &lo[q], &hi[q]);
    auto bytes = [](const __m128i* v) {
        return _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
    };
    __m128i* cellLo = reinterpret_cast<__m128i*>(cell.lo);
    __m128i* cellHi = reinterpret_cast<__m128i*>(cell.hi);
    _mm_storeu_si128(cellLo, _mm_min_epu8(_mm_loadu_si128(cellLo), bytes(lo)));
    _mm_storeu_si128(cellHi, _mm_max_epu8(_mm_loadu_si128(cellHi), bytes(hi)));
#else
    for (int i = 0; i < kSubRows; ++i) {
        const float lo = std::clamp((left[i] - pixelLeft) * 255.0f, 0.0f, 255.0f);
        const float hi = std::clamp((right[i] - pixelLeft) * 255.0f, 0.0f, 255.0f);
        const int l = static_cast<int>(lo + 0.5f), h = static_cast<int>(hi + 0.5f);
        if (h <= l) continue;
        cell.lo[i] = std::min<std::uint8_t>(cell.lo[i], static_cast<std::uint8_t>(l));
        cell.hi[i] = std::max<std::uint8_t>(cell.hi[i], static_cast<std::uint8_t>(h));
    }
#endif
}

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
    // The chords may be taken in floats.
    bool floatSafe;

    explicit Prepared(const DeviceEllipse& e)
        : cx(e.cx), cy(e.cy), a(e.a), k(e.a * e.c - e.b * e.b / 4.0), inverseA(1.0 / e.a), shift(-e.b / (2.0 * e.a)) {
        halfWidth = std::sqrt(e.c / k);
        halfHeight = std::sqrt(e.a / k);
        leftDy = e.b * halfWidth / (2.0 * e.c);
        rightDy = -leftDy;
        auto fits = [](double v) { return v == 0.0 || (std::fabs(v) > 1e-30 && std::fabs(v) < 1e30); };
        floatSafe = fits(a) && fits(k) && fits(inverseA) && fits(shift) && std::fabs(cx) < 1e7 &&
                    fits(halfWidth) && fits(halfHeight);
    }

    // The chords at count (a multiple of 4) offsets firstDy, firstDy + step,
    // ...; offsets that miss the ellipse get an empty chord (left > right).
    void Chords(double firstDy, double step, int count, float* left, float* right) const {
#if defined(__SSE2__)
        if (floatSafe) {
            // Floats hold the chords' ends to a ten-thousandth of a pixel on
            // any canvas.
            const __m128 va = _mm_set1_ps(static_cast<float>(a)), vk = _mm_set1_ps(static_cast<float>(k));
            const __m128 vInverseA = _mm_set1_ps(static_cast<float>(inverseA));
            const __m128 vShift = _mm_set1_ps(static_cast<float>(shift)), vCx = _mm_set1_ps(static_cast<float>(cx));
            const __m128 zero = _mm_setzero_ps(), outLeft = _mm_set1_ps(1e30f), outRight = _mm_set1_ps(-1e30f);
            const float s = static_cast<float>(step);
            const __m128 steps = _mm_setr_ps(0.0f, s, 2.0f * s, 3.0f * s);
            for (int q = 0; q < count; q += 4) {
                const __m128 dy = _mm_add_ps(_mm_set1_ps(static_cast<float>(firstDy + q * step)), steps);
                const __m128 h = _mm_sub_ps(va, _mm_mul_ps(vk, _mm_mul_ps(dy, dy)));
                const __m128 inside = _mm_cmpge_ps(h, zero);
                const __m128 half = _mm_mul_ps(_mm_sqrt_ps(_mm_max_ps(h, zero)), vInverseA);
                const __m128 mid = _mm_add_ps(vCx, _mm_mul_ps(vShift, dy));
                _mm_storeu_ps(left + q,
                              _mm_or_ps(_mm_and_ps(inside, _mm_sub_ps(mid, half)), _mm_andnot_ps(inside, outLeft)));
                _mm_storeu_ps(right + q,
                              _mm_or_ps(_mm_and_ps(inside, _mm_add_ps(mid, half)), _mm_andnot_ps(inside, outRight)));
            }
            return;
        }
#endif
        for (int i = 0; i < count; ++i) {
            const double dy = firstDy + i * step;
            const double h = a - k * dy * dy;
            const double half = std::sqrt(std::max(h, 0.0)) * inverseA;
            const double mid = cx + shift * dy;
            left[i] = h >= 0.0 ? static_cast<float>(mid - half) : 1e30f;
            right[i] = h >= 0.0 ? static_cast<float>(mid + half) : -1e30f;
        }
    }

    // The chords on the row's sample lines, row + (i + 0.5) / kSubRows.
    void SampleChords(int row, float* left, float* right) const {
        Chords(row + 0.5 / kSubRows - cy, 1.0 / kSubRows, kSubRows, left, right);
    }

    // In the pixel row [row, row + 1], from the chords on its top and bottom
    // lines: the columns [*touchedLeft, *touchedRight) the ellipse reaches and
    // [*fullLeft, *fullRight) it covers whole (a convex shape holds a pixel
    // when it holds its four corners).
    bool Row(int row, float topLeft, float topRight, float bottomLeft, float bottomRight, int* touchedLeft,
             int* touchedRight, int* fullLeft, int* fullRight) const {
        const double dy0 = row - cy, dy1 = dy0 + 1.0;
        const double lo = std::max(dy0, -halfHeight), hi = std::min(dy1, halfHeight);
        if (!(hi > lo)) return false;
        // A line past the top or the bottom: the chord shrinks to that point.
        const bool topInside = topLeft <= topRight, bottomInside = bottomLeft <= bottomRight;
        const double l0 = topInside ? topLeft : cx + shift * lo, r0 = topInside ? topRight : l0;
        const double l1 = bottomInside ? bottomLeft : cx + shift * hi, r1 = bottomInside ? bottomRight : l1;
        double xMin = std::min(l0, l1), xMax = std::max(r0, r1);
        if (leftDy >= lo && leftDy <= hi) xMin = cx - halfWidth;
        if (rightDy >= lo && rightDy <= hi) xMax = cx + halfWidth;
        *touchedLeft = static_cast<int>(std::floor(xMin));
        *touchedRight = static_cast<int>(std::ceil(xMax));
        *fullLeft = *fullRight = 0;
        if (topInside && bottomInside) {
            const double left = std::ceil(std::max(l0, l1)), right = std::floor(std::min(r0, r1));
            if (right > left) {
                *fullLeft = static_cast<int>(left);
                *fullRight = static_cast<int>(right);
            }
        }
        return true;
    }
};

EllipseRasterizer::EllipseRasterizer() = default;
EllipseRasterizer::~EllipseRasterizer() = default;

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

    std::vector<Prepared>& prepared = m_prepared;
    prepared.clear();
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

    // Whole pixels first, so that edges inside the union cost nothing; the
    // rows' edge columns are kept for the second pass.
    m_spans.clear();
    for (std::size_t n = 0; n < prepared.size(); ++n) {
        const Prepared& e = prepared[n];
        int first = 0, end = 0;
        rows(e, &first, &end);
        if (end <= first) continue;
        // The chords on the rows' boundary lines, each shared by two rows.
        const int lines = (end - first + 1 + 3) / 4 * 4;
        if (m_lineLeft.size() < static_cast<std::size_t>(lines)) {
            m_lineLeft.resize(static_cast<std::size_t>(lines));
            m_lineRight.resize(static_cast<std::size_t>(lines));
        }
        e.Chords(first - e.cy, 1.0, lines, m_lineLeft.data(), m_lineRight.data());
        for (int row = first; row < end; ++row) {
            const std::size_t j = static_cast<std::size_t>(row - first);
            int tl, tr, fl, fr;
            if (!e.Row(row, m_lineLeft[j], m_lineRight[j], m_lineLeft[j + 1], m_lineRight[j + 1], &tl, &tr, &fl, &fr)) {
                continue;
            }
            tl = clampColumn(tl);
            tr = clampColumn(tr);
            const int l = clampColumn(fl), r = clampColumn(fr);
            if (r > l) {
                std::memset(&m_mask[static_cast<std::size_t>(row - region.Y) * width + l], 255,
                            static_cast<std::size_t>(r - l));
                if (l > tl) m_spans.push_back({static_cast<std::int32_t>(n), row, tl, l});
                if (tr > r) m_spans.push_back({static_cast<std::int32_t>(n), row, r, tr});
            } else if (tr > tl) {
                m_spans.push_back({static_cast<std::int32_t>(n), row, tl, tr});
            }
        }
    }

    // Edge pixels left partly covered: each ellipse's chords on the sample
    // rows widen the pixel's covered span on each row.
    alignas(16) float left[kSubRows], right[kSubRows];
    for (const RowSpan& span : m_spans) {
        const int row = span.row;
        std::uint8_t* maskRow = &m_mask[static_cast<std::size_t>(row - region.Y) * width];
        std::int32_t* cellRow = &m_cellOf[static_cast<std::size_t>(row - region.Y) * width];
        bool chords = false;
        for (int x = span.touchedLeft; x < span.touchedRight; ++x) {
            if (maskRow[x] == 255) continue;
            if (!chords) {
                chords = true;
                prepared[span.ellipse].SampleChords(row, left, right);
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
            Widen(m_cells[static_cast<std::size_t>(index)], left, right, static_cast<float>(region.X + x));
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
