#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"

namespace kelm::gfx {

// An ellipse in device coordinates (Cairo's convention: pixel x covers
// [x, x + 1]): the points p with A dx^2 + B dx dy + C dy^2 <= 1, where
// (dx, dy) = p - centre; A, C > 0 and 4AC > B^2.
struct DeviceEllipse {
    double cx = 0.0, cy = 0.0;
    double a = 0.0, b = 0.0, c = 0.0;

    // The image of the unit circle under the linear map (m11 m12; m21 m22),
    // points mapped as x' = x m11 + y m21, y' = x m12 + y m22, then moved to
    // the centre. False when the map is singular or not finite.
    static bool FromMap(double cx, double cy, double m11, double m12, double m21, double m22, DeviceEllipse* out);
    // Half the ellipse's width and height.
    double HalfWidth() const;
    double HalfHeight() const;
};

// Antialiased coverage (A8) of the union of many ellipses, for the chains of
// overlapping ellipses that strokes are drawn with. Pixels wholly inside one
// ellipse are full; each pixel on the union's edge is sampled on 16 rows,
// each row covering the span from the leftmost to the rightmost ellipse edge
// within the pixel, to 1/255 of a pixel. Only edge pixels that no ellipse
// covers whole are sampled, so the cost follows the union's outline rather
// than the ellipses' area. Buffers are kept between calls.
class EllipseRasterizer {
public:
    EllipseRasterizer();
    ~EllipseRasterizer();
    EllipseRasterizer(const EllipseRasterizer&) = delete;
    EllipseRasterizer& operator=(const EllipseRasterizer&) = delete;

    // Coverage over the region (device pixels), row 0 on the region's top
    // row, rows *stride bytes apart; null when the region is empty or too
    // large to hold.
    const std::uint8_t* Coverage(const DeviceEllipse* ellipses, std::size_t count, const Rect& region, int* stride);

    static constexpr int kSubRows = 16;

private:
    struct Prepared;
    // The pixel's leftmost and rightmost covered position on each sample
    // row, in 1/255 of a pixel; empty rows have lo > hi.
    struct Cell {
        std::uint8_t lo[kSubRows];
        std::uint8_t hi[kSubRows];
    };

    // Columns [touchedLeft, touchedRight) of a row that an ellipse reaches
    // without covering them whole.
    struct RowSpan {
        std::int32_t ellipse;
        int row;
        int touchedLeft;
        int touchedRight;
    };

    static void Widen(Cell& cell, const float* left, const float* right, float pixelLeft);

    std::vector<Prepared> m_prepared;
    std::vector<float> m_lineLeft, m_lineRight;
    std::vector<std::uint8_t> m_mask;
    std::vector<RowSpan> m_spans;
    std::vector<std::int32_t> m_cellOf;
    std::vector<Cell> m_cells;
    std::vector<std::int32_t> m_cellPixel;
};

}  // namespace kelm::gfx
