/*
 * Turns a writing speed, smoothed across all track-pen points, into a simulated pressure and then
 * a round dab width. Each point links itself after its previous one. ComputeShape runs once per
 * point and is reached through DrawDab; it reads the previous point's width and the speed that
 * earlier points left, so points must be shaped in stroke order.
 */
#include "pens/ChineseTrackPenPoint.h"

#include <cmath>

#include "pens/ChineseTrackPenProperties.h"
#include "pens/SafeNumbers.h"
#include "platform/gfx/Graphics.h"

namespace kelm {

namespace {
// One value for every point and every stroke; only ResetTrackPenSmoothedSpeed puts it back to 0.
float g_trackPenSmoothedSpeed = 0.0f;
}  // namespace

float GetTrackPenSmoothedSpeed() { return g_trackPenSmoothedSpeed; }
void SetTrackPenSmoothedSpeed(float speed) { g_trackPenSmoothedSpeed = speed; }
void ResetTrackPenSmoothedSpeed() { g_trackPenSmoothedSpeed = 0.0f; }

ChineseTrackPenPoint::ChineseTrackPenPoint(float x, float y, float arcPosition, double timeMs, std::int32_t w,
                                           ChineseTrackPenPoint* previous, const KELMPen* pen,
                                           const ChineseTrackPenProperties* properties)
    : m_x(x),
      m_y(y),
      m_arcPosition(arcPosition),
      m_w(w),
      m_timeMs(timeMs),
      m_previous(previous),
      m_pen(pen),
      m_properties(properties) {
    m_g = static_cast<float>(std::exp(4.0));
    m_m = (m_g + 45.0f) * 0.015f;
    // With g = e^4 ≈ 54.6, m ≈ 1.49, and q makes m·ln(g + 45) + q = 0.5; at smoothed speed 0 the
    // pressure is about -0.4, clamped to 0 below, and it reaches 1 near 85 widths per second.
    m_q = 0.5f - static_cast<float>(std::log(static_cast<double>(m_g + 45.0f))) * m_m;
    if (m_previous) m_previous->m_next = this;
}

void ChineseTrackPenPoint::Render(PaintCanvas*) {}

void ChineseTrackPenPoint::ComputeShape() {
    // The guard keeps a second call from advancing the shared speed again.
    if (m_computed) return;
    m_computed = true;
    const ChineseTrackPenPoint* p = m_previous;
    if (p) {
        double dt = (m_timeMs - p->m_timeMs) / 1000.0;
        // A zero, negative or NaN interval is taken as 0.1 ms.
        if (!(dt > 0.0)) dt = 0.0001;
        // Without a positive width there is no speed in widths per second;
        // the point counts as still, so the shared speed stays a number.
        float v = 0.0f;
        if (m_w > 0) v = DoubleToFloat((static_cast<double>(m_arcPosition) - p->m_arcPosition) / dt / m_w);
        if (!std::isfinite(v)) v = 0.0f;
        float s = GetTrackPenSmoothedSpeed();
        if (!std::isfinite(s)) s = 0.0f;
        m_pressure = m_m * std::log(m_g + s) + m_q;
        const float e = static_cast<float>(std::exp(static_cast<double>(static_cast<float>(dt)) / -0.8));
        // Exponential smoothing with a 0.8 s time constant: at dt = 0.016 s, e ≈ 0.98, so this
        // point's speed gets about 2% of the weight.
        SetTrackPenSmoothedSpeed((1.0f - e) * (v - s) + s);
    }
    float pressure = static_cast<float>(m_pressure);
    if (pressure < 0.0f) pressure = 0.0f;
    if (pressure > 1.0f) pressure = 1.0f;
    const double half = m_w * 0.5;
    const double previousWidth = p ? p->m_width : 0.0;
    double w;
    if (half > previousWidth) {
        // The width grows by 2% of half W per point: with W = 40 and a still pen the widths are
        // 0.4, 0.8, 1.2 and so on, up to 20.
        w = m_growth * half + previousWidth;
    } else {
        w = half;
    }
    float width = (1.0f - pressure) * static_cast<float>(w);
    if (width > half) {
        width = static_cast<float>(half);
    } else if (width < 0.0f) {
        width = 0.0f;
    }
    m_width = width;
    m_radius = width * 0.5f;
}

gfx::Rect ChineseTrackPenPoint::DrawDab(gfx::Graphics* graphics, gfx::SolidBrush& brush) {
    ComputeShape();
    if (!m_previous || m_radius < 0.0f) return {0, 0, 0, 0};
    // The bounds of a circle's path are its box.
    const gfx::RectF bounds{m_x - m_radius, m_y - m_radius, m_width, m_width};
    brush.SetColor(m_properties->GetColor());
    if (graphics) graphics->FillEllipse(brush, bounds);
    // The dab's box is padded by 2 pixels on each side: a radius of 5 at x = 100 gives x 93 and
    // width 14.
    return {TruncToInt(bounds.X) - 2, TruncToInt(bounds.Y) - 2, CeilToInt(bounds.Width) + 4,
            CeilToInt(bounds.Height) + 4};
}

}  // namespace kelm
