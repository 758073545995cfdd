#pragma once

#include <memory>
#include <vector>

#include "pens/ChinesePenProperties.h"
#include "pens/KELMPen.h"
#include "pens/TouchTrack.h"
#include "platform/gfx/Brushes.h"
#include "platform/gfx/GraphicsPath.h"

namespace kelm {

class ChinesePenPoint6;

// A soft brush: smooths the samples into quadratic pieces, walks the smoothed
// track in small steps of arc length and draws a brush-tip point at every step.
// Without device pressure (-1) the points simulate it from the speed.
class ChinesePen : public KELMPen {
public:
    // At most this many points per sample: one far-away sample is drawn with
    // wider steps instead of millions of points.
    static constexpr int kMaxPointsPerSample = 4096;

    ChinesePen();
    ~ChinesePen() override;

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

    // What the points use of their pen.
    ChinesePenProperties* GetChineseProperties() { return &m_properties; }
    TouchTrack& GetTrack() { return m_track; }
    int& TurnCounter() { return m_turnCounter; }
    gfx::SolidBrush& GetBrush() { return m_brush; }
    // An empty path for the next tip; one path serves every tip, so a tip
    // costs no allocation.
    gfx::GraphicsPath& EmptyTipPath() {
        m_tipPath.Reset();
        return m_tipPath;
    }

    bool IsStrokeActive() const { return m_active; }
    const std::vector<std::unique_ptr<ChinesePenPoint6>>& Points() const { return m_points; }

protected:
    // The point class of this pen for a sample's pressure.
    virtual std::unique_ptr<ChinesePenPoint6> CreatePoint(float x, float y, float pressure, float tiltX, float tiltY,
                                                          double timeMs, int W, int L, float S);

private:
    void AddFirstPoint(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY,
                       double timeMs);
    void AddPointAt(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                    float tangentX, float tangentY);
    ChinesePenPoint6* AddPoint(float x, float y, float pressure, float tiltX, float tiltY, double timeMs);
    void Lift(PaintCanvas* canvas);
    // Clamps a device pressure to 1; leaves "no pressure" (-0.5 and below) alone.
    static float ClampDevicePressure(float pressure);

    ChinesePenProperties m_properties;
    std::vector<std::unique_ptr<ChinesePenPoint6>> m_points;
    ChinesePenPoint6* m_lastPoint = nullptr;
    int m_pointCounter = 0;
    int m_turnCounter = 0;
    bool m_active = false;
    float m_lastX = 0.0f;
    float m_lastY = 0.0f;
    double m_lastTimeMs = 0.0;
    TouchTrack m_track;
    float m_trackLength = 0.0f;
    float m_consumed = 0.0f;
    gfx::SolidBrush m_brush{0xFF000000u};
    gfx::GraphicsPath m_tipPath;
};

}  // namespace kelm
