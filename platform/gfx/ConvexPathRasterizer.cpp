#include "platform/gfx/ConvexPathRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/gfx/GraphicsPath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelm::gfx {

namespace {

// Largest distance of a flattened curve from the true one (pixels), Cairo's.
constexpr double kTolerance = 0.1;
// Pieces one curve may be cut into; a curve needing more is far larger than
// the shapes this rasteriser is for.
constexpr int kMaxPiecesPerCurve = 1024;

inline int CeilOfNonNegative(double v) {
    const int i = static_cast<int>(v);
    return i < v ? i + 1 : i;
}

inline int CeilOfNonNegative(float v) {
    const int i = static_cast<int>(v);
    return static_cast<float>(i) < v ? i + 1 : i;
}

// v within [lo, hi], in registers (std::clamp goes through references).
inline float Clamp(float v, float lo, float hi) {
    v = v < lo ? lo : v;
    return v > hi ? hi : v;
}

inline std::uint8_t CoverageByte(float sum) {
    return static_cast<std::uint8_t>(static_cast<int>(std::min(std::fabs(sum), 1.0f) * 255.0f + 0.5f));
}

// One figure: a start point, then lines and Bezier triples, closed (or not:
// a fill closes it) at the end only.
bool IsOneFigure(const DevicePath& path) {
    const std::size_t n = path.points.size();
    if (n == 0 || (path.types[0] & ~GraphicsPath::kCloseFlag) != GraphicsPath::kStart) return false;
    for (std::size_t i = 1; i < n; ++i) {
        if ((path.types[i] & ~GraphicsPath::kCloseFlag) == GraphicsPath::kStart) return false;
        if ((path.types[i - 1] & GraphicsPath::kCloseFlag) != 0) return false;
    }
    return true;
}

// Convex: every turn goes the same way (straight runs aside, reversals not
// allowed), and the edges' direction turns once around: their vertical
// direction changes twice, so no row crosses the figure more than twice and
// the winding number is 0 or 1 everywhere. Points made in floats put
// straight runs off line by rounding: a turn of less than about a
// thousandth of a radian counts as straight; it could hide no more than a
// sliver of that angle.
bool IsConvex(const DevicePath::Pt* points, std::size_t n) {
    if (n < 2) return true;
    // The first edge of some length, and where the walk starts from.
    std::size_t i = 1;
    while (i < n && points[i].x == points[0].x && points[i].y == points[0].y) ++i;
    if (i == n) return true;
    const double firstX = points[i].x - points[0].x, firstY = points[i].y - points[0].y;
    double prevX = firstX, prevY = firstY;
    int turn = 0;
    bool lastDown = firstY > 0.0;
    bool haveY = firstY != 0.0;
    int ySignChanges = 0;
    auto step = [&](double ex, double ey) {
        const double cross = prevX * ey - prevY * ex;
        if (!((turn > 0 && cross > 0.0) || (turn < 0 && cross < 0.0))) {
            const double tolerance = 1e-3 * (std::fabs(prevX) + std::fabs(prevY)) * (std::fabs(ex) + std::fabs(ey));
            if (std::fabs(cross) <= tolerance) {
                if (prevX * ex + prevY * ey < 0.0) return false;
            } else if (turn != 0) {
                return false;
            } else {
                turn = cross > 0.0 ? 1 : -1;
            }
        }
        if (ey != 0.0) {
            const bool down = ey > 0.0;
            ySignChanges += haveY && down != lastDown;
            lastDown = down;
            haveY = true;
        }
        prevX = ex;
        prevY = ey;
        return true;
    };
    // Each edge after the first, the closing one last, then the turn back
    // onto the first.
    DevicePath::Pt a = points[i];
    for (std::size_t k = i + 1; k <= n; ++k) {
        const DevicePath::Pt& b = points[k < n ? k : 0];
        const double ex = b.x - a.x, ey = b.y - a.y;
        a = b;
        if (ex == 0.0 && ey == 0.0) continue;
        if (!step(ex, ey)) return false;
    }
    if (!step(firstX, firstY)) return false;
    return ySignChanges <= 2;
}

// The part of an edge within one row of cells, from x0 to x1 (not negative,
// so truncation is the floor), covering the height |d| with the sign of its
// direction: the area right of it in each cell it passes, as that cell's
// share and, through the carry into the next cells, every later cell's.
// Region coordinates are small: floats hold them to a ten-thousandth of a
// pixel.
[[gnu::always_inline]] inline void AddRowPiece(float* cells, float x0, float x1, float d) {
    const float lo = std::min(x0, x1), hi = std::max(x0, x1);
    const int i0 = static_cast<int>(lo), hiFloor = static_cast<int>(hi);
    if (hiFloor == i0 || (hiFloor == i0 + 1 && hi == static_cast<float>(hiFloor))) {
        // Within one cell: the share right of the edge's mean position.
        const float right = d * (0.5f * (x0 + x1) - static_cast<float>(i0));
        cells[i0] += d - right;
        cells[i0 + 1] += right;
        return;
    }
    // Across cells: the share right of the edge grows as a quadratic in the
    // first and the last cell and linearly in between.
    const int i1 = CeilOfNonNegative(hi);
    const float step = d / (hi - lo);
    const float f0 = 1.0f - (lo - static_cast<float>(i0)), f1 = hi - static_cast<float>(i1 - 1);
    const float first = 0.5f * step * f0 * f0;
    const float last = 0.5f * step * f1 * f1;
    cells[i0] += first;
    if (i1 == i0 + 2) {
        cells[i0 + 1] += d - first - last;
    } else {
        const float second = step * (0.5f + f0);
        cells[i0 + 1] += second - first;
        for (int k = i0 + 2; k < i1 - 1; ++k) cells[k] += step;
        const float beforeLast = second + static_cast<float>(i1 - i0 - 3) * step;
        cells[i1 - 1] += d - beforeLast - last;
    }
    cells[i1] += last;
}

// An edge with 0 <= y0 < y1 <= height and both ends within [0, width], cut
// at the rows' boundaries: piece(row, x0, x1, d) for the part within each
// row it crosses, top to bottom, d being the part's height signed by the
// edge's direction. The height is read where it is needed, from the caller's
// member: held in a register, it pushes the piece buffer out of one.
template <typename PieceFn>
[[gnu::always_inline]] inline void CutIntoRows(float width, const int& height, float x0, float y0, float x1, float y1,
                                               float direction, PieceFn&& piece) {
    const int firstRow = static_cast<int>(y0);
    if (y1 <= static_cast<float>(firstRow + 1)) {
        piece(firstRow, x0, x1, direction * (y1 - y0));
        return;
    }
    const float dxdy = (x1 - x0) / (y1 - y0);
    auto xAt = [&](int y) { return Clamp(x0 + dxdy * (static_cast<float>(y) - y0), 0.0f, width); };
    // The first row from y0 down to its bottom, whole rows, then the last
    // row down to y1.
    float x = xAt(firstRow + 1);
    piece(firstRow, x0, x, direction * (static_cast<float>(firstRow + 1) - y0));
    const int lastRow = std::min(CeilOfNonNegative(y1) - 1, height - 1);
    for (int y = firstRow + 1; y < lastRow; ++y) {
        const float next = xAt(y + 1);
        piece(y, x, next, direction);
        x = next;
    }
    piece(lastRow, x, x1, direction * (std::min(y1, static_cast<float>(lastRow + 1)) - static_cast<float>(lastRow)));
}

}  // namespace

