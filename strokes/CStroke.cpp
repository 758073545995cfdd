/*
 * Turns a written stroke into the analysed form held by CStroke, one stage at a time, each stage
 * reading the vectors filled by the one before. Resample fills inputPoints and simulates pressure
 * from speed. BuildCorners simplifies a copy scaled to width 40 into corners with midpoints
 * between them, measures angles and marks the sharpest corners as key points. BuildSegments,
 * MergeSegments, DetectHooks and BuildSegmentCurves then turn the key points into coded, hooked
 * and measured segments, and the two attribute methods describe the short segments before the
 * first and after the last long segment.
 */
#include "strokes/CStroke.h"

#include <algorithm>
#include <cmath>

#include "pens/SafeNumbers.h"
#include "pens/TrackMeasure.h"
#include "strokes/SimplifyPolyline.h"
#include "strokes/StrokeDirection.h"
#include "strokes/StrokeSmoothedSpeed.h"

namespace kelm {

namespace {

constexpr double kPi = 3.141592653589793;

// Folds by a single turn only, so only inputs within (-540, 540) land in [-180, 180]; for example
// 270 becomes -90.
double Wrap180(double x) {
    if (x > 180.0) return x - 360.0;
    if (x < -180.0) return x + 360.0;
    return x;
}

// ((a - b) * 45) reduced into [0, 360).
int Turn(int a, int b) {
    // The % result takes the sign of the dividend, hence the correction below: a=1, b=3 gives -90,
    // which becomes 270.
    const int t = ((a - b) * 45) % 360;
    return t < 0 ? t + 360 : t;
}

}  // namespace

// Input points and totalLength are left alone; only the derived stages are emptied.
void CStroke::ClearAnalysis() {
    corners.clear();
    keyPoints.clear();
    segments.clear();
}

// There is no bounds check: key must index keyPoints, and its inputIndex must index inputPoints.
const StrokeInputPoint& CStroke::KeyInput(std::int32_t key) const {
    return inputPoints[static_cast<std::size_t>(keyPoints[static_cast<std::size_t>(key)].inputIndex)];
}

void CStroke::Resample(std::span<const StrokeSample> samples, double tolerance, int step) {
    inputPoints.clear();
    ClearAnalysis();
    totalLength = 0.0f;

    std::vector<gfx::PointF> xy;
    xy.reserve(samples.size());
    for (const StrokeSample& s : samples) xy.push_back({s.x, s.y});
    // The indices come back sorted and unique; with three or more samples they include the first
    // and the last.
    const std::vector<int> kept = SimplifyPolyline(xy, tolerance);

    const double stepPx = step;
    bool first = true;
    StrokeInputPoint previous;
    for (int index : kept) {
        const StrokeSample& s = samples[static_cast<std::size_t>(index)];
        const StrokeInputPoint point{s.x, s.y, s.timeMs, 0.0};
        if (!first) {
            const double dx = point.x - previous.x;
            const double dy = point.y - previous.y;
            const double dt = point.time - previous.time;
            const double d = std::sqrt(dx * dx + dy * dy);
            // The count is truncated, not rounded: d=25 at step 10 gives 2, so points go in at 10
            // and 20; d=12 gives 0, and the gap gets its midpoint instead. A step of 0 or less
            // always takes the midpoint.
            const int n = stepPx > 0.0 ? TruncToInt(d / stepPx - 0.5) : 0;
            if (n >= 1) {
                for (int j = 1; j <= n; ++j) {
                    const double f = j * stepPx / d;
                    // Time is interpolated by the same fraction as position, so the implied speed
                    // within a gap stays constant.
                    inputPoints.push_back({previous.x + f * dx, previous.y + f * dy, previous.time + f * dt, 0.0});
                }
            } else {
                inputPoints.push_back({previous.x + 0.5 * dx, previous.y + 0.5 * dy, previous.time + 0.5 * dt, 0.0});
            }
        }
        inputPoints.push_back(point);
        previous = point;
        first = false;
    }
    // Pressure needs every point's final position and time, so it comes last.
    SimulatePressure();
}

void CStroke::SimulatePressure() {
    // The offset is chosen so that a smoothed speed of 45 gives a pressure of exactly 0.5:
    // C·ln(45+A) cancels against the subtraction in speedOffset.
    speedOffsetA = static_cast<float>(std::exp(2.8f));
    speedScaleC = (speedOffsetA + 45.0f) * 0.015f;
    speedOffset = 0.5f - static_cast<float>(std::log(static_cast<double>(speedOffsetA + 45.0f))) * speedScaleC;

    float last = 0.0f;
    for (std::size_t i = 1; i < inputPoints.size(); ++i) {
        StrokeInputPoint& point = inputPoints[i];
        const StrokeInputPoint& previous = inputPoints[i - 1];
        float p;
        // A unit length that is zero, negative or NaN has no speed scale, so every pressure
        // becomes 0.
        if (!(unitLength > 0.0f)) {
            p = 0.0f;
            last = 0.0f;
        } else {
            const double dt = (point.time - previous.time) / 1000.0;
            // A zero or negative time step repeats the last pressure and leaves the smoothed speed
            // untouched.
            if (!(dt > 0.0)) {
                p = last;
            } else {
                const double dx = point.x - previous.x;
                const double dy = point.y - previous.y;
                // Speed in unit lengths per second.
                const double v = std::sqrt(dx * dx + dy * dy) / dt / unitLength;
                const float speed = GetStrokeSmoothedSpeed();
                // Pressure comes from the smoothed speed before this step's update, so it lags the
                // motion by one point; it rises with speed and is floored at 0.
                p = speedScaleC * std::log(speed + speedOffsetA) + speedOffset;
                if (p < 0.0f) p = 0.0f;
                // Exponential smoothing with a 0.08 s time constant: at dt=0.08 the weight is
                // about 0.632, so the smoothed speed moves 63% of the way toward v.
                const double e = std::exp(static_cast<double>(static_cast<float>(dt)) / -0.08);
                const float keep = static_cast<float>(1.0 - e);
                SetStrokeSmoothedSpeed(static_cast<float>(keep * (v - speed) + speed));
                last = p;
            }
        }
        point.pressure = p;
    }
    if (inputPoints.size() > 2) {
        // The first point has no preceding step, so its pressure is extrapolated linearly from the
        // next two; with two or fewer points it keeps its earlier value.
        inputPoints[0].pressure = 2.0 * inputPoints[1].pressure - inputPoints[2].pressure;
    }
}

void CStroke::BuildCorners(double tolerance, double firstThreshold, double secondThreshold) {
    corners.clear();
    // The stroke as if written at width 40. A width of 0 or less has no such
    // scale; the stroke is then taken at its written size.
    const double scale = unitLength > 0.0f ? 40.0 / unitLength : 1.0;
    std::vector<gfx::PointF> scaled;
    scaled.reserve(inputPoints.size());
    for (const StrokeInputPoint& p : inputPoints) {
        scaled.push_back({DoubleToFloat(p.x * scale), DoubleToFloat(p.y * scale)});
    }
    // The scaled copy runs parallel to inputPoints, so the returned indices address the original
    // points.
    const std::vector<int> kept = SimplifyPolyline(scaled, tolerance);
    bool first = true;
    int previous = 0;
    for (int k : kept) {
        const StrokeInputPoint& p = inputPoints[static_cast<std::size_t>(k)];
        if (!first) {
            const StrokeInputPoint& q = inputPoints[static_cast<std::size_t>(previous)];
            // The previous corner is truncated toward zero before the midpoint is taken, so the
            // midpoint lies between truncated q and exact p.
            const double px = TruncToInt(q.x);
            const double py = TruncToInt(q.y);
            StrokeCorner mid;
            mid.x = px + (p.x - px) * 0.5;
            mid.y = py + (p.y - py) * 0.5;
            // An index of -1 marks a midpoint; MarkCorners never turns one into a key point.
            mid.inputIndex = -1;
            corners.push_back(mid);
        }
        StrokeCorner corner;
        corner.x = p.x;
        corner.y = p.y;
        corner.inputIndex = k;
        corners.push_back(corner);
        previous = k;
        first = false;
    }
    ComputeVertexAngles();
    MarkCorners(firstThreshold, secondThreshold);
}

void CStroke::ComputeVertexAngles() {
    const std::size_t n = corners.size();
    for (std::size_t i = 0; i < n; ++i) {
        StrokeCorner& c = corners[i];
        if (i == 0 || i + 1 == n) {
            // The end corners have only one neighbour; 180 counts as a straight line, never sharp.
            c.vertexAngle = 180.0;
            continue;
        }
        const StrokeCorner& a = corners[i - 1];
        const StrokeCorner& b = corners[i + 1];
        const double ux = c.x - a.x, uy = c.y - a.y;
        const double vx = c.x - b.x, vy = c.y - b.y;
        const float lu = static_cast<float>(std::sqrt(ux * ux + uy * uy));
        const float lv = static_cast<float>(std::sqrt(vx * vx + vy * vy));
        // The angle is the one at c between the directions to its two neighbours: 180 for a
        // straight line, near 0 for a sharp reversal.
        double cosine = (ux * vx + uy * vy) / (static_cast<double>(lv) * lu);
        // Written out rather than with max/fmax: a corner that coincides with
        // a neighbour has no angle, and its NaN must survive the clamp.
        if (cosine > 1.0) {
            cosine = 1.0;
        } else if (cosine < -1.0) {
            cosine = -1.0;
        }
        c.vertexAngle = std::acos(cosine) * 180.0 / kPi;
    }
}

void CStroke::MarkCorners(double firstThreshold, double secondThreshold) {
    segments.clear();
    keyPoints.clear();
    const int n = static_cast<int>(corners.size());
    if (n == 0) return;
    for (StrokeCorner& c : corners) c.marked = 0;
    corners[0].marked = 1;
    // Comparisons with a NaN angle are false: such a corner neither starts nor
    // ends a run and is never its sharpest.
    int i = 1;
    // A run opens at an interior corner sharper than firstThreshold and extends until a corner
    // reaches secondThreshold; that closing corner still competes. With thresholds 120 and 150 and
    // angles 100, 90, 160, the 90 corner is marked, and the scan resumes after the 160.
    while (i <= n - 2) {
        if (corners[static_cast<std::size_t>(i)].vertexAngle < firstThreshold) {
            int best = i;
            double minimum = corners[static_cast<std::size_t>(i)].vertexAngle;
            int j = i + 1;
            while (j < n) {
                const double angle = corners[static_cast<std::size_t>(j)].vertexAngle;
                // With <=, a tie marks the later corner.
                if (angle <= minimum) {
                    minimum = angle;
                    best = j;
                }
                if (angle >= secondThreshold) break;
                ++j;
            }
            corners[static_cast<std::size_t>(best)].marked = 1;
            i = j;
        }
        ++i;
    }
    corners[static_cast<std::size_t>(n - 1)].marked = 1;

    const int last = static_cast<int>(inputPoints.size()) - 1;
    for (const StrokeCorner& c : corners) {
        // Marked midpoints are skipped, so key points come only from kept points; the first and
        // last kept points always become key points.
        if (!c.marked || c.inputIndex < 0) continue;
        const int k = c.inputIndex;
        const StrokeInputPoint& p = inputPoints[static_cast<std::size_t>(k)];
        StrokeKeyPoint key;
        key.inputIndex = k;
        if (k > 0) {
            const StrokeInputPoint& q = inputPoints[static_cast<std::size_t>(k - 1)];
            // Directions point away from the key toward each neighbour, so the in-direction faces
            // backward along the stroke. The first point gets no in-direction and the last no
            // out-direction.
            key.inDirection = StrokeDirection(q.x - p.x, q.y - p.y);
        }
        if (k < last) {
            const StrokeInputPoint& q = inputPoints[static_cast<std::size_t>(k + 1)];
            key.outDirection = StrokeDirection(q.x - p.x, q.y - p.y);
        }
        keyPoints.push_back(key);
    }
}

namespace {

void Aim(StrokeSegment& s, const StrokeInputPoint& a, const StrokeInputPoint& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    // The chord between the two points gives both the direction and straightLength.
    s.direction = StrokeDirection(dx, dy);
    s.straightLength = static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

}  // namespace

void CStroke::BuildSegments() {
    segments.clear();
    for (std::size_t i = 1; i < keyPoints.size(); ++i) {
        StrokeSegment s;
        s.startKey = static_cast<std::int32_t>(i - 1);
        s.endKey = static_cast<std::int32_t>(i);
        Aim(s, KeyInput(s.startKey), KeyInput(s.endKey));
        // Each segment spans two consecutive key points and is coded from its chord direction.
        s.code = StrokeDirectionCode(s.direction);
        segments.push_back(std::move(s));
    }
}

void CStroke::MergeSegments() {
    if (segments.empty()) return;
    std::size_t head = 0;
    std::size_t i = 1;
    while (i < segments.size()) {
        // Only adjacent equal codes fold together: 2, 2, 5, 2 becomes 2, 5, 2. The merged segment
        // is re-aimed along its new chord. After erase, i already names the next segment, so it is
        // not advanced.
        if (segments[i].code == segments[head].code) {
            StrokeSegment& h = segments[head];
            h.endKey = segments[i].endKey;
            Aim(h, KeyInput(h.startKey), KeyInput(h.endKey));
            segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            head = i;
            ++i;
        }
    }
}

void CStroke::DetectHooks(double minTurn, double maxTurn) {
    const float limit = 3.0f * unitLength;
    StrokeSegment* q = nullptr;
    for (StrokeSegment& p : segments) {
        // Short segments are passed over without clearing q, so a hook can join two long segments
        // with short ones between them.
        if (!p.longFlag) continue;
        if (q) {
            const double a = Wrap180(keyPoints[static_cast<std::size_t>(p.startKey)].outDirection - p.direction);
            // The segment must leave its start key roughly along its own chord, within 30 degrees.
            if (-30.0 < a && a < 30.0) {
                const double d = p.direction - q->direction;
                const double turn = std::fabs(Wrap180(d));
                if (minTurn < turn && turn < maxTurn) {
                    double d2 = d;
                    if (d > 360.0) {
                        d2 = d - 360.0;
                    } else if (d < 0.0) {
                        d2 = d + 360.0;
                    }
                    // The unsigned turn is halved and measured from 90: d=120 gives 30, clamped to
                    // 15; d=170 gives 5; d=-100 becomes 260, giving -40, clamped to -15.
                    const double h = std::clamp(90.0 - d2 * 0.5, -15.0, 15.0);
                    q->hookAtEnd = 1;
                    q->hookAngleAtEnd = h;
                    p.hookAtStart = 1;
                    p.hookAngleAtStart = h;
                }
            }
        }
        q = nullptr;
        // Only a segment longer than three unit lengths, which also arrives at its end key within
        // 30 degrees of its own direction, can hook into the next long segment.
        if (p.straightLength > limit) {
            const double b =
                Wrap180(keyPoints[static_cast<std::size_t>(p.endKey)].inDirection - 180.0 - p.direction);
            if (-30.0 <= b && b <= 30.0) q = &p;
        }
    }
}

void CStroke::BuildSegmentCurves() {
    totalLength = 0.0f;
    for (StrokeSegment& s : segments) {
        TouchTrack& track = s.Track();
        track.ClearSegments();
        const int first = keyPoints[static_cast<std::size_t>(s.startKey)].inputIndex;
        const int last = keyPoints[static_cast<std::size_t>(s.endKey)].inputIndex;
        for (int i = first; i <= last; ++i) {
            const StrokeInputPoint& p = inputPoints[static_cast<std::size_t>(i)];
            if (i == first) {
                track.MoveTo(static_cast<float>(p.x), static_cast<float>(p.y));
            } else {
                const StrokeInputPoint& q = inputPoints[static_cast<std::size_t>(i - 1)];
                // Each step is a quad with the previous point as control and the midpoint as end,
                // which smooths the polyline through the midpoints.
                track.AddQuadTo(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>((q.x + p.x) / 2.0),
                                static_cast<float>((q.y + p.y) / 2.0));
            }
        }
        const StrokeInputPoint& end = inputPoints[static_cast<std::size_t>(last)];
        // A final degenerate quad carries the curve from the last midpoint to the end point
        // itself.
        track.AddQuadTo(static_cast<float>(end.x), static_cast<float>(end.y), static_cast<float>(end.x),
                        static_cast<float>(end.y));
        const float length = TrackMeasure(&track).GetLength();
        s.curveLength = length;
        // totalLength is the sum of the curve lengths, not of the chords.
        totalLength = totalLength + length;
    }
}

void CStroke::GetLongSegmentCodes(std::vector<std::int32_t>& codes) const {
    for (const StrokeSegment& s : segments) {
        if (s.longFlag) codes.push_back(s.code);
    }
}

void CStroke::ComputeStartAttributes() {
    std::vector<int> lead;
    int main = 0;
    for (const StrokeSegment& s : segments) {
        if (s.longFlag) {
            // With no long segment, every segment counts as lead and the main code stays 0.
            main = s.code;
            break;
        }
        lead.push_back(s.code);
    }
    startSide = 0;
    if (lead.empty()) {
        startReverse = 0;
        startTurn = 0;
        return;
    }
    const int first = Turn(lead.front(), main);
    // A lead that begins within 135 to 225 degrees of the main code counts as a reversal; for
    // example, main 0 and lead 4 give Turn=180. Anything else counts as a turn.
    startReverse = (135 <= first && first <= 225) ? 1 : 0;
    startTurn = startReverse ? 0 : 1;
    startSide = Turn(lead.back(), main) > 180 ? 1 : -1;
}

void CStroke::ComputeEndAttributes() {
    std::vector<int> tail;
    // With no long segment, every segment counts as tail and the main code is -1.
    int main = -1;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        if (it->longFlag) {
            main = it->code;
            break;
        }
        // Inserting at the front keeps the tail in stroke order while walking backward.
        tail.insert(tail.begin(), it->code);
    }
    endSide = 0;
    if (tail.empty()) {
        endReverse = 0;
        endTurn = 0;
        endFlag3 = 0;
        endNone = 1;
        return;
    }
    endNone = 0;
    const int last = Turn(tail.back(), main);
    endReverse = (135 <= last && last <= 225) ? 1 : 0;
    endTurn = endReverse ? 0 : 1;
    // The side compares the main code against the tail's first code, in the reverse argument order
    // from the start, and uses >= 180.
    endSide = Turn(main, tail.front()) >= 180 ? 1 : -1;
}

}  // namespace kelm
