// The segment painter of StrokeRenderer: one template segment along one
// stroke segment, as a chain of rotated ellipse dabs.
#include <cmath>

#include "pens/SafeNumbers.h"
#include "pens/TrackMeasure.h"
#include "platform/gfx/Graphics.h"
#include "strokes/CStroke.h"
#include "strokes/StrokeRenderer.h"

namespace kelm {

namespace {

// Bézier control-point factor for a quarter of a circle or ellipse: handles at this fraction of
// each half-axis let four cubic curves approximate the outline.
constexpr float kEllipseKappa = 0.5522847498f;
// Dabs filled together at most; keeps each fill's coverage mask small. Own
// coverage samples only the union's edge, which a longer run of dabs has
// less of for its ink.
constexpr int kBatchDabs = 24;
constexpr int kEllipseBatchDabs = 96;

// Faster writing (a higher simulated pressure) draws thinner.
double WidthFactor(double pressure) {
    // Pressure 0 gives 1.0, 0.5 gives 0.6, and 1 or more gives the floor 0.2; a negative pressure
    // gives a factor above 1.
    const double rest = 1.0 - pressure;
    return (rest > 0.0 ? rest : 0.0) * 0.8 + 0.2;
}

gfx::PointF UnitVector(const StrokeInputPoint& from, const StrokeInputPoint& to) {
    gfx::PointF u{static_cast<float>(to.x) - static_cast<float>(from.x),
                  static_cast<float>(to.y) - static_cast<float>(from.y)};
    const float length = std::sqrt(u.X * u.X + u.Y * u.Y);
    if (length != 0.0f) {
        u.X /= length;
        u.Y /= length;
    }
    return u;
}

}  // namespace

int StrokeRenderer::DrawSegment(StrokeSegment& segment, const TemplateSegment& tpl) {
    // Keeps PlaceDab from joining this segment's first dab to the last dab drawn before it.
    m_firstDab = true;
    if (m_pairObserver) m_pairObserver(segment, tpl);
    const CStroke& stroke = *m_stroke;
    const double curveLength = segment.curveLength;

    // k thickens dabs near a hook, where 1 means none; h is the hook angle in degrees that tilts
    // each dab.
    double k = 1.0;
    double h = 0.0;
    double twoW = 0.0, slope = 0.0, headOffset = 0.0, tailExtent = 0.0, endDist = 0.0;
    if (m_thickenEnds) {
        twoW = 2.0 * m_wScaled;
        // Thickening falls linearly from 1.3 at distance 0 to 1 at distance twoW. With m_wScaled
        // 5, twoW is 10 and slope 0.03, so a dab 4 units in gets k = 6 * 0.03 + 1 = 1.18.
        slope = 0.3 / twoW;
        headOffset = tpl.headLength * m_lScaled;
        tailExtent = tpl.tailLength * m_lScaled;
        endDist = curveLength + tailExtent;
        if (segment.hookAtStart) h = segment.hookAngleAtStart;
    }

    const int first = stroke.keyPoints[static_cast<std::size_t>(segment.startKey)].inputIndex;
    const StrokeInputPoint& p0 = stroke.inputPoints[static_cast<std::size_t>(first)];
    m_g = WidthFactor(p0.pressure);

    // Head: a straight run-in before the segment's start.
    gfx::PointF u{0.0f, 0.0f};
    // The head needs a following input point for its direction; without one, u stays zero and no
    // head dabs are placed.
    if (static_cast<std::size_t>(first) + 1 < stroke.inputPoints.size()) {
        u = UnitVector(p0, stroke.inputPoints[static_cast<std::size_t>(first) + 1]);
        for (const ProfilePoint& p : tpl.head) {
            // Head t is negative, so each head dab lies behind p0, against u.
            const double s = p.t * m_lScaled;
            if (m_thickenEnds && segment.hookAtStart) {
                const double d = s + headOffset;
                // k changes only where d is under twoW; elsewhere it keeps its last value, which
                // is 1 at first.
                if (twoW > d) k = (twoW - d) * slope + 1.0;
            }
            const float sf = static_cast<float>(s);
            PlaceDab(p, static_cast<float>(p0.x) + sf * u.X, static_cast<float>(p0.y) + sf * u.Y, u.X, u.Y, h, k);
        }
    }

    // Body: along the segment's curve.
    const int last = stroke.keyPoints[static_cast<std::size_t>(segment.endKey)].inputIndex;
    gfx::PointF tangent = u;
    TrackMeasure measure(&segment.Track());
    const float trackLength = measure.GetLength();
    for (const ProfilePoint& p : tpl.body) {
        // s is the distance along the curve; endDist is what remains to the far end of the tail's
        // extent.
        const double s = p.t * curveLength;
        if (m_thickenEnds) {
            endDist = curveLength + tailExtent - s;
            double kS = k;
            // kS starts as the previous dab's k and is recomputed from the start zone only while
            // that k is above 1.
            if (segment.hookAtStart && k > 1.0 && twoW > s + headOffset) kS = (twoW - (s + headOffset)) * slope + 1.0;
            double kE = 1.0;
            if (segment.hookAtEnd && twoW > endDist) kE = (twoW - endDist) * slope + 1.0;
            if (kS > 1.0 && kE > 1.0) {
                k = (kS + kE) / 2.0;
            } else if (kS > 1.0) {
                k = kS;
            } else {
                k = kE > 1.0 ? kE : 1.0;
            }
            // The hook tilt eases toward 0 by half a degree per body dab, so a 2-degree hook is
            // straight after four dabs.
            if (h > 0.0) {
                h = h > 0.5 ? h - 0.5 : 0.0;
            } else if (h < 0.0) {
                h = h < -0.5 ? h + 0.5 : 0.0;
            }
        }
        if (s <= 0.0) {
            PlaceDab(p, static_cast<float>(p0.x), static_cast<float>(p0.y), tangent.X, tangent.Y, h, k);
            continue;
        }
        // The curve's very end lies on its closing piece, whose tangent
        // vanishes there: no dab. Rounding can put the query a hair past that
        // end, where the tangent points backwards and would flip the dab.
        if (!(static_cast<float>(s) < trackLength)) continue;
        gfx::PointF q;
        gfx::PointF t;
        if (!measure.GetPointAt(static_cast<float>(s), &q, &t)) continue;
        tangent = t;
        // Squared distance: an input point whose squared distance reaches this is never chosen,
        // and if no point is nearer, the width factor stays as it was.
        double nearest = 99999.0;
        int found = -1;
        for (int i = first; i <= last; ++i) {
            const StrokeInputPoint& ip = stroke.inputPoints[static_cast<std::size_t>(i)];
            const double dx = ip.x - q.X;
            const double dy = ip.y - q.Y;
            const double d2 = dx * dx + dy * dy;
            if (d2 < nearest) {
                nearest = d2;
                found = i;
            }
        }
        // The pressure of the input point nearest the dab sets its width, found by scanning every
        // input point of the segment for each dab.
        if (found >= 0) m_g = WidthFactor(stroke.inputPoints[static_cast<std::size_t>(found)].pressure);
        PlaceDab(p, q.X, q.Y, tangent.X, tangent.Y, h, k);
    }

    // Tail: a straight run-out after the segment's end. A segment ending on
    // input point 1 has none.
    if (last >= 2) {
        const StrokeInputPoint& pl = stroke.inputPoints[static_cast<std::size_t>(last)];
        // The tail direction runs from the second-to-last input point of the segment to the last
        // one.
        const gfx::PointF v = UnitVector(stroke.inputPoints[static_cast<std::size_t>(last) - 1], pl);
        // The end hook's stored angle is applied negated, so it tilts opposite to a start hook of
        // the same sign.
        if (m_thickenEnds && segment.hookAtEnd) h = -segment.hookAngleAtEnd;
        for (const ProfilePoint& p : tpl.tail) {
            const double s = p.t * m_lScaled;
            // The tail thickens only if the body ended within twoW of the tail's far end; endDist
            // still holds the last body dab's value, or curveLength plus tailExtent if there were
            // no body dabs.
            if (m_thickenEnds && segment.hookAtEnd && twoW > endDist) k = (twoW - s) * slope + 1.0;
            const float sf = static_cast<float>(s);
            PlaceDab(p, static_cast<float>(pl.x) + sf * v.X, static_cast<float>(pl.y) + sf * v.Y, v.X, v.Y, h, k);
        }
    }
    return 0;
}

void StrokeRenderer::PlaceDab(const ProfilePoint& p, float x, float y, float tx, float ty, double hookAngle,
                              double thickening) {
    const double g = m_g * thickening;
    // n is the tangent turned a quarter turn, then rotated by the hook angle in degrees;
    // 0.01745328 is pi over 180.
    gfx::PointF n{ty, -tx};
    if (hookAngle != 0.0) {
        const float theta = static_cast<float>(hookAngle * 0.01745328);
        const float c = static_cast<float>(std::cos(theta));
        const float s = static_cast<float>(std::sin(theta));
        n = {n.X * c - n.Y * s, n.X * s + n.Y * c};
    }
    // a1 and a2 are the half-widths on either side along n; with unequal halves, the ellipse
    // centre shifts off the path toward the wider side.
    const float a1 = DoubleToFloat(p.w1 * m_wScaled * g);
    const float a2 = DoubleToFloat(p.w2 * m_wScaled * g);
    const float b = DoubleToFloat(p.c * m_wScaled * g);
    const gfx::PointF p1{x + a1 * n.X, y + a1 * n.Y};
    const gfx::PointF p2{x - a2 * n.X, y - a2 * n.Y};
    // Gap filling compares against m_previous, so it has to run before m_previous is overwritten
    // with this dab.
    if (m_firstDab) {
        m_firstDab = false;
    } else if (m_gapFilling) {
        FillGap(p1, p2, a1, a2, b, n);
    }
    m_previous = {p1, p2, a1, a2, n};
    // The dab is one ellipse spanning p1 to p2: its centre is halfway between them, its half-axis
    // is the mean of a1 and a2, and b is its thickness along the path.
    FillDab((p1.X + p2.X) / 2.0f, (p1.Y + p2.Y) / 2.0f, (a1 + a2) / 2.0f, b, n);
}

void StrokeRenderer::FillGap(gfx::PointF p1, gfx::PointF p2, float a1, float a2, float b, gfx::PointF n) {
    const Dab& q = m_previous;
    const float d1 = std::hypot(p1.X - q.p1.X, p1.Y - q.p1.Y);
    const float d2 = std::hypot(p2.X - q.p2.X, p2.Y - q.p2.Y);
    const float d = d1 > d2 ? d1 : d2;
    if (!(d > 1.0f)) return;
    int m = TruncToInt(static_cast<double>(d) + 0.5);
    if (m <= 0) return;
    // Joining dabs is for gaps a pen can make; a bigger jump still gets a
    // bounded chain.
    if (m > kMaxGapDabs) m = kMaxGapDabs;
    // Dividing by m + 1 keeps every fraction strictly between the two dabs already drawn; for
    // example, d = 3.4 gives m = 3 and f = 0.25, 0.5, 0.75.
    const int steps = m + 1;
    const gfx::PointF c0{(q.p1.X + q.p2.X) / 2.0f, (q.p1.Y + q.p2.Y) / 2.0f};
    const gfx::PointF c1{(p1.X + p2.X) / 2.0f, (p1.Y + p2.Y) / 2.0f};
    for (int i = 1; i <= m; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(steps);
        const float cx = c0.X + f * (c1.X - c0.X);
        const float cy = c0.Y + f * (c1.Y - c0.Y);
        const float half = ((q.a1 + f * (a1 - q.a1)) + (q.a2 + f * (a2 - q.a2))) / 2.0f;
        const gfx::PointF normal{q.n.X + f * (n.X - q.n.X), q.n.Y + f * (n.Y - q.n.Y)};
        FillDab(cx, cy, half, b, normal);
    }
}

void StrokeRenderer::FlushDabs() {
    if (m_batchCount > 0 && m_graphics) {
        if (m_pathBatches) {
            m_graphics->FillPath(gfx::SolidBrush(m_color), m_batch);
        } else {
            m_graphics->FillEllipses(gfx::SolidBrush(m_color), m_ellipses.data(), m_ellipses.size());
        }
    }
    m_batch.Reset();
    // Winding fill makes overlapping dab figures combine into their union, instead of cancelling
    // where an even number of them overlap.
    m_batch.SetFillMode(gfx::FillMode::Winding);
    m_ellipses.clear();
    m_batchCount = 0;
}

void StrokeRenderer::FillDab(float cx, float cy, float a, float b, gfx::PointF n) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(a) || !std::isfinite(b) ||
        !std::isfinite(n.X) || !std::isfinite(n.Y)) {
        return;
    }
    ++m_dabCount;
    // The ellipse's local x axis points along -n, so a lies across the stroke and b along it.
    const float angle = static_cast<float>(std::atan2(-n.Y, -n.X) * 180.0 / 3.141592653589793);
    gfx::Matrix matrix;
    // Both operations are prepended, so local points are rotated first and then moved to the
    // centre.
    matrix.Translate(cx, cy, gfx::MatrixOrder::Prepend);
    matrix.Rotate(angle, gfx::MatrixOrder::Prepend);

    // A zero-size ellipse shows nothing; only its bounds count.
    if (m_graphics && a > 0.0f && b > 0.0f) {
        if (m_batching && !m_pathBatches) {
            m_ellipses.push_back({matrix, a, b});
            if (++m_batchCount >= kEllipseBatchDabs) FlushDabs();
        } else if (m_batching) {
            // Four cubic Bézier quarters run from (a, 0) around the ellipse and back to it: one
            // start point plus three points per quarter, 13 in all.
            const float ka = a * kEllipseKappa, kb = b * kEllipseKappa;
            gfx::PointF outline[13] = {{a, 0},   {a, kb},  {ka, b},   {0, b},   {-ka, b},  {-a, kb}, {-a, 0},
                                       {-a, -kb}, {-ka, -b}, {0, -b}, {ka, -b}, {a, -kb}, {a, 0}};
            matrix.TransformPoints(outline, 13);
            m_batch.StartFigure();
            m_batch.AddBeziers(outline, 13);
            m_batch.CloseFigure();
            if (++m_batchCount >= kBatchDabs) FlushDabs();
        } else {
            const gfx::SolidBrush brush(m_color);
            gfx::GraphicsStateGuard guard(*m_graphics);
            m_graphics->MultiplyTransform(matrix, gfx::MatrixOrder::Append);
            m_graphics->FillEllipse(brush, -a, -b, 2.0f * a, 2.0f * b);
        }
    }

    // Dirty bounds use the rotated box with a 2-unit margin, which also absorbs the truncation to
    // integers; zero-size dabs still count here.
    gfx::PointF corners[4] = {{-a - 2.0f, -b - 2.0f}, {a + 2.0f, -b - 2.0f}, {a + 2.0f, b + 2.0f}, {-a - 2.0f, b + 2.0f}};
    matrix.TransformPoints(corners, 4);
    for (const gfx::PointF& c : corners) m_dirty.Extend(TruncToInt(c.X), TruncToInt(c.Y));
}

}  // namespace kelm