// The figure as a polygon in region coordinates, curves cut into chords,
// closed back onto its first point.
bool ConvexPathRasterizer::Flatten(const DevicePath& path, double originX, double originY) {
    m_points.clear();
    const std::size_t n = path.points.size();
    m_points.reserve(4 * n);
    double x = path.points[0].x - originX, y = path.points[0].y - originY;
    m_points.push_back({x, y});
    std::size_t i = 1;
    while (i < n) {
        const DevicePath::Pt& p0 = path.points[i];
        if ((path.types[i] & ~GraphicsPath::kCloseFlag) != GraphicsPath::kBezier || i + 2 >= n) {
            x = p0.x - originX;
            y = p0.y - originY;
            m_points.push_back({x, y});
            ++i;
            continue;
        }
        const DevicePath::Pt &p1 = path.points[i + 1], &p2 = path.points[i + 2];
        const double px = p0.x - originX, py = p0.y - originY, qx = p1.x - originX, qy = p1.y - originY;
        const double rx = p2.x - originX, ry = p2.y - originY;
        // A cubic cut into n equal parameter steps strays from its chords by at
        // most 3/4 of its largest second difference over n^2.
        const double e1x = x - 2.0 * px + qx, e1y = y - 2.0 * py + qy;
        const double e2x = px - 2.0 * qx + rx, e2y = py - 2.0 * qy + ry;
        // pieces^4 >= (0.75 / tolerance)^2 (largest second difference)^2, in
        // floats: a count needs no more.
        const auto squared = static_cast<float>(std::max(e1x * e1x + e1y * e1y, e2x * e2x + e2y * e2y));
        const float pieces = std::sqrt(std::sqrt(squared) * static_cast<float>(0.75 / kTolerance));
        if (!(pieces <= static_cast<float>(kMaxPiecesPerCurve))) return false;
        const int count = std::max(1, CeilOfNonNegative(pieces));
        const double ax = rx - x + 3.0 * (px - qx), ay = ry - y + 3.0 * (py - qy);
        const double bx = 3.0 * e1x, by = 3.0 * e1y;
        const double cx = 3.0 * (px - x), cy = 3.0 * (py - y);
        const double step = 1.0 / count;
        for (int k = 1; k < count; ++k) {
            const double t = k * step;
            m_points.push_back({((ax * t + bx) * t + cx) * t + x, ((ay * t + by) * t + cy) * t + y});
        }
        x = rx;
        y = ry;
        m_points.push_back({x, y});
        i += 3;
    }
    m_points.push_back(m_points.front());
    return true;
}

