/*
 * Turns pen samples into a stroke of filled circles. Each accepted sample becomes a shape with a
 * target radius; each move draws the shape two behind the newest along quadratic pieces through
 * the samples, and pen-up drains the rest towards a taper. The radius eases dab by dab, and every
 * dab widens the dirty rectangle sent to the canvas.
 */
#include "pens/SpeedPen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pens/PenType.h"
#include "pens/SafeNumbers.h"
#include "pens/TrackMeasure.h"
#include "pens/UnionRect.h"
#include "platform/gfx/Graphics.h"
#include "view/PaintCanvas.h"

namespace kelm {

SpeedPen::SpeedPen() = default;
SpeedPen::~SpeedPen() = default;

int SpeedPen::GetType() const { return kPenTypeSpeed; }

KELMPenProperties* SpeedPen::GetProperties() { return &m_properties; }

void SpeedPen::TakeWidthAndColor(const KELMPenProperties* other) { m_properties.TakeWidthAndColor(other); }

int SpeedPen::Reserved() { return 0; }

void SpeedPen::DrawOverlay(gfx::Graphics*, int, int, int, int) {}

void SpeedPen::ParseProperties(const std::string& text) { m_properties.FromString(text); }

gfx::Rect SpeedPen::GetDirtyRect() const { return m_dirty; }

// Distance runs from the previous shape's stored integer position, and a zero or NaN distance
// drops the sample. Target = max(0, -0.4 ln(d / 50) - 0.5) * 1.2 * RS: with RS 10, d = 5 gives
// about 5.05 and any d over about 14.3 gives 0. A first shape stores zeros.
void SpeedPen::AddShape(float x, float y, double timeMs) {
    double distance = 0.0;
    double normalised = 0.0;
    double target = 0.0;
    if (m_lastShape != nullptr) {
        const float dx = static_cast<float>(m_lastShape->X()) - x;
        const float dy = static_cast<float>(m_lastShape->Y()) - y;
        distance = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        if (!(distance > 0.0)) return;
        normalised = distance / kDistanceDivisor;
        target = std::max(0.0, -0.4 * std::log(normalised) - 0.5) * kRadiusFactor *
                 static_cast<double>(m_properties.GetResultingSize());
    }
    m_shapes.push_back(
        std::make_unique<SpeedPenShape>(TruncToInt(x), TruncToInt(y), distance, timeMs, normalised, target));
    m_lastShape = m_shapes.back().get();
}

void SpeedPen::PenDown(PaintCanvas*, float x, float y, float, float, float, double timeMs, const TouchContact*) {
    m_shapes.clear();
    m_radius = 0.0001;
    m_dirty = {0, 0, 0, 0};
    m_lastShape = nullptr;
    m_firstDab = false;
    m_track.ClearSegments();
    m_placedLength = 0.0f;
    m_lastDrawnIndex = -1;
    m_easingCount = 0;
    // A sample that no canvas can hold starts no stroke.
    m_strokeStarted = IsSaneSamplePosition(x, y);
    if (!m_strokeStarted) return;
    AddShape(x, y, timeMs);
    m_track.MoveTo(x, y);
}

void SpeedPen::PenMove(PaintCanvas* canvas, float x, float y, float, float, float, double timeMs,
                       const TouchContact*) {
    if (!m_strokeStarted || !IsSaneSamplePosition(x, y)) return;
    AddShape(x, y, timeMs);
    // After pen-down this difference is 2; the second move makes it 4 and draws shape 0, and each
    // later move draws one more, so a drawn shape always has a successor. A dropped sample leaves
    // it at 3.
    if (static_cast<int>(m_shapes.size()) - m_lastDrawnIndex > 3) {
        m_currentIndex = m_lastDrawnIndex + 1;
        // PenUp reuses the colour last captured here.
        m_dabColor = m_properties.GetColor();
        ProcessShape(canvas, m_shapes[static_cast<std::size_t>(m_currentIndex)]->TargetRadius());
    }
}

void SpeedPen::PenUp(PaintCanvas* canvas, float, float, float, float, float, double, const TouchContact*) {
    if (!m_strokeStarted) return;
    m_radius -= 1.0;
    const double taper = kRadiusFactor * static_cast<double>(m_properties.GetResultingSize()) * 0.25;
    // Drains every undrawn shape, the newest included, towards one taper target, 0.3 * RS.
    while (static_cast<int>(m_shapes.size()) - m_lastDrawnIndex > 1) {
        m_currentIndex = m_lastDrawnIndex + 1;
        ProcessShape(canvas, taper);
    }
}

// Moves the radius 1/16 of the way to the target for a stroke's first 50 easings, then 1/8; from
// 0.0001 towards 5.05 the first step gives about 0.316.
void SpeedPen::EaseRadius(double target) {
    double divisor = kLateEasingDivisor;
    if (m_easingCount < kEarlyEasings) {
        divisor = kEarlyEasingDivisor;
        ++m_easingCount;
    }
    m_radius = m_radius - (m_radius - target) / divisor;
}

void SpeedPen::ProcessShape(PaintCanvas* canvas, double target) {
    const SpeedPenShape& shape = *m_shapes[static_cast<std::size_t>(m_currentIndex)];
    // Only a stroke's first shape has zero distance; its dab keeps the current radius.
    if (shape.Distance() != 0.0) EaseRadius(target);
    gfx::Graphics* graphics = canvas != nullptr ? canvas->GetGraphics() : nullptr;
    DrawShape(graphics, shape);
    if (canvas != nullptr) canvas->InvalidateRect(m_dirty);
    m_lastDrawnIndex = m_currentIndex;
}

void SpeedPen::DrawShape(gfx::Graphics* graphics, const SpeedPenShape& shape) {
    const int sx = shape.X();
    const int sy = shape.Y();
    int drawn = 0;
    // The first shape gets one dab in place; later shapes follow the curve, and only the newest,
    // reached in PenUp, goes straight. If interpolation places nothing, one dab lands on the shape
    // and becomes the new start.
    if (!m_firstDab) {
        m_firstDab = true;
    } else if (&shape != m_lastShape) {
        drawn = InterpolateCurve(graphics, sx, sy);
    } else {
        drawn = InterpolateStraight(graphics);
    }
    if (drawn == 0) {
        DrawDab(sx, sy, graphics, m_dabColor);
        m_lastDrawnX = sx;
        m_lastDrawnY = sy;
        m_lastDrawnTarget = shape.TargetRadius();
    }
}

int SpeedPen::DabStepCount(double length, double step) const {
    // Bounded, so that a far-away sample spreads its dabs instead of
    // multiplying them (and never overflows int).
    const double count = std::floor(length / step);
    // NaN also gives 0; length 23, step 2 gives 11.
    if (!(count >= 1.0)) return 0;
    return count > kMaxDabsPerInterpolation ? kMaxDabsPerInterpolation : static_cast<int>(count);
}

int SpeedPen::InterpolateStraight(gfx::Graphics* graphics) {
    const SpeedPenShape& shape = *m_shapes[static_cast<std::size_t>(m_currentIndex)];
    const double dx = m_lastDrawnX - shape.X();
    const double dy = m_lastDrawnY - shape.Y();
    const double dist = std::sqrt(dx * dx + dy * dy);
    // Dabs sit a fifth of the radius apart, at least a pixel. From (0,0) to (10,0) with radius 5,
    // n = 10 and dabs land at x = 1 to 10, targets stepping linearly to the shape's.
    const double step = std::max(1.0, m_radius / kDabStepDivisor);
    if (dist <= step) return 0;
    const int n = DabStepCount(dist, step);
    if (n == 0) return 0;
    const double startX = m_lastDrawnX;
    const double startY = m_lastDrawnY;
    const double startTarget = m_lastDrawnTarget;
    double target = startTarget;
    double x = startX;
    double y = startY;
    for (int i = 1; i <= n; ++i) {
        x = startX - i * dx / n;
        y = startY - i * dy / n;
        target = startTarget - i * (startTarget - shape.TargetRadius()) / n;
        EaseRadius(target);
        DrawDab(x, y, graphics, m_dabColor);
    }
    m_lastDrawnX = x;
    m_lastDrawnY = y;
    m_lastDrawnTarget = target;
    return n;
}

int SpeedPen::InterpolateCurve(gfx::Graphics* graphics, int x, int y) {
    const SpeedPenShape& shape = *m_shapes[static_cast<std::size_t>(m_currentIndex)];
    const SpeedPenShape& next = *m_shapes[static_cast<std::size_t>(m_currentIndex) + 1];
    const auto half = [](int a, int b) { return static_cast<float>((std::int64_t{a} + b) / 2); };
    // Control at this shape, end at the midpoint with the next, so pieces join at midpoints; the
    // sum is halved as a 64-bit integer, so (3, 6) gives 4.
    m_track.AddQuadTo(static_cast<float>(x), static_cast<float>(y), half(x, next.X()), half(y, next.Y()));
    // Measures the whole track from pen-down, so m_placedLength is arc length from the stroke
    // start.
    TrackMeasure measure(&m_track);
    const float total = measure.GetLength();
    if (total <= 0.0f || total <= m_placedLength) return 0;
    const double gap = static_cast<double>(total - m_placedLength);
    const double step = std::max(1.0, m_radius / kDabStepDivisor);
    // A short gap leaves the piece in the track and m_placedLength unchanged, carrying the
    // uncovered length into the next call.
    if (gap <= step) return 0;
    const int n = DabStepCount(gap, step);
    if (n == 0) return 0;
    const double ds = gap / n;
    const double startTarget = m_lastDrawnTarget;
    // Targets step towards the mean of this and the next target, the value at the piece's midpoint
    // end.
    const double dT = ((shape.TargetRadius() + next.TargetRadius()) * 0.5 - startTarget) / n;
    double s = m_placedLength;
    for (int i = 1; i <= n; ++i) {
        s += ds;
        gfx::PointF point;
        gfx::PointF tangent;
        if (!measure.GetPointAt(DoubleToFloat(s), &point, &tangent)) continue;
        const double target = startTarget + i * dT;
        EaseRadius(target);
        DrawDab(point.X, point.Y, graphics, m_dabColor);
        m_lastDrawnTarget = target;
        m_lastDrawnX = point.X;
        m_lastDrawnY = point.Y;
    }
    m_placedLength = DoubleToFloat(m_placedLength + gap);
    return n;
}

void SpeedPen::DrawDab(double x, double y, gfx::Graphics* graphics, gfx::ARGB color) {
    const float left = DoubleToFloat(x - m_radius);
    const float top = DoubleToFloat(y - m_radius);
    const float size = DoubleToFloat(2.0 * m_radius);
    // A radius eased to 0 or below (a short stroke's taper) draws nothing.
    if (graphics != nullptr && size > 0.0f) {
        m_brush.SetColor(color);
        graphics->FillEllipse(m_brush, left, top, size, size);
    }
    // From the dab's outer edges: truncating the corner and the size apart
    // would leave the last antialiased row and column outside.
    const std::int64_t x0 = std::int64_t{FloorToInt(left)} - 1;
    const std::int64_t y0 = std::int64_t{FloorToInt(top)} - 1;
    const std::int64_t x1 = std::int64_t{CeilToInt(static_cast<double>(left) + size)} + 1;
    const std::int64_t y1 = std::int64_t{CeilToInt(static_cast<double>(top) + size)} + 1;
    // At least 2 pixels each way, in 64 bits and saturated to int; x 10.5 with radius 2 spans 7 to
    // 14.
    const gfx::Rect r{SaturateToInt(x0), SaturateToInt(y0), SaturateToInt(std::max<std::int64_t>(x1 - x0, 2)),
                      SaturateToInt(std::max<std::int64_t>(y1 - y0, 2))};
    // An empty rectangle, as after pen-down, is replaced rather than joined.
    if (m_dirty.Width > 0 && m_dirty.Height > 0) {
        UnionRect(&m_dirty, m_dirty, r);
    } else {
        m_dirty = r;
    }
}

}  // namespace kelm
