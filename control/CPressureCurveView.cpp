/*
 * Implements a window that shows a pressure curve as a polyline of points on a 0 to 100 grid and
 * lets the mouse edit it. LoadPoints copies the curve table into m_points, scaled by 100, and
 * StorePoints writes them back; between the two calls, edits change only m_points. UpdateLayout
 * runs on WM_SIZE, or when Paint sees a new client size, and sets the margins and scales that
 * CurveToPixel and PixelToCurve share. A press selects or inserts a point and mouse moves then
 * drag it within its neighbours' x range. A release or a lost capture ends the drag and prunes
 * points that lie on a straight run.
 */
#include "control/CPressureCurveView.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "control/PressureCurveRef.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/Numeric.h"
#include "platform/ui/ControlPainter.h"
#include "platform/ui/TextPainter.h"
#include "platform/ui/WindowClass.h"

namespace kelm {

namespace {

// Largest distance, in curve units, from the chord between a point's neighbours at which
// RemoveStraightPoints still counts the point as straight and drops it.
constexpr float kStraightTolerance = 0.1f;
// Radius in pixels of the disc drawn at each point; hit testing uses kHitRadius in curve units
// instead.
constexpr int kPointRadius = 5;
constexpr gfx::ARGB kInk = 0xFF000000;

// Returned squared so callers can compare it with a squared radius without taking a root.
float SquaredDistance(float ax, float ay, float bx, float by) {
    const float dx = ax - bx;
    const float dy = ay - by;
    return dx * dx + dy * dy;
}

// Decimal text of a value; a failed conversion yields an empty string, though 16 bytes hold any
// int.
std::string NumberText(int value) {
    char buffer[16];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

}  // namespace

CPressureCurveView::CPressureCurveView() { RegisterWindowClass(); }

CPressureCurveView::~CPressureCurveView() { Destroy(); }

bool CPressureCurveView::RegisterWindowClass() {
    // Checking first keeps repeated calls, one per construction, from registering the class twice;
    // they just report success.
    if (ui::IsWindowClassRegistered(kClassName)) {
        return true;
    }
    return ui::RegisterWindowClass(kClassName);
}

// The selection is reset together with the list, so no index points past the new end.
void CPressureCurveView::ClearPoints() {
    m_points.clear();
    m_selected = -1;
}

void CPressureCurveView::EnsureDefaultPoints() {
    // ClearPoints also drops a lone point, so one point becomes the two-point diagonal rather than
    // three points.
    if (m_points.size() < 2) {
        ClearPoints();
        m_points.push_back({0.0f, 0.0f});
        m_points.push_back({100.0f, 100.0f});
    }
}

void CPressureCurveView::LoadPoints() {
    ClearPoints();
    if (m_curveRef != nullptr) {
        const PressureCurveTable* table = m_curveRef->Table();
        // Only a missing or empty table clears the enabled flag. A table with points leaves the
        // flag as it was, and a null curve reference leaves it untouched and falls through to the
        // diagonal.
        if (table == nullptr || table->count == 0) {
            m_enabled = false;
        } else {
            // Tables longer than kMaxPoints are cut off; each value is scaled by 100, so 0.25
            // becomes 25.
            const int count = std::min(table->count, PressureCurveTable::kMaxPoints);
            for (int i = 0; i < count; ++i) {
                m_points.push_back({table->x[i] * 100.0f, table->y[i] * 100.0f});
            }
        }
    }
    EnsureDefaultPoints();
}

void CPressureCurveView::StorePoints() {
    if (m_curveRef == nullptr) {
        return;
    }
    PressureCurveTable* table = m_curveRef->Table();
    if (table == nullptr) {
        return;
    }
    const int count = static_cast<int>(m_points.size());
    // A disabled view, or one with no points, stores count 0, which switches the curve off in the
    // table.
    if (m_enabled && count > 0) {
        // The count is written only for 2 to kMaxPoints points; coordinates are divided by 100, so
        // 25 becomes 0.25.
        if (count >= 2 && count <= PressureCurveTable::kMaxPoints) {
            table->count = count;
        }
        for (int i = 0; i < std::min(count, PressureCurveTable::kMaxPoints); ++i) {
            table->x[i] = m_points[i].x / 100.0f;
            table->y[i] = m_points[i].y / 100.0f;
        }
    } else {
        table->count = 0;
    }
}

void CPressureCurveView::UpdateLayout(int width, int height) {
    m_left = 30;
    m_top = 20;
    // A window too small for the margins still gets a plot of one pixel, so
    // the scales stay positive and mapping back never divides by zero.
    m_right = std::max(width - 20, m_left + 1);
    m_bottom = std::max(height - 30, m_top + 1);
    // Example: a 230 by 250 window gives right 210 and bottom 220, so xScale is 1.8 and yScale 2.0
    // pixels per curve unit.
    m_xScale = static_cast<float>(m_right - m_left) / 100.0f;
    m_yScale = static_cast<float>(m_bottom - m_top) / 100.0f;
}

gfx::PointF CPressureCurveView::CurveToPixel(const CurvePoint& point) const {
    // y is flipped because pixel rows grow downward: with the layout above, (50, 50) maps to (30 +
    // 90, 220 - 100) = (120, 120).
    return {static_cast<float>(m_left) + point.x * m_xScale, static_cast<float>(m_bottom) - point.y * m_yScale};
}

CPressureCurveView::CurvePoint CPressureCurveView::PixelToCurve(int px, int py) const {
    // Inverse of CurveToPixel; pixels off the plot give values outside 0 to 100, which callers
    // clamp where needed.
    return {static_cast<float>(px - m_left) / m_xScale, static_cast<float>(m_bottom - py) / m_yScale};
}

bool CPressureCurveView::HitTestOrInsert(int px, int py) {
    if (!m_enabled) {
        return false;
    }
    const CurvePoint c = PixelToCurve(px, py);
    // Any earlier selection is dropped, so a miss leaves nothing selected.
    m_selected = -1;
    // Point i is tested before segment i, which runs from point i - 1 to point i. A nearby point
    // therefore beats a segment, and earlier points and segments win over later ones.
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const CurvePoint p = m_points[i];
        if (SquaredDistance(c.x, c.y, p.x, p.y) < kHitRadius * kHitRadius) {
            m_selected = static_cast<int>(i);
            return true;
        }
        if (i == 0) {
            continue;
        }
        const CurvePoint p0 = m_points[i - 1];
        const float dx = p.x - p0.x;
        const float dy = p.y - p0.y;
        const float length2 = dx * dx + dy * dy;
        // Coinciding neighbours form no segment and are skipped, which avoids a division by zero.
        if (length2 <= 0.0f) {
            continue;
        }
        // t is the click's projection along the segment, 0 at p0 and 1 at p; only projections
        // inside the segment count.
        const float t = ((c.x - p0.x) * dx + (c.y - p0.y) * dy) / length2;
        if (t < 0.0f || t > 1.0f) {
            continue;
        }
        const CurvePoint q{p0.x + t * dx, p0.y + t * dy};
        if (std::sqrt(SquaredDistance(q.x, q.y, c.x, c.y)) >= kHitRadius) {
            continue;
        }
        // A projection landing exactly on an end selects that end rather than inserting a
        // duplicate.
        if (q == p0) {
            m_selected = static_cast<int>(i - 1);
            return true;
        }
        if (q == p) {
            m_selected = static_cast<int>(i);
            return true;
        }
        // Inserting needs room below m_maxCount; its default of 0 means nothing is inserted until
        // SetMaxCount raises it.
        if (static_cast<int>(m_points.size()) >= m_maxCount) {
            return false;
        }
        // Inserted before p, that is, between p0 and p. Example: with points (0, 0) and (100,
        // 100), a click at curve (50, 52) gives t = (50·100 + 52·100) / 20000 = 0.51 and q = (51,
        // 51). The distance is about 1.41 < 3, so (51, 51) becomes index 1 and is selected.
        m_points.insert(m_points.begin() + static_cast<std::ptrdiff_t>(i), q);
        m_selected = static_cast<int>(i);
        return true;
    }
    return false;
}

void CPressureCurveView::RemoveStraightPoints() {
    if (m_points.size() < 3) {
        return;
    }
    CurvePoint a = m_points[0];
    std::size_t middle = 1;
    // The loop stops when middle is the last index, so the first and last points are never
    // removed.
    while (middle + 1 < m_points.size()) {
        // A copy: b may be erased below and still serves as the next test's a.
        const CurvePoint b = m_points[middle];
        const CurvePoint p = m_points[middle + 1];
        const float dx = p.x - a.x;
        const float dy = p.y - a.y;
        const float length2 = dx * dx + dy * dy;
        bool remove = false;
        // When a and p coincide there is no chord and b is kept.
        if (length2 > 0.0f) {
            const float t = ((b.x - a.x) * dx + (b.y - a.y) * dy) / length2;
            // A projection outside the chord means b lies beyond one of its neighbours, and b is
            // removed.
            if (t < 0.0f || t > 1.0f) {
                remove = true;
            } else {
                const float qx = a.x + t * dx;
                const float qy = a.y + t * dy;
                // Example: a (0, 0), b (50, 50.05) and p (100, 100) give t = 0.50025 and q =
                // (50.025, 50.025). The distance is about 0.035 < 0.1, so b is removed.
                remove = std::sqrt(SquaredDistance(b.x, b.y, qx, qy)) < kStraightTolerance;
            }
        }
        if (remove) {
            // After an erase, middle already names the next candidate, so it is not advanced.
            m_points.erase(m_points.begin() + static_cast<std::ptrdiff_t>(middle));
            // The selection follows its point: it is cleared if that point went, and shifted down
            // one if it lay after it.
            if (m_selected == static_cast<int>(middle)) {
                m_selected = -1;
            } else if (m_selected > static_cast<int>(middle)) {
                --m_selected;
            }
        } else {
            ++middle;
        }
        a = b;
    }
}

void CPressureCurveView::MoveSelectedTo(int x, int y) {
    CurvePoint c = PixelToCurve(x, y);
    // Kept on the plot and between its neighbours, so the curve stays a
    // function of pressure that the table can follow.
    float low = 0.0f;
    float high = 100.0f;
    // Precondition: m_selected indexes m_points; OnMouseMove checks this before calling.
    const auto index = static_cast<std::size_t>(m_selected);
    if (index > 0) {
        low = std::max(low, m_points[index - 1].x);
    }
    if (index + 1 < m_points.size()) {
        high = std::min(high, m_points[index + 1].x);
    }
    // The max keeps clamp's lower bound from exceeding its upper bound when neighbours are out of
    // order. Example: neighbours at x 20 and 60 and a pointer at x 75 give x 60.
    c.x = std::clamp(c.x, low, std::max(low, high));
    c.y = std::clamp(c.y, 0.0f, 100.0f);
    m_points[index] = c;
}

void CPressureCurveView::OnLButtonDown(int x, int y) {
    // Only a hit or an insert starts a drag; a miss changes nothing and draws nothing.
    if (HitTestOrInsert(x, y)) {
        m_lastMouseX = x;
        m_lastMouseY = y;
        m_dragging = true;
        // Held until the release, wherever the pointer goes.
        SetCapture();
        Invalidate();
    }
}

void CPressureCurveView::OnMouseMove(int x, int y) {
    // Moves are ignored unless a drag holds a valid selection, so hovering does nothing.
    if (m_dragging && m_selected >= 0 && m_selected < static_cast<int>(m_points.size())) {
        MoveSelectedTo(x, y);
        Invalidate();
        m_lastMouseX = x;
        m_lastMouseY = y;
    }
}

void CPressureCurveView::OnLButtonUp() {
    // Pruning runs on every release, even one without a drag.
    RemoveStraightPoints();
    Invalidate();
    const bool wasDragging = m_dragging;
    // The drag flag is cleared before ReleaseCapture, so a capture-changed message brought by the
    // release finds no drag and does not prune again.
    m_dragging = false;
    m_selected = -1;
    if (wasDragging && GetCapture() == GetHandle()) {
        ReleaseCapture();
    }
}

win::LRESULT CPressureCurveView::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case win::WM_SIZE:
            // WM_SIZE carries the client width and height in the low and high words of LPARAM.
            m_width = win::LowWordSigned(lParam);
            m_height = win::HighWordSigned(lParam);
            UpdateLayout(m_width, m_height);
            return 0;
        case win::WM_LBUTTONDOWN:
            // Coordinates are read signed, so under capture a pointer left of or above the window
            // gives negative values.
            OnLButtonDown(win::LowWordSigned(lParam), win::HighWordSigned(lParam));
            return 0;
        case win::WM_MOUSEMOVE:
            OnMouseMove(win::LowWordSigned(lParam), win::HighWordSigned(lParam));
            return 0;
        case win::WM_LBUTTONUP:
            OnLButtonUp();
            return 0;
        case win::WM_CAPTURECHANGED:
            // Another window took the mouse: the drag ends as a release would.
            if (m_dragging) {
                m_dragging = false;
                RemoveStraightPoints();
                m_selected = -1;
                Invalidate();
            }
            return 0;
        default:
            return Window::WindowProc(message, wParam, lParam);
    }
}