// The polygon's edges when it lies within the region, with nothing to clip,
// in floats, which hold region coordinates to a ten-thousandth of a pixel.
// They are cut into row pieces first; then each piece's shares, which fall
// on at most three neighbouring cells but for a piece crossing more than
// two cell boundaries, are worked out four pieces at a time and added in
// the pieces' order.
void ConvexPathRasterizer::AddInsideEdges() {
    const auto width = static_cast<float>(m_width), height = static_cast<float>(m_height);
    const std::ptrdiff_t stride = m_stride;
    // A convex figure crosses each row twice: its edges make at most two
    // pieces a row besides one piece each.
    const std::size_t capacity = m_points.size() + 2 * static_cast<std::size_t>(m_height) + 8;
    if (m_pieces.size() < capacity) m_pieces.resize(capacity);
    Piece* pieces = m_pieces.data();
    std::size_t count = 0;
    auto add = [&](int row, float x0, float x1, float d) __attribute__((always_inline)) {
        if (count < capacity) {
            pieces[count++] = {x0, x1, d, static_cast<std::int32_t>(row * stride)};
        } else {
            AddRowPiece(m_cells.data() + row * stride, x0, x1, d);
        }
    };
    // Points on a curve may stray past the region's side by rounding.
    auto at = [&](const Pt& p, float* x, float* y) {
        *x = Clamp(static_cast<float>(p.x), 0.0f, width);
        *y = Clamp(static_cast<float>(p.y), 0.0f, height);
    };
    float x0, y0;
    at(m_points[0], &x0, &y0);
    for (std::size_t i = 1; i < m_points.size(); ++i) {
        float x1, y1;
        at(m_points[i], &x1, &y1);
        if (y0 < y1) {
            CutIntoRows(width, m_height, x0, y0, x1, y1, 1.0f, add);
        } else if (y0 > y1) {
            CutIntoRows(width, m_height, x1, y1, x0, y0, -1.0f, add);
        }
        x0 = x1;
        y0 = y1;
    }
    AddPieces(count);
}

