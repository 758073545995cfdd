#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/CoverageBlend.h"
#include "platform/gfx/Rasterizer.h"
#include "platform/gfx/Types.h"

namespace kelm::gfx {

// Exact area coverage (A8) of one closed convex figure of lines and cubic
// Beziers in device coordinates, for the small shapes pens fill many times
// a stroke (brush tips, dabs). Curves are flattened to chords within a
// tenth of a pixel, as Cairo flattens them; each polygon edge adds the
// signed area it leaves to its right into the cells it crosses, and a
// running sum along each row gives every pixel the exact share of it that
// the polygon covers. A convex figure needs no fill rule: its winding
// number is 0 or 1 everywhere. Buffers are kept between calls.
class ConvexPathRasterizer {
public:
    // The columns [first, end) of a region row that may hold coverage.
    using Span = CoverageSpan;

    ConvexPathRasterizer() = default;
    ConvexPathRasterizer(const ConvexPathRasterizer&) = delete;
    ConvexPathRasterizer& operator=(const ConvexPathRasterizer&) = delete;

    // Rasterises the path over the region (device pixels). False, with
    // nothing computed, when the path is not a single convex figure, when
    // its curves or the region are too large for this rasteriser, or when
    // the region is empty: the caller then takes the general path.
    bool Rasterize(const DevicePath& path, const Rect& region);

    // After a successful Rasterize: the row's span and its coverage, indexed
    // by the region's columns (valid within the span only).
    Span RowSpan(int row) const { return m_spans[static_cast<std::size_t>(row)]; }
    const std::uint8_t* Row(int row) const {
        return m_mask.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(m_stride);
    }
    // All rows' spans, and the distance between rows' coverage (bytes).
    const Span* Spans() const { return m_spans.data(); }
    int Stride() const { return m_stride; }

    // Vector instructions for the row sums where the processor has them;
    // tests turn them off to compare with the scalar form.
    void SetSimd(bool enabled) { m_simd = enabled; }

    // The largest region it rasterises (pixels); larger fills take the general path.
    static constexpr std::int64_t kMaxRegionPixels = std::int64_t{1} << 20;

private:
    struct Pt {
        double x;
        double y;
    };

    // The figure as a polygon relative to the origin; false for a curve too long to cut finely.
    bool Flatten(const DevicePath& path, double originX, double originY);
    void AddInsideEdges();
    void AddPieces(std::size_t count);
    void AddEdge(double x0, double y0, double x1, double y1);
    void AddLeftEdge(double y0, double y1, float direction);
    void SumRow(int row);

    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    bool m_simd = true;
    std::vector<Pt> m_points;
    // The part of an edge within one row: from x0 to x1, height d signed
    // by its direction, the row's first cell.
    struct Piece {
        float x0;
        float x1;
        float d;
        std::int32_t rowStart;
    };
    std::vector<Piece> m_pieces;
    // Per cell, the signed area the edges add to it and to every cell right
    // of it; all zero between calls.
    std::vector<float> m_cells;
    std::vector<std::uint8_t> m_mask;
    std::vector<Span> m_spans;
};

}  // namespace kelm::gfx
