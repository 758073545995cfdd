/*
 * Builds and draws one brush-tip point. Its first Render computes the shape once, in a fixed
 * order: the motion angle from the tangent, a pressure limit at sharp turns, the tip sizes, and
 * then a tip angle that eases from the previous tip angle toward the motion angle. Drawing fills a
 * rounded six-cornered path rotated to the tip angle; tips too small for it become circles. When
 * the tip angle turned between 5 and 90 degrees, in-between tips are swept first. Each point reads
 * its previous points' computed values, so points must render in stroke order. The pen's turn
 * counter, brush and tip path are shared by every point.
 */
#include "pens/ChinesePenPoint6.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "pens/ChinesePen.h"
#include "pens/ChinesePenProperties.h"
#include "pens/SafeNumbers.h"
#include "pens/TrackMeasure.h"
#include "view/PaintCanvas.h"

namespace kelm {

namespace {

// atan2 rounded to float, then in degrees in double.
double AngleDegrees(float y, float x) {
    const float radians = std::atan2(y, x);
    // The result lies in -180..180 degrees.
    return static_cast<double>(radians) * 180.0 / std::numbers::pi;
}


}  // namespace

ChinesePenPoint6::ChinesePenPoint6(float x, float y, float pressure, float tiltX, float tiltY, double timeMs, int W,
                                   int L, float S, ChinesePen* pen)
    : m_x(x),
      m_y(y),
      m_pressure(pressure),
      m_tiltX(tiltX),
      m_tiltY(tiltY),
      m_W(W),
      m_L(L),
      m_S(S),
      m_timeMs(timeMs),
      m_pen(pen),
      m_properties(pen->GetChineseProperties()) {}

void ChinesePenPoint6::SetTangent(float tangentX, float tangentY) {
    m_tangentX = tangentX;
    m_tangentY = tangentY;
    m_hasTangent = true;
}

void ChinesePenPoint6::ComputeShape() {
    // A second Render draws the same shape again without counting the turn twice.
    if (m_shapeComputed) return;
    ComputeMotionAngle();
    LimitPressureAtTurns();
    ComputeSize();
    ComputeOrientation();
    m_shapeComputed = true;
}

void ChinesePenPoint6::ComputeMotionAngle() {
    // Only points that have a tangent and a previous point get a motion angle; the others keep the
    // one they were made with.
    if (m_hasTangent && m_previous != nullptr) m_motionAngle = AngleDegrees(m_tangentY, m_tangentX);
}

void ChinesePenPoint6::LimitPressureAtTurns() {
    if (m_previous == nullptr || m_previous->m_previous == nullptr) return;
    // This wraps the difference into -180..180. Example: 170 then -170 gives -340, which becomes
    // 20.
    float d = static_cast<float>(m_motionAngle - m_previous->m_motionAngle);
    if (d < -180.0f) d += 360.0f;
    if (d > 180.0f) d -= 360.0f;
    int& turns = m_pen->TurnCounter();
    // The counter is the pen's, shared by the stroke and reset at PenDown, and every turn sharper
    // than 45 degrees adds one.
    if (d > 45.0f || d < -45.0f) ++turns;
    // The limit applies after the first sharp turn and from the third one on, but not before any
    // turn or after exactly two.
    if (turns == 0 || turns == 2) return;
    const float previousPressure = m_previous->m_pressure;
    const float rel = (m_pressure - previousPressure) / previousPressure;
    // Example: previous 0.8 and now 0.4 give rel -0.5, so the pressure becomes 0.56.
    if (rel < -0.3f) {
        m_pressure = previousPressure * 0.7f;
    } else if (rel > 0.12f && m_pressure > 0.6f) {
        m_pressureJump = true;
    }
}

void ChinesePenPoint6::ComputeSize() {
    // Example: W 20 at pressure 0.5 gives width 10, h 5, q 2.5, back offset about 4.17, side
    // height about 4.33 and tail offset 1.
    m_tipWidth = static_cast<float>(m_W) * m_pressure;
    m_h = m_tipWidth * 0.5f;
    m_q = m_h * 0.5f;
    m_backOffset = m_h * 5.0f / 6.0f;
    m_sideHeight = static_cast<float>(std::sqrt(static_cast<double>(m_h * m_h - m_q * m_q)));
    m_tailOffset = m_h / 5.0f;
}

void ChinesePenPoint6::ComputeOrientation() {
    if (m_previous == nullptr) return;
    m_trackDeviation = 0.0;
    if (!m_pressureJump) ComputeTrackDeviation();
    // The second point turns straight to its motion angle; easing starts with the third.
    m_tipAngle = m_motionAngle;
    UpdateTipAngle();
}

void ChinesePenPoint6::ComputeTrackDeviation() {
    // This is the point on the track half a tip width back. Before the track's start, the
    // deviation stays 0.
    const float back = m_arcPosition - m_h;
    if (!(back >= 0.0f)) return;
    // A pressure jump within the last half width breaks the comparison.
    for (const ChinesePenPoint6* p = m_previous; p != nullptr && p->m_arcPosition >= back; p = p->m_previous) {
        if (p->m_pressureJump) return;
    }
    TrackMeasure measure(&m_pen->GetTrack());
    gfx::PointF point;
    gfx::PointF tangent;
    // A failed lookup or a zero tangent leaves the deviation at 0.
    if (!measure.GetPointAt(back, &point, &tangent)) return;
    if (tangent.X == 0.0f && tangent.Y == 0.0f) return;
    double deviation = m_motionAngle - AngleDegrees(tangent.Y, tangent.X);
    if (deviation > 180.0) {
        deviation -= 360.0;
    } else if (deviation < -180.0) {
        deviation += 360.0;
    }
    m_trackDeviation = deviation;
}

void ChinesePenPoint6::UpdateTipAngle() {
    if (m_previous == nullptr || m_previous->m_previous == nullptr) return;
    // d is the turn still needed from the previous tip angle to this motion angle.
    double d = m_motionAngle - m_previous->m_tipAngle;
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    // After a jump, or at a deviation of 165 degrees or more either way, the tip stays at the
    // motion angle.
    if (m_pressureJump || !(m_trackDeviation > -165.0 && m_trackDeviation < 165.0)) return;
    const float previousPressure = m_previous->m_pressure;
    // Heavier previous pressure and a larger V turn the tip more slowly. Example: p 0.5 and V 8
    // give k 0.5, half the turn per point. p 1 and V 0.5 give 2, which is cut to 1.
    float k = 1.0f / (previousPressure * previousPressure * static_cast<float>(m_properties->Current().V));
    if (!(k < 1.0f)) k = 1.0f;  // also a previous pressure or V of 0 (and NaN): turn at once
    double tip = m_previous->m_tipAngle + static_cast<double>(k) * d;
    // This keeps the angle in 0..360.
    if (tip >= 360.0) tip = std::fmod(static_cast<float>(tip), 360.0f);
    if (tip < 0.0) tip += 360.0;
    m_tipAngle = tip;
}

void ChinesePenPoint6::Render(PaintCanvas* canvas) {
    ComputeShape();
    if (m_previous == nullptr || canvas == nullptr) return;
    // The swept tips go first, so this point's own tip lies on top of them.
    SweepTips(canvas, kSmallestHalfWidth);
    gfx::GraphicsPath& path = m_pen->EmptyTipPath();
    if (m_h > kSmallestHalfWidth) {
        BuildTipPath(&path);
    } else {
        // At or under the smallest half width this draws a circle of diameter 2h.
        BuildTipOrCircle(&path, m_x, m_y, m_h, m_tipAngle, kSmallestHalfWidth);
    }
    DrawTip(canvas, path, TipRect(path, m_x, m_y));
}

void ChinesePenPoint6::SweepTips(PaintCanvas* canvas, float smallestHalfWidth) {
    if (m_previous == nullptr || m_previous->m_previous == nullptr) return;
    const ChinesePenPoint6& prev = *m_previous;
    double d = m_tipAngle - prev.m_tipAngle;
    if (d < -180.0) d += 360.0;
    if (d > 180.0) d -= 360.0;
    const double turn = std::fabs(d);
    // Written so that a turn that is not a number sweeps nothing.
    if (!(turn >= 5.0 && turn <= 90.0)) return;
    // Example: a 23-degree turn gives n = 4, so tips are drawn at f 0, 0.25, 0.5 and 0.75. f = 1
    // is this point's own tip, drawn by Render.
    const int n = static_cast<int>(turn / 5.0);
    for (int i = 0; i < n; ++i) {
        const double f = static_cast<double>(i) / n;
        const auto cx = static_cast<float>(prev.m_x + f * (m_x - prev.m_x));
        const auto cy = static_cast<float>(prev.m_y + f * (m_y - prev.m_y));
        const auto pressure = static_cast<float>(prev.m_pressure + f * (m_pressure - prev.m_pressure));
        const double angle = prev.m_tipAngle + f * d;
        const float tipWidth = pressure * static_cast<float>(m_W);
        const float h = tipWidth * 0.5f;
        gfx::GraphicsPath& path = m_pen->EmptyTipPath();
        BuildTipOrCircle(&path, cx, cy, h, angle, smallestHalfWidth);
        DrawTip(canvas, path, TipRect(path, cx, cy));
    }
}

void ChinesePenPoint6::DrawTip(PaintCanvas* canvas, const gfx::GraphicsPath& path, const gfx::Rect& rect) {
    gfx::Graphics* graphics = canvas->GetGraphics();
    if (graphics == nullptr) return;
    gfx::SolidBrush& brush = m_pen->GetBrush();
    brush.SetColor(m_properties->Current().C);
    graphics->FillPath(brush, path);
    // The canvas keeps the last drawn tip as the pen shape.
    canvas->SetPenShapePath(&path);
    canvas->InvalidateRect(rect);
}

void ChinesePenPoint6::BuildTipPath(gfx::GraphicsPath* path) const {
    BuildTipPathAt(path, m_x, m_y, m_h, m_q, m_backOffset, m_sideHeight, m_tailOffset, m_tipAngle);
}

void ChinesePenPoint6::BuildTipOrCircle(gfx::GraphicsPath* path, float cx, float cy, float h, double angleDegrees,
                                        float smallestHalfWidth) {
    if (h > smallestHalfWidth) {
        const float q = h * 0.5f;
        const float backOffset = h * 5.0f / 6.0f;
        const auto sideHeight = static_cast<float>(std::sqrt(static_cast<double>(h * h - q * q)));
        const float tailOffset = h / 5.0f;
        BuildTipPathAt(path, cx, cy, h, q, backOffset, sideHeight, tailOffset, angleDegrees);
    } else {
        const float tipWidth = h * 2.0f;
        path->AddEllipse(cx - tipWidth * 0.5f, cy - tipWidth * 0.5f, tipWidth, tipWidth);
    }
}

void ChinesePenPoint6::BuildTipPathAt(gfx::GraphicsPath* path, float cx, float cy, float h, float q,
                                      float backOffset, float sideHeight, float tailOffset, double angleDegrees) {
    // Before rotation the tip points along +x: a front corner at +h, a rear corner at -h, and two
    // back corners between them at the back offset, spaced apart by the tail offset.
    gfx::PointF p[6] = {
        {cx - backOffset, cy - tailOffset}, {cx + q, cy - sideHeight}, {cx + h, cy},
        {cx + q, cy + sideHeight},          {cx - backOffset, cy + tailOffset}, {cx - h, cy},
    };
    // This rotates each corner about the centre by the tip angle.
    const float radians = static_cast<float>(angleDegrees) * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    for (gfx::PointF& point : p) {
        const float dx = point.X - cx;
        const float dy = point.Y - cy;
        point = {cx + dx * c - dy * s, cy + dx * s + dy * c};
    }
    const auto mid = [](gfx::PointF a, gfx::PointF b) { return gfx::PointF{(a.X + b.X) * 0.5f, (a.Y + b.Y) * 0.5f}; };
    gfx::PointF m[6];
    // m[i] is the midpoint of the edge from p[i - 1] to p[i].
    for (int i = 0; i < 6; ++i) m[i] = mid(p[(i + 5) % 6], p[i]);
    // Piece i runs from m[i] to m[i + 1] around p[i], raised to a cubic.
    for (int i = 0; i < 6; ++i) {
        const gfx::PointF a = m[i];
        const gfx::PointF b = m[(i + 1) % 6];
        const gfx::PointF ctl = p[i];
        // The inner controls lie two thirds of the way from each end toward the corner. That makes
        // the exact cubic of the quadratic, so each corner is rounded and the curve meets the
        // edges at their midpoints.
        path->AddBezier(a, {(a.X + 2.0f * ctl.X) / 3.0f, (a.Y + 2.0f * ctl.Y) / 3.0f},
                        {(b.X + 2.0f * ctl.X) / 3.0f, (b.Y + 2.0f * ctl.Y) / 3.0f}, b);
    }
    path->CloseFigure();
}

gfx::Rect ChinesePenPoint6::TipRect(const gfx::GraphicsPath& path, float cx, float cy) {
    // An empty path yields a rectangle around the centre alone.
    gfx::RectF bounds{cx, cy, 0.0f, 0.0f};
    if (path.GetPointCount() > 0) path.GetBounds(&bounds);
    // Saturating: a width from a text may make a tip wider than int.
    return {SaturateToInt(std::int64_t{TruncToInt(bounds.X)} - 2), SaturateToInt(std::int64_t{TruncToInt(bounds.Y)} - 2),
            SaturateToInt(std::int64_t{CeilToInt(bounds.Width)} + 4),
            SaturateToInt(std::int64_t{CeilToInt(bounds.Height)} + 4)};
}

}  // namespace kelm
