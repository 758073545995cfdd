#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/Matrix.h"
#include "platform/gfx/Types.h"

namespace kelm::gfx {

// A sequence of figures made of lines and cubic Beziers, stored as points with
// types (a start point, then line or Bezier points; a figure may be closed).
// Copyable: a copy is an independent clone.
class GraphicsPath {
public:
    enum PointType : std::uint8_t {
        kStart = 0,
        kLine = 1,
        kBezier = 3,
        kCloseFlag = 0x80,  // or-ed into the last point of a closed figure
    };

    explicit GraphicsPath(FillMode fillMode = FillMode::Alternate);

    FillMode GetFillMode() const { return m_fillMode; }
    void SetFillMode(FillMode mode) { m_fillMode = mode; }

    // Each Add continues the current figure when its first point equals the
    // figure's last point, else it starts a new segment from there with a line,
    // as the platform does. AddEllipse, AddPolygon and AddRectangle always make
    // their own closed figure.
    Status AddLine(float x1, float y1, float x2, float y2);
    Status AddLines(const PointF* points, int count);
    Status AddLines(const Point* points, int count);
    Status AddBezier(PointF p1, PointF p2, PointF p3, PointF p4);
    // count = 3n + 1 points.
    Status AddBeziers(const PointF* points, int count);
    Status AddEllipse(float x, float y, float width, float height);
    Status AddEllipse(const RectF& rect) { return AddEllipse(rect.X, rect.Y, rect.Width, rect.Height); }
    Status AddPolygon(const PointF* points, int count);
    Status AddRectangle(const RectF& rect);

    void StartFigure();
    void CloseFigure();
    void CloseAllFigures();
    void Reset();

    // Bounds of the points, optionally transformed first; an empty path gives {0,0,0,0}.
    Status GetBounds(RectF* bounds, const Matrix* matrix = nullptr) const;
    // Integer bounds: left and top rounded down, right and bottom rounded up.
    Status GetBounds(Rect* bounds, const Matrix* matrix = nullptr) const;

    Status Transform(const Matrix& matrix);
    GraphicsPath Clone() const { return *this; }

    int GetPointCount() const { return static_cast<int>(m_points.size()); }
    const std::vector<PointF>& Points() const { return m_points; }
    const std::vector<std::uint8_t>& Types() const { return m_types; }

    // "M x y L x y C x y x y x y Z ..." with coordinates printed "%g"; for tests.
    std::string ToString() const;

private:
    void AppendPoint(PointF p, std::uint8_t type);

    FillMode m_fillMode;
    std::vector<PointF> m_points;
    std::vector<std::uint8_t> m_types;
    bool m_startNewFigure = true;
};

}  // namespace kelm::gfx
