#pragma once

namespace kelm {

// One sample of a SpeedPen stroke and the dab radius it asks for.
class SpeedPenShape {
public:
    SpeedPenShape(int x, int y, double distance, double timeMs, double normalisedDistance, double targetRadius)
        : m_x(x),
          m_y(y),
          m_distance(distance),
          m_timeMs(timeMs),
          m_normalisedDistance(normalisedDistance),
          m_targetRadius(targetRadius) {}
    virtual ~SpeedPenShape() = default;

    int X() const { return m_x; }
    int Y() const { return m_y; }
    // Pixels from the previous shape; 0 for a stroke's first.
    double Distance() const { return m_distance; }
    double TimeMs() const { return m_timeMs; }
    double NormalisedDistance() const { return m_normalisedDistance; }
    double TargetRadius() const { return m_targetRadius; }

private:
    int m_x;
    int m_y;
    double m_distance;
    double m_timeMs;
    double m_normalisedDistance;
    double m_targetRadius;
};

}  // namespace kelm
