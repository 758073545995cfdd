#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pens/KELMPen.h"
#include "pens/SpeedPenProperties.h"
#include "pens/SpeedPenShape.h"
#include "pens/TouchTrack.h"
#include "platform/gfx/Brushes.h"
#include "platform/gfx/Types.h"

namespace kelm {

// A pen of round dabs whose radius follows the drawing speed: large where the
// pen moves slowly, small where it moves fast. The radius is eased towards
// each sample's target dab by dab, and a stroke ends in a taper. A sample is
// drawn once the second sample after it has arrived, so that the dabs can
// follow a curve through the next one.
class SpeedPen : public KELMPen {
public:
    // At most this many dabs between two shapes: a far-away sample is drawn
    // with wider spacing instead of millions of dabs.
    static constexpr int kMaxDabsPerInterpolation = 4096;

    SpeedPen();
    ~SpeedPen() override;

    int GetType() const override;
    KELMPenProperties* GetProperties() override;
    void TakeWidthAndColor(const KELMPenProperties* other) override;
    int Reserved() override;
    void PenDown(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                 const TouchContact* contact) override;
    void PenUp(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
               const TouchContact* contact) override;
    void PenMove(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                 const TouchContact* contact) override;
    void DrawOverlay(gfx::Graphics* graphics, int x, int y, int width, int height) override;
    virtual void ParseProperties(const std::string& text);
    // Covers every dab drawn since pen-down.
    virtual gfx::Rect GetDirtyRect() const;

    double GetRadius() const { return m_radius; }
    int GetEasingCount() const { return m_easingCount; }
    const std::vector<std::unique_ptr<SpeedPenShape>>& Shapes() const { return m_shapes; }

private:
    static constexpr double kDabStepDivisor = 5.0;
    static constexpr double kDistanceDivisor = 50.0;
    static constexpr double kRadiusFactor = 1.2;
    static constexpr double kEarlyEasingDivisor = 16.0;
    static constexpr double kLateEasingDivisor = 8.0;
    static constexpr int kEarlyEasings = 50;

    void AddShape(float x, float y, double timeMs);
    void ProcessShape(PaintCanvas* canvas, double target);
    void DrawShape(gfx::Graphics* graphics, const SpeedPenShape& shape);
    void DrawDab(double x, double y, gfx::Graphics* graphics, gfx::ARGB color);
    int InterpolateStraight(gfx::Graphics* graphics);
    int InterpolateCurve(gfx::Graphics* graphics, int x, int y);
    void EaseRadius(double target);
    int DabStepCount(double length, double step) const;

    SpeedPenProperties m_properties;
    gfx::Rect m_dirty;
    std::vector<std::unique_ptr<SpeedPenShape>> m_shapes;
    SpeedPenShape* m_lastShape = nullptr;
    TouchTrack m_track;
    float m_placedLength = 0.0f;
    gfx::SolidBrush m_brush{0xFF000000u};
    gfx::ARGB m_dabColor = 0xFF000000u;
    bool m_firstDab = false;
    int m_currentIndex = 0;
    int m_lastDrawnIndex = -1;
    double m_lastDrawnX = 0.0;
    double m_lastDrawnY = 0.0;
    double m_lastDrawnTarget = 0.0;
    double m_radius = 0.0001;
    int m_easingCount = 0;
    // Set by a pen-down whose sample could be used: until then moves and ups
    // have no stroke to continue.
    bool m_strokeStarted = false;
};

}  // namespace kelm