// Each piece's shares of its cells (AddRowPiece's, the same floats in the
// same order), four pieces at a time where the processor allows.
void ConvexPathRasterizer::AddPieces(std::size_t count) {
    float* cells = m_cells.data();
    const Piece* pieces = m_pieces.data();
    std::size_t k = 0;
#if defined(__SSE2__)
    // One load takes a piece's four fields as the lanes x0, x1, d, rowStart.
    static_assert(std::is_standard_layout_v<Piece> && sizeof(Piece) == 4 * sizeof(float) &&
                  offsetof(Piece, x1) == 4 && offsetof(Piece, d) == 8 && offsetof(Piece, rowStart) == 12);
    if (m_simd) {
        const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
        const __m128i oneI = _mm_set1_epi32(1), twoI = _mm_set1_epi32(2);
        alignas(16) float share0[4], share1[4], share2[4];
        alignas(16) std::int32_t at[4];
        for (; k + 4 <= count; k += 4) {
            // The four pieces' fields, one per lane.
            __m128 a = _mm_loadu_ps(&pieces[k].x0), b = _mm_loadu_ps(&pieces[k + 1].x0);
            __m128 c = _mm_loadu_ps(&pieces[k + 2].x0), e = _mm_loadu_ps(&pieces[k + 3].x0);
            _MM_TRANSPOSE4_PS(a, b, c, e);
            const __m128 x0 = a, x1 = b, d = c;
            const __m128i base = _mm_castps_si128(e);
            const __m128 lo = _mm_min_ps(x0, x1), hi = _mm_max_ps(x0, x1);
            const __m128i i0 = _mm_cvttps_epi32(lo), hiFloor = _mm_cvttps_epi32(hi);
            const __m128 fi0 = _mm_cvtepi32_ps(i0), fHiFloor = _mm_cvtepi32_ps(hiFloor);
            // Within one cell.
            const __m128 right = _mm_mul_ps(d, _mm_sub_ps(_mm_mul_ps(half, _mm_add_ps(x0, x1)), fi0));
            const __m128 within0 = _mm_sub_ps(d, right);
            // Across two cell boundaries: three cells.
            const __m128i ceilUp = _mm_castps_si128(_mm_cmplt_ps(fHiFloor, hi));
            const __m128i i1 = _mm_sub_epi32(hiFloor, ceilUp);
            const __m128 step = _mm_div_ps(d, _mm_max_ps(_mm_sub_ps(hi, lo), _mm_set1_ps(1e-30f)));
            const __m128 f0 = _mm_sub_ps(one, _mm_sub_ps(lo, fi0));
            const __m128 f1 = _mm_sub_ps(hi, _mm_cvtepi32_ps(_mm_sub_epi32(i1, oneI)));
            const __m128 first = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(half, step), f0), f0);
            const __m128 last = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(half, step), f1), f1);
            const __m128 middle = _mm_sub_ps(_mm_sub_ps(d, first), last);
            const __m128i single = _mm_or_si128(
                _mm_cmpeq_epi32(hiFloor, i0),
                _mm_and_si128(_mm_cmpeq_epi32(hiFloor, _mm_add_epi32(i0, oneI)), _mm_castps_si128(_mm_cmpeq_ps(hi, fHiFloor))));
            const __m128 s = _mm_castsi128_ps(single);
            const __m128 twoCells = _mm_castsi128_ps(_mm_andnot_si128(single, _mm_cmpeq_epi32(i1, _mm_add_epi32(i0, twoI))));
            auto pick = [](__m128 mask, __m128 yes, __m128 no) {
                return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
            };
            // Longer pieces keep zero shares here and are added below.
            _mm_store_ps(share0, pick(s, within0, _mm_and_ps(twoCells, first)));
            _mm_store_ps(share1, pick(s, right, _mm_and_ps(twoCells, middle)));
            _mm_store_ps(share2, _mm_andnot_ps(s, _mm_and_ps(twoCells, last)));
            _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_add_epi32(base, i0));
            const int longer = _mm_movemask_ps(_mm_andnot_ps(_mm_or_ps(s, twoCells), _mm_castsi128_ps(_mm_set1_epi32(-1))));
            for (int lane = 0; lane < 4; ++lane) {
                if ((longer >> lane) & 1) {
                    const Piece& p = pieces[k + static_cast<std::size_t>(lane)];
                    AddRowPiece(cells + p.rowStart, p.x0, p.x1, p.d);
                    continue;
                }
                float* cell = cells + at[lane];
                cell[0] += share0[lane];
                cell[1] += share1[lane];
                cell[2] += share2[lane];
            }
        }
    }
