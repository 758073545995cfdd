#pragma once

#include "pens/ChinesePenPoint6.h"

namespace kelm {

// A Chinese brush point without device pressure: the pressure is simulated
// from the drawing speed, smoothed over every such point of the process, so
// that a slow stroke is drawn at full width and a fast one thins out.
class ChinesePenPointNP : public ChinesePenPoint6 {
public:
    ChinesePenPointNP(float x, float y, float pressure, float tiltX, float tiltY, double timeMs, int W, int L,
                      float S, ChinesePen* pen);

    void ComputeShape() override;

    double SimulatedPressure() const { return m_simulatedPressure; }

    // The smoothed speed (tip widths per second) that the last point left for
    // the next one; starts at 0 and carries over between strokes and pens.
    static float GetSmoothedSpeed();
    // For replays that start a stroke from the speed it started from live.
    static void SetSmoothedSpeed(float speed);
    static void ResetSmoothedSpeed();

protected:
    void SimulatePressure();

private:
    double m_simulatedPressure = 0.0;
    // The speed model's constants: pressure = 0.5 + r * ln((m + v) / (m + 45)).
    float m_m;
    float m_r;
    float m_c;
};

}  // namespace kelm
