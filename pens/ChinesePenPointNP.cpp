#include "pens/ChinesePenPointNP.h"

#include <algorithm>
#include <cmath>

#include "pens/SafeNumbers.h"

namespace kelm {

namespace {

float& SmoothedSpeed() {
    static float speed = 0.0f;
    return speed;
}

}  // namespace

float ChinesePenPointNP::GetSmoothedSpeed() { return SmoothedSpeed(); }

void ChinesePenPointNP::SetSmoothedSpeed(float speed) { SmoothedSpeed() = speed; }

void ChinesePenPointNP::ResetSmoothedSpeed() { SmoothedSpeed() = 0.0f; }

ChinesePenPointNP::ChinesePenPointNP(float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                                     int W, int L, float S, ChinesePen* pen)
    : ChinesePenPoint6(x, y, pressure, tiltX, tiltY, timeMs, W, L, S, pen) {
    m_m = std::exp(8.0f);
    m_r = (m_m + 45.0f) * 0.015f;
    m_c = 0.5f - std::log(m_m + 45.0f) * m_r;
}

void ChinesePenPointNP::ComputeShape() {
    if (m_shapeComputed) return;
    ComputeMotionAngle();
    SimulatePressure();
    const double simulated = std::clamp(m_simulatedPressure, 0.0, 1.0);
    m_pressure = static_cast<float>(1.0 - simulated);
    LimitPressureAtTurns();
    ComputeSize();
    ComputeOrientation();
    m_shapeComputed = true;
}

void ChinesePenPointNP::SimulatePressure() {
    if (m_previous == nullptr) return;
    double dt = (m_timeMs - m_previous->TimeMs()) / 1000.0;
    if (!(dt > 0.0)) dt = 0.0001;  // also a time that is not a number
    const float speed =
        DoubleToFloat((static_cast<double>(m_arcPosition) - m_previous->ArcPosition()) / dt / static_cast<double>(m_W));
    float& v = SmoothedSpeed();
    m_simulatedPressure = m_r * std::log(m_m + v) + m_c;
    // Only a real speed enters the shared value: a width of 0 or below (a
    // text may set any W) or a broken time would leave it NaN or negative for
    // every later stroke of the process.
    if (!(m_W > 0) || !std::isfinite(speed) || speed < 0.0f) return;
    const float a = std::exp(DoubleToFloat(dt) / -0.03f);
    const float next = (1.0f - a) * (speed - v) + v;
    if (std::isfinite(next) && next >= 0.0f) v = next;
}

}  // namespace kelm