#endif
    for (; k < count; ++k) {
        const Piece& p = pieces[k];
        AddRowPiece(cells + p.rowStart, p.x0, p.x1, p.d);
    }
}

// An edge in region coordinates. Only what lies between the region's top
// and bottom counts; left of the region an edge acts as if on its left side
// (it still bounds every pixel right of it), right of it as nothing.
void ConvexPathRasterizer::AddEdge(double x0, double y0, double x1, double y1) {
    if (y0 == y1) return;
    float direction = 1.0f;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        direction = -1.0f;
    }
    const double width = m_width, height = m_height;
    if (y1 <= 0.0 || y0 >= height || (x0 >= width && x1 >= width)) return;
    const double dxdy = (x1 - x0) / (y1 - y0);
    if (!std::isfinite(dxdy)) return;  // flat to within rounding: it bounds no area
    if (y0 < 0.0) {
        x0 -= y0 * dxdy;
        y0 = 0.0;
    }
    if (y1 > height) {
        x1 -= (y1 - height) * dxdy;
        y1 = height;
    }
    if (!(y1 > y0)) return;
    // Pieces between the points where the edge crosses x = 0 and x = width.
    double ys[4] = {y0}, xs[4] = {x0};
    int count = 1;
    for (double xc : {0.0, width}) {
        if ((x0 < xc && x1 > xc) || (x0 > xc && x1 < xc)) {
            const double yc = std::clamp(y0 + (xc - x0) / dxdy, y0, y1);
            int k = count++;
            while (k > 1 && ys[k - 1] > yc) {
                ys[k] = ys[k - 1];
                xs[k] = xs[k - 1];
                --k;
            }
            ys[k] = yc;
            xs[k] = xc;
        }
    }
    ys[count] = y1;
    xs[count] = x1;
    auto addToCells = [this](int row, float a, float b, float d) {
        AddRowPiece(m_cells.data() + std::ptrdiff_t{row} * m_stride, a, b, d);
    };
    for (int k = 0; k < count; ++k) {
        if (!(ys[k + 1] > ys[k])) continue;
        const double mid = 0.5 * (xs[k] + xs[k + 1]);
        if (mid <= 0.0) {
            AddLeftEdge(ys[k], ys[k + 1], direction);
        } else if (mid < width) {
            const auto top = static_cast<float>(ys[k]), bottom = static_cast<float>(ys[k + 1]);
            if (top < bottom) {
                const auto xTop = static_cast<float>(std::clamp(xs[k], 0.0, width));
                const auto xBottom = static_cast<float>(std::clamp(xs[k + 1], 0.0, width));
                CutIntoRows(static_cast<float>(width), m_height, xTop, top, xBottom, bottom, direction, addToCells);
            }
        }
    }
}

void ConvexPathRasterizer::AddLeftEdge(double y0, double y1, float direction) {
    const int rowEnd = std::min(m_height, CeilOfNonNegative(y1));
    for (int row = static_cast<int>(y0); row < rowEnd; ++row) {
        const double dy = std::min<double>(row + 1, y1) - std::max<double>(row, y0);
        m_cells[static_cast<std::size_t>(row) * m_stride] += static_cast<float>(direction * dy);
    }
}

