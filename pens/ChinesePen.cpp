/*
 * Drives one stroke of the brush pen. PenDown resets the per-stroke state and places the first
 * point. Each PenMove appends a quadratic piece to the smoothed track, measures the whole track
 * and walks its not-yet-consumed length in small steps, creating and rendering a point at each
 * step. PenUp runs one last move and then lifts. m_lastPoint, m_consumed and m_lastTimeMs carry
 * the walk from sample to sample. A device pressure below kLiftPressure ends the stroke early, and
 * moves then do nothing until the next PenDown.
 */
#include "pens/ChinesePen.h"

#include <algorithm>

#include "pens/ChinesePenPoint6.h"
#include "pens/ChinesePenPointNP.h"
#include "pens/PenType.h"
#include "pens/SafeNumbers.h"
#include "pens/TrackMeasure.h"
#include "view/PaintCanvas.h"

namespace kelm {

namespace {

// A device pressure under this counts as lifting the pen off.
constexpr float kLiftPressure = 1e-9f;

// No pressure is sent as -1, so -0.5 separates it from any device value in 0..1.
bool HasDevicePressure(float pressure) { return pressure > -0.5f; }

}  // namespace

ChinesePen::ChinesePen() = default;
ChinesePen::~ChinesePen() = default;

int ChinesePen::GetType() const { return kPenTypeChinese; }

KELMPenProperties* ChinesePen::GetProperties() { return &m_properties; }

void ChinesePen::TakeWidthAndColor(const KELMPenProperties* other) { m_properties.TakeWidthAndColor(other); }

int ChinesePen::Reserved() { return 0; }

void ChinesePen::DrawOverlay(gfx::Graphics*, int, int, int, int) {}

// Example: 1.3 becomes 1.0, while 0.4 and -1 pass unchanged.
float ChinesePen::ClampDevicePressure(float pressure) {
    return HasDevicePressure(pressure) ? std::min(pressure, 1.0f) : pressure;
}

void ChinesePen::Lift(PaintCanvas* canvas) {
    // Later PenMove calls return at once. The points stay in m_points until the next PenDown.
    m_active = false;
    if (canvas != nullptr) canvas->ClearPenShapePath();
}

void ChinesePen::PenDown(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY,
                         double timeMs, const TouchContact*) {
    // The reset comes before the checks, so even a rejected pen-down discards the previous stroke.
    m_lastPoint = nullptr;
    m_points.clear();
    m_track.ClearSegments();
    m_trackLength = 0.0f;
    m_consumed = 0.0f;
    m_turnCounter = 0;
    m_pointCounter = 0;
    m_lastTimeMs = timeMs;
    // A sample that no canvas can hold starts no stroke.
    if (!IsSaneSamplePosition(x, y)) {
        Lift(canvas);
        return;
    }
    pressure = ClampDevicePressure(pressure);
    // Example: a pen-down at pressure 0 lifts at once and draws nothing.
    if (HasDevicePressure(pressure) && pressure < kLiftPressure) {
        Lift(canvas);
        return;
    }
    // The first point has no previous point, so rendering it only computes its shape.
    AddFirstPoint(canvas, x, y, pressure, tiltX, tiltY, timeMs);
    m_lastX = x;
    m_lastY = y;
    // The track starts at the sample. m_lastX and m_lastY feed the next quadratic piece.
    m_track.MoveTo(x, y);
    m_active = true;
}

void ChinesePen::PenMove(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY,
                         double timeMs, const TouchContact*) {
    if (!m_active || !IsSaneSamplePosition(x, y)) return;
    pressure = ClampDevicePressure(pressure);
    // The piece ends halfway to the new sample, so the track's end trails the pen by half a
    // segment.
    m_track.AddQuadTo(m_lastX, m_lastY, (m_lastX + x) / 2.0f, (m_lastY + y) / 2.0f);
    TrackMeasure measure(&m_track);
    m_trackLength = measure.GetLength();

    if (m_trackLength > 0.0f && m_trackLength > m_consumed && m_lastPoint != nullptr) {
        const auto spacingOf = [](const ChinesePenPoint6* point) {
            return std::min(800.0f, std::max(10.0f, point->TipWidth()));
        };
        int budget = kMaxPointsPerSample;
        float remaining = m_trackLength - m_consumed;
        // Each step moves spacing / 10 pixels. Example: remaining 30 and tip width 20 give 15
        // steps. Each step consumes 2 and recomputes, so steps go 14, 13 and so on. A rest shorter
        // than 2 waits for the next sample. When the budget caps steps, each step takes remaining
        // / budget and the whole rest is used up.
        float steps = std::min(remaining / spacingOf(m_lastPoint) * 10.0f, static_cast<float>(budget));
        double timeLeft = timeMs - m_lastTimeMs;
        while (steps >= 1.0f) {
            const float f = 1.0f / steps;
            // Time is split in the same fraction as the length, so point times reach timeMs
            // evenly.
            const double dt = f * timeLeft;
            const float consumed = m_consumed + f * remaining;
            // Once the sum stops growing in float the walk could never end.
            if (!(consumed > m_consumed)) break;
            m_consumed = consumed;
            // Tilt moves from the last point toward the sample by the same fraction.
            const float stepTiltX = m_lastPoint->TiltX() + (tiltX - m_lastPoint->TiltX()) * f;
            const float stepTiltY = m_lastPoint->TiltY() + (tiltY - m_lastPoint->TiltY()) * f;
            if (HasDevicePressure(pressure) &&
                m_lastPoint->Pressure() + (pressure - m_lastPoint->Pressure()) * f < kLiftPressure) {
                Lift(canvas);
                return;
            }
            gfx::PointF point;
            gfx::PointF tangent;
            // If no point is found, the length and time are still consumed.
            if (measure.GetPointAt(m_consumed, &point, &tangent)) {
                AddPointAt(canvas, point.X, point.Y, pressure, stepTiltX, stepTiltY, m_lastTimeMs + dt, tangent.X,
                           tangent.Y);
            }
            m_lastTimeMs += dt;
            --budget;
            remaining = m_trackLength - m_consumed;
            steps = std::min(remaining / spacingOf(m_lastPoint) * 10.0f, static_cast<float>(budget));
            timeLeft -= dt;
        }
    }
    m_lastX = x;
    m_lastY = y;
    m_lastTimeMs = timeMs;
}

void ChinesePen::PenUp(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY,
                       double timeMs, const TouchContact* contact) {
    // If the stroke is already lifted this move returns at once, and Lift still clears the pen
    // shape.
    PenMove(canvas, x, y, pressure, tiltX, tiltY, timeMs, contact);
    Lift(canvas);
}

std::unique_ptr<ChinesePenPoint6> ChinesePen::CreatePoint(float x, float y, float pressure, float tiltX, float tiltY,
                                                          double timeMs, int W, int L, float S) {
    // -1 (no device pressure) selects the point class that simulates pressure.
    if (pressure < 0.0f) return std::make_unique<ChinesePenPointNP>(x, y, pressure, tiltX, tiltY, timeMs, W, L, S, this);
    return std::make_unique<ChinesePenPoint6>(x, y, pressure, tiltX, tiltY, timeMs, W, L, S, this);
}

ChinesePenPoint6* ChinesePen::AddPoint(float x, float y, float pressure, float tiltX, float tiltY, double timeMs) {
    // A repeated position adds no point and does not advance the index.
    if (m_lastPoint != nullptr && m_lastPoint->X() == x && m_lastPoint->Y() == y) return nullptr;
    const ChinesePenProperties::Values& values = m_properties.Current();
    // W, L and S are copied from the properties as they are when the point is made.
    std::unique_ptr<ChinesePenPoint6> point = CreatePoint(x, y, pressure, tiltX, tiltY, timeMs, values.W, values.L,
                                                          values.S);
    ChinesePenPoint6* added = point.get();
    added->SetIndex(m_pointCounter++);
    m_points.push_back(std::move(point));
    // The raw links stay valid while the vector grows, because each point lives in its own
    // unique_ptr.
    if (m_lastPoint != nullptr) {
        m_lastPoint->SetNext(added);
        added->SetPrevious(m_lastPoint);
    }
    m_lastPoint = added;
    // The arc position is where the walk stood when the point was made; the track-deviation check
    // uses it.
    added->SetArcPosition(m_consumed);
    return added;
}

void ChinesePen::AddFirstPoint(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY,
                               double timeMs) {
    if (ChinesePenPoint6* point = AddPoint(x, y, pressure, tiltX, tiltY, timeMs)) point->Render(canvas);
}

void ChinesePen::AddPointAt(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY,
                            double timeMs, float tangentX, float tangentY) {
    if (ChinesePenPoint6* point = AddPoint(x, y, pressure, tiltX, tiltY, timeMs)) {
        // The tangent must be set before Render, which computes the motion angle from it.
        point->SetTangent(tangentX, tangentY);
        point->Render(canvas);
    }
}

}  // namespace kelm