void CPressureCurveView::OnPaint(gfx::Graphics& graphics, const gfx::Rect& invalid) { Paint(graphics, invalid); }

void CPressureCurveView::Paint(gfx::Graphics& graphics, const gfx::Rect& invalid) {
    const int width = GetClientWidth();
    const int height = GetClientHeight();
    // The layout is also refreshed here, so a paint that comes before any WM_SIZE, or after a size
    // change, still maps points with current scales.
    if (width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        UpdateLayout(width, height);
    }
    graphics.FillRectangle(gfx::SolidBrush(0xFFFFFFFF), invalid.X, invalid.Y, invalid.Width, invalid.Height);
    DrawGrid(graphics, invalid);
    DrawCurve(graphics);
}

void CPressureCurveView::DrawGrid(gfx::Graphics& graphics, const gfx::Rect& invalid) {
    const gfx::SolidBrush line(kInk);
    const ui::Font labelFont{"Times New Roman", 8, false};
    ui::ControlPainter painter(graphics, invalid);
    const unsigned format = ui::kTextCenter | ui::kTextVCenter | ui::kTextSingleLine;
    // plotTop and plotRight are where curve value 100 lands, so the grid lines span exactly the 0
    // to 100 range.
    const int plotTop = static_cast<int>(static_cast<float>(m_bottom) - 100.0f * m_yScale);
    const int plotRight = static_cast<int>(static_cast<float>(m_left) + 100.0f * m_xScale);
    // Eleven vertical lines at x 0, 10, ..., 100, each labelled centred just below the plot.
    for (int a = 0; a <= 10; ++a) {
        const int x = static_cast<int>(static_cast<float>(m_left) + static_cast<float>(10 * a) * m_xScale);
        graphics.FillRectangle(line, x, plotTop, 1, m_bottom - plotTop);
        const std::string label = NumberText(10 * a);
        const ui::TextSize size = ui::TextPainter::Measure(labelFont, label);
        painter.Text({x - (size.width + 1) / 2, m_bottom, size.width + 1, size.height + 1}, label, labelFont, kInk,
                     format);
    }
    for (int i = 0; i <= 10; ++i) {
        const int y = static_cast<int>(static_cast<float>(m_bottom) - static_cast<float>(10 * i) * m_yScale);
        graphics.FillRectangle(line, m_left, y, plotRight - m_left, 1);
        // The horizontal line at 0 gets no label, leaving the corner to the 0 drawn under the
        // first vertical line.
        if (i == 0) {
            continue;
        }
        const std::string label = NumberText(10 * i);
        const ui::TextSize size = ui::TextPainter::Measure(labelFont, label);
        painter.Text({m_left - (size.width + 1), y - (size.height + 1) / 2, size.width + 1, size.height + 1}, label,
                     labelFont, kInk, format);
    }
}