// The running sum of the row's cells as coverage, four cells at a time, the
// cells cleared behind it; the span runs from the first to the last group
// of four that holds coverage. Both forms add in the same order, so they
// give the same bytes.
void ConvexPathRasterizer::SumRow(int row) {
    float* cells = &m_cells[static_cast<std::size_t>(row) * m_stride];
    std::uint8_t* mask = &m_mask[static_cast<std::size_t>(row) * m_stride];
    int first = m_stride, end = 0;
#if defined(__SSE2__)
    if (m_simd) {
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
        const __m128 zero = _mm_setzero_ps();
        __m128 sum = zero;
        for (int x = 0; x < m_stride; x += 4) {
            __m128 v = _mm_loadu_ps(cells + x);
            v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)));
            v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8)));
            v = _mm_add_ps(v, sum);
            sum = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128 coverage = _mm_min_ps(_mm_and_ps(v, absMask), one);
            __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(coverage, scale), half));
            bytes = _mm_packs_epi32(bytes, bytes);
            bytes = _mm_packus_epi16(bytes, bytes);
            const int word = _mm_cvtsi128_si32(bytes);
            std::memcpy(mask + x, &word, 4);
            _mm_storeu_ps(cells + x, zero);
            if (word != 0) {
                first = std::min(first, x);
                end = x + 4;
            }
        }
    } else
#endif
    {
        float carry = 0.0f;
        for (int x = 0; x < m_stride; x += 4) {
            const float a0 = cells[x], a1 = cells[x + 1], a2 = cells[x + 2], a3 = cells[x + 3];
            const float s1 = a1 + a0, s2 = (a2 + a1) + a0, s3 = (a3 + a2) + s1;
            const float v[4] = {a0 + carry, s1 + carry, s2 + carry, s3 + carry};
            bool any = false;
            for (int k = 0; k < 4; ++k) {
                mask[x + k] = CoverageByte(v[k]);
                any |= mask[x + k] != 0;
            }
            carry = v[3];
            std::memset(cells + x, 0, 4 * sizeof(float));
            if (any) {
                first = std::min(first, x);
                end = x + 4;
            }
        }
    }
    Span& span = m_spans[static_cast<std::size_t>(row)];
    span.first = std::min(first, m_width);
    span.end = std::min(end, m_width);
}

bool ConvexPathRasterizer::Rasterize(const DevicePath& path, const Rect& region) {
    const std::int64_t pixels = std::int64_t{region.Width} * region.Height;
    if (region.Width <= 0 || region.Height <= 0 || pixels > kMaxRegionPixels) return false;
    // A Bezier curve is convex where its control polygon is, and so is a
    // polygon inscribed in it: the flattened figure needs no second look.
    if (!IsOneFigure(path) || !IsConvex(path.points.data(), path.points.size())) return false;
    if (!Flatten(path, region.X, region.Y)) return false;

    m_width = region.Width;
    m_height = region.Height;
    // Room for the cells at width and width + 1 that edges on the right side
    // touch, and for a piece's third share there.
    m_stride = (m_width + 3 + 3) & ~3;
    const std::size_t cells = static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(m_height);
    if (m_cells.size() < cells) m_cells.resize(cells, 0.0f);
    if (m_mask.size() < cells) m_mask.resize(cells);
    if (m_spans.size() < static_cast<std::size_t>(m_height)) m_spans.resize(static_cast<std::size_t>(m_height));

    // The path's points lie within the region but where the clip cuts it.
    const bool inside = path.minX >= region.X && path.minY >= region.Y &&
                        path.maxX <= double(region.X) + region.Width && path.maxY <= double(region.Y) + region.Height;
    if (inside) {
        AddInsideEdges();
    } else {
        for (std::size_t i = 1; i < m_points.size(); ++i) {
            AddEdge(m_points[i - 1].x, m_points[i - 1].y, m_points[i].x, m_points[i].y);
        }
    }
    for (int row = 0; row < m_height; ++row) SumRow(row);
    return true;
}

}  // namespace kelm::gfx
