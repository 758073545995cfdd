/*
 * GraphicsPath keeps a path as two parallel arrays: points, and type bytes marking each point as a
 * start, line or Bezier point, with a close flag possible on a figure's last point. The
 * m_startNewFigure flag decides whether the next add opens a new figure with a start point or
 * continues the current one. StartFigure and CloseFigure set that flag, as do the closed shapes
 * added through them. Adders check their input, append points and return a Status, while
 * GetBounds, Transform and ToString read or move the stored points without changing their types.
 */
#include "platform/gfx/GraphicsPath.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/gfx/Numeric.h"

namespace kelm::gfx {

namespace {

// Distance of the Bezier control points from the ends of a quarter ellipse.
constexpr float kEllipseKappa = 0.5522847498f;

}  // namespace

GraphicsPath::GraphicsPath(FillMode fillMode) : m_fillMode(fillMode) {}

void GraphicsPath::AppendPoint(PointF p, std::uint8_t type) {
    m_points.push_back(p);
    m_types.push_back(type);
}

Status GraphicsPath::AddLines(const PointF* points, int count) {
    if (!points || count < 1) return Status::InvalidParameter;
    int first = 0;
    if (m_startNewFigure) {
        AppendPoint(points[0], kStart);
        m_startNewFigure = false;
        first = 1;
    } else if (points[0] == m_points.back()) {
        first = 1;
    }
    for (int i = first; i < count; ++i) AppendPoint(points[i], kLine);
    return Status::Ok;
}

Status GraphicsPath::AddLines(const Point* points, int count) {
    if (!points || count < 1) return Status::InvalidParameter;
    std::vector<PointF> converted(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        converted[i] = {static_cast<float>(points[i].X), static_cast<float>(points[i].Y)};
    }
    return AddLines(converted.data(), count);
}

Status GraphicsPath::AddLine(float x1, float y1, float x2, float y2) {
    const PointF points[2] = {{x1, y1}, {x2, y2}};
    return AddLines(points, 2);
}

Status GraphicsPath::AddBeziers(const PointF* points, int count) {
    // The count must be 3n + 1: 4 points give one curve, 7 give two, and each later curve starts
    // at the previous curve's end point.
    if (!points || count < 4 || (count - 1) % 3 != 0) return Status::InvalidParameter;
    if (m_startNewFigure) {
        AppendPoint(points[0], kStart);
        m_startNewFigure = false;
    } else if (!(points[0] == m_points.back())) {
        AppendPoint(points[0], kLine);
    }
    for (int i = 1; i < count; ++i) AppendPoint(points[i], kBezier);
    return Status::Ok;
}

Status GraphicsPath::AddBezier(PointF p1, PointF p2, PointF p3, PointF p4) {
    const PointF points[4] = {p1, p2, p3, p4};
    return AddBeziers(points, 4);
}

Status GraphicsPath::AddEllipse(float x, float y, float width, float height) {
    const float rx = width * 0.5f;
    const float ry = height * 0.5f;
    const float cx = x + rx;
    const float cy = y + ry;
    // Each control point sits kappa times the semi-axis from its on-curve point; a width of 100
    // gives rx 50 and kx about 27.6.
    const float kx = rx * kEllipseKappa;
    const float ky = ry * kEllipseKappa;
    // Four quarters, clockwise on screen from the rightmost point.
    const PointF points[13] = {
        {cx + rx, cy},      {cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry},      {cx - kx, cy + ry},
        {cx - rx, cy + ky}, {cx - rx, cy},      {cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry},
        {cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy},
    };
    // Always opens a new figure, even if the previous figure was left open.
    StartFigure();
    AppendPoint(points[0], kStart);
    m_startNewFigure = false;
    for (int i = 1; i < 13; ++i) AppendPoint(points[i], kBezier);
    CloseFigure();
    return Status::Ok;
}

Status GraphicsPath::AddPolygon(const PointF* points, int count) {
    if (!points || count < 3) return Status::InvalidParameter;
    StartFigure();
    AppendPoint(points[0], kStart);
    m_startNewFigure = false;
    for (int i = 1; i < count; ++i) AppendPoint(points[i], kLine);
    CloseFigure();
    return Status::Ok;
}

Status GraphicsPath::AddRectangle(const RectF& rect) {
    const PointF points[4] = {{rect.X, rect.Y},
                              {rect.X + rect.Width, rect.Y},
                              {rect.X + rect.Width, rect.Y + rect.Height},
                              {rect.X, rect.Y + rect.Height}};
    return AddPolygon(points, 4);
}

void GraphicsPath::StartFigure() { m_startNewFigure = true; }

void GraphicsPath::CloseFigure() {
    // The close flag is set only while a figure is open, so a second call, or a call on an empty
    // path, just makes the next add start a new figure.
    if (!m_types.empty() && !m_startNewFigure) m_types.back() |= kCloseFlag;
    m_startNewFigure = true;
}

void GraphicsPath::CloseAllFigures() {
    for (std::size_t i = 0; i < m_types.size(); ++i) {
        // A figure's last point is either the path's final point or the point just before the next
        // start type; the mask ignores a close flag already present.
        const bool lastOfFigure = i + 1 == m_types.size() || (m_types[i + 1] & ~kCloseFlag) == kStart;
        if (lastOfFigure) m_types[i] |= kCloseFlag;
    }
    m_startNewFigure = true;
}

void GraphicsPath::Reset() {
    m_points.clear();
    m_types.clear();
    m_startNewFigure = true;
    // The fill mode goes back to Alternate, whatever was passed to the constructor.
    m_fillMode = FillMode::Alternate;
}

Status GraphicsPath::GetBounds(RectF* bounds, const Matrix* matrix) const {
    if (!bounds) return Status::InvalidParameter;
    if (m_points.empty()) {
        *bounds = {};
        return Status::Ok;
    }
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        PointF p = m_points[i];
        if (matrix) matrix->TransformPoints(&p, 1);
        // The first point seeds both min and max; an empty path has already returned a zero
        // rectangle.
        if (i == 0) {
            minX = maxX = p.X;
            minY = maxY = p.Y;
        } else {
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
    }
    *bounds = {minX, minY, maxX - minX, maxY - minY};
    return Status::Ok;
}

Status GraphicsPath::GetBounds(Rect* bounds, const Matrix* matrix) const {
    if (!bounds) return Status::InvalidParameter;
    RectF f;
    // The float overload can only fail on a null pointer, so its status is not checked.
    GetBounds(&f, matrix);
    // Rounds outward: X 1.5 with width 2 gives left 1 and right ceil(3.5) = 4, so the width is 3.
    // The right and bottom edges are summed in double, and SaturateToInt clamps widths that
    // overflow int.
    const int left = FloorToInt(f.X);
    const int top = FloorToInt(f.Y);
    const int right = CeilToInt(double(f.X) + f.Width);
    const int bottom = CeilToInt(double(f.Y) + f.Height);
    bounds->X = left;
    bounds->Y = top;
    bounds->Width = SaturateToInt(double(right) - left);
    bounds->Height = SaturateToInt(double(bottom) - top);
    return Status::Ok;
}

Status GraphicsPath::Transform(const Matrix& matrix) {
    if (!m_points.empty()) matrix.TransformPoints(m_points.data(), GetPointCount());
    return Status::Ok;
}

std::string GraphicsPath::ToString() const {
    std::string out;
    auto number = [&out](float v) {
        char buf[32];
        // Writes at most six significant digits, in fixed or exponent form as the general format
        // chooses.
        const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
        out.append(buf, result.ptr);
    };
    std::size_t i = 0;
    while (i < m_points.size()) {
        const std::uint8_t type = m_types[i] & ~kCloseFlag;
        if (!out.empty()) out += ' ';
        // Bezier points are taken three at a time (control, control, end) as one C segment; a
        // trailing run of fewer than three is written as L points.
        if (type == kBezier && i + 2 < m_points.size()) {
            out += 'C';
            for (int k = 0; k < 3; ++k) {
                out += ' ';
                number(m_points[i + k].X);
                out += ' ';
                number(m_points[i + k].Y);
            }
            i += 3;
        } else {
            out += type == kStart ? 'M' : 'L';
            out += ' ';
            number(m_points[i].X);
            out += ' ';
            number(m_points[i].Y);
            ++i;
        }
        // The close flag is read from the last point this step consumed.
        if (m_types[i - 1] & kCloseFlag) out += " Z";
    }
    return out;
}

}  // namespace kelm::gfx
