#pragma once

#include "pens/KELMPenPoint.h"
#include "platform/gfx/GraphicsPath.h"
#include "platform/gfx/Types.h"

namespace kelm {

class ChinesePen;
class ChinesePenProperties;

// One brush-tip point of a Chinese pen stroke with device pressure: a teardrop
// whose size follows the pressure and whose head turns towards the direction
// of travel with a lag. Between two tips that turned noticeably, intermediate
// tips are swept in so that the stroke stays closed.
class ChinesePenPoint6 : public KELMPenPoint {
public:
    // Below this half width a tip is drawn as a circle.
    static constexpr float kSmallestHalfWidth = 2.0f;

    ChinesePenPoint6(float x, float y, float pressure, float tiltX, float tiltY, double timeMs, int W, int L,
                     float S, ChinesePen* pen);
    ~ChinesePenPoint6() override = default;

    void Render(PaintCanvas* canvas) override;
    // Computes the tip once; later calls do nothing.
    virtual void ComputeShape();

    // Set by the pen when it links the point.
    void SetIndex(int index) { m_index = index; }
    void SetPrevious(ChinesePenPoint6* previous) { m_previous = previous; }
    void SetNext(ChinesePenPoint6* next) { m_next = next; }
    void SetArcPosition(float arcPosition) { m_arcPosition = arcPosition; }
    void SetTangent(float tangentX, float tangentY);

    float X() const { return m_x; }
    float Y() const { return m_y; }
    float Pressure() const { return m_pressure; }
    float TiltX() const { return m_tiltX; }
    float TiltY() const { return m_tiltY; }
    float ArcPosition() const { return m_arcPosition; }
    double TimeMs() const { return m_timeMs; }
    int Index() const { return m_index; }
    int GetW() const { return m_W; }
    float TipWidth() const { return m_tipWidth; }
    float HalfWidth() const { return m_h; }
    double MotionAngle() const { return m_motionAngle; }
    double TipAngle() const { return m_tipAngle; }
    double TrackDeviation() const { return m_trackDeviation; }
    bool PressureJump() const { return m_pressureJump; }
    bool ShapeComputed() const { return m_shapeComputed; }
    ChinesePenPoint6* Previous() const { return m_previous; }
    ChinesePenPoint6* Next() const { return m_next; }

    // The tip outline: six points around (cx, cy) turned by the angle (degrees,
    // +x towards +y), joined by quadratic pieces through their midpoints.
    static void BuildTipPathAt(gfx::GraphicsPath* path, float cx, float cy, float h, float q, float backOffset,
                               float sideHeight, float tailOffset, double angleDegrees);
    // The outline of a tip of half width h, or a circle of diameter 2h when h
    // is not above the smallest half width.
    static void BuildTipOrCircle(gfx::GraphicsPath* path, float cx, float cy, float h, double angleDegrees,
                                 float smallestHalfWidth);
    // The rectangle a tip path changes: its bounds widened by 2 on each side.
    static gfx::Rect TipRect(const gfx::GraphicsPath& path, float cx, float cy);

protected:
    void ComputeTrackDeviation();
    void UpdateTipAngle();
    void BuildTipPath(gfx::GraphicsPath* path) const;
    // Draws the intermediate tips between the previous point's tip and this one.
    void SweepTips(PaintCanvas* canvas, float smallestHalfWidth);
    // Puts one tip (path and its rectangle) on the canvas; the fill pen's
    // points draw through their pen's scratch bitmap instead.
    virtual void DrawTip(PaintCanvas* canvas, const gfx::GraphicsPath& path, const gfx::Rect& rect);

    // The steps of the shape computation around the pressure model.
    void ComputeMotionAngle();
    void LimitPressureAtTurns();
    void ComputeSize();
    void ComputeOrientation();

    float m_x;
    float m_y;
    float m_tangentX = 0.0f;
    float m_tangentY = 0.0f;
    float m_pressure;
    float m_tiltX;
    float m_tiltY;
    float m_arcPosition = 0.0f;
    int m_W;
    int m_L;
    float m_S;
    float m_tipWidth = 0.0f;
    float m_h = 0.0f;
    float m_q = 0.0f;
    float m_backOffset = 0.0f;
    float m_sideHeight = 0.0f;
    float m_tailOffset = 0.0f;
    double m_motionAngle = 0.0;
    double m_tipAngle = 0.0;
    double m_trackDeviation = 0.0;
    bool m_pressureJump = false;
    double m_timeMs;
    bool m_shapeComputed = false;
    bool m_hasTangent = false;
    int m_index = -1;
    ChinesePenPoint6* m_previous = nullptr;
    ChinesePenPoint6* m_next = nullptr;
    ChinesePen* m_pen;
    ChinesePenProperties* m_properties;
};

}  // namespace kelm
