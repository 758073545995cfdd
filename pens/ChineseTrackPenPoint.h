#pragma once

#include <cstdint>

#include "pens/KELMPenPoint.h"
#include "platform/gfx/Types.h"

namespace kelm {

namespace gfx {
class Graphics;
class SolidBrush;
}  // namespace gfx
class ChineseTrackPenProperties;
class KELMPen;

// The writing speed of every track pen's trace, smoothed across strokes (in
// pen widths per second): 0 at start-up; user-interface thread only.
float GetTrackPenSmoothedSpeed();
void SetTrackPenSmoothedSpeed(float speed);
// Back to 0, for tests.
void ResetTrackPenSmoothedSpeed();

// One point of the track pen's track: where it lies, when it was written, and
// the round trace dab it shows while the pen is down (thinner when faster).
class ChineseTrackPenPoint : public KELMPenPoint {
public:
    ChineseTrackPenPoint(float x, float y, float arcPosition, double timeMs, std::int32_t w,
                         ChineseTrackPenPoint* previous, const KELMPen* pen,
                         const ChineseTrackPenProperties* properties);

    // The pen draws its points itself.
    void Render(PaintCanvas* canvas) override;
    // Simulated pressure and dab width, once.
    void ComputeShape();
    // Fills the dab with the brush in the properties' colour; the rectangle
    // to repaint, or {0, 0, 0, 0} for the first point of a stroke.
    gfx::Rect DrawDab(gfx::Graphics* graphics, gfx::SolidBrush& brush);

    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    double GetTime() const { return m_timeMs; }
    float GetArcPosition() const { return m_arcPosition; }
    float GetDabWidth() const { return m_width; }
    float GetRadius() const { return m_radius; }
    double GetPressure() const { return m_pressure; }
    int GetNumber() const { return m_number; }
    void SetNumber(int number) { m_number = number; }
    ChineseTrackPenPoint* GetPrevious() const { return m_previous; }
    ChineseTrackPenPoint* GetNext() const { return m_next; }

private:
    // The speed model: pressure 0.5 at 45 widths per second.
    float m_g;
    float m_m;
    float m_q;
    float m_x;
    float m_y;
    float m_arcPosition;
    std::int32_t m_w;
    float m_growth = 0.02f;
    float m_width = 0.0f;
    float m_radius = 0.0f;
    double m_timeMs;
    double m_pressure = 0.0;
    bool m_computed = false;
    int m_number = 0;
    ChineseTrackPenPoint* m_previous;
    ChineseTrackPenPoint* m_next = nullptr;
    const KELMPen* m_pen;
    const ChineseTrackPenProperties* m_properties;
};

}  // namespace kelm