void CPressureCurveView::DrawCurve(gfx::Graphics& graphics) {
    const gfx::Pen pen(kInk, 2.0f);
    const gfx::SolidBrush brush(kInk);
    // The caller's smoothing mode is saved and restored at the end, so anti-aliasing does not
    // carry over into other drawing.
    const gfx::SmoothingMode previous = graphics.GetSmoothingMode();
    graphics.SetSmoothingMode(gfx::SmoothingMode::AntiAlias);
    // Pixel positions are truncated; a curve text may put a point anywhere,
    // so the truncation saturates at the int range (and NaN gives 0).
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const gfx::PointF centre = CurveToPixel(m_points[i]);
        const float cx = static_cast<float>(gfx::TruncToInt(centre.X));
        const float cy = static_cast<float>(gfx::TruncToInt(centre.Y));
        graphics.FillEllipse(brush, cx - kPointRadius, cy - kPointRadius, 2.0f * kPointRadius, 2.0f * kPointRadius);
        if (i > 0) {
            const gfx::PointF from = CurveToPixel(m_points[i - 1]);
            // Segment ends use the same truncation as the discs, so each line meets its disc
            // centres.
            graphics.DrawLine(pen, static_cast<float>(gfx::TruncToInt(from.X)),
                              static_cast<float>(gfx::TruncToInt(from.Y)), cx, cy);
        }
    }
    graphics.SetSmoothingMode(previous);
}

}  // namespace kelm
