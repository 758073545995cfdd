#pragma once

#include <vector>

#include "platform/win/Window.h"

namespace kelm {

class PressureCurveRef;

// The editing view of the pressure-curve editor: the curve's points on a 0 to
// 100 grid, dragged, inserted on a segment and straightened away with the
// mouse. Points are in curve units (table value × 100), in curve order.
class CPressureCurveView : public win::Window {
public:
    struct CurvePoint {
        float x = 0.0f;
        float y = 0.0f;
        friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
    };

    static constexpr const char* kClassName = "PressureCurveView";
    // Pick and insert radius, in curve units.
    static constexpr float kHitRadius = 3.0f;

    CPressureCurveView();
    ~CPressureCurveView() override;

    // Registers the window class the editor's template names, once.
    static bool RegisterWindowClass();

    void SetCurveRef(PressureCurveRef* curveRef) { m_curveRef = curveRef; }
    void SetMaxCount(int maxCount) { m_maxCount = maxCount; }
    int GetMaxCount() const { return m_maxCount; }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    void ClearPoints();
    // Fewer than two points become the diagonal (0, 0), (100, 100).
    void EnsureDefaultPoints();
    // From the curve: no curve (or count 0) clears the enabled flag.
    void LoadPoints();
    // Into the curve: the points when enabled, else the curve is switched off.
    void StorePoints();

    // The plot for a window of that size: 30 pixels left, 20 top, 20 right,
    // 30 bottom, at least one pixel wide and high.
    void UpdateLayout(int width, int height);
    // Selects the point within the hit radius of a window pixel, or inserts
    // one on a segment there; false when nothing is hit (or the view is off,
    // or the list is full).
    bool HitTestOrInsert(int px, int py);
    // Removes every inner point that lies on, or beyond, the chord between
    // its neighbours.
    void RemoveStraightPoints();

    const std::vector<CurvePoint>& Points() const { return m_points; }
    void SetPoints(std::vector<CurvePoint> points) { m_points = std::move(points); }
    int GetSelectedIndex() const { return m_selected; }
    bool IsDragging() const { return m_dragging; }
    gfx::Rect GetPlotRect() const { return {m_left, m_top, m_right - m_left, m_bottom - m_top}; }
    float GetXScale() const { return m_xScale; }
    float GetYScale() const { return m_yScale; }

    // Curve units to window pixels and back, through the current layout.
    gfx::PointF CurveToPixel(const CurvePoint& point) const;
    CurvePoint PixelToCurve(int px, int py) const;

protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
    void OnPaint(gfx::Graphics& graphics, const gfx::Rect& invalid) override;

private:
    void Paint(gfx::Graphics& graphics, const gfx::Rect& invalid);
    void DrawGrid(gfx::Graphics& graphics, const gfx::Rect& invalid);
    void DrawCurve(gfx::Graphics& graphics);
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp();
    void MoveSelectedTo(int x, int y);

    PressureCurveRef* m_curveRef = nullptr;
    std::vector<CurvePoint> m_points;
    int m_maxCount = 0;
    int m_width = 0;
    int m_height = 0;
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    float m_xScale = 1.0f;
    float m_yScale = 1.0f;
    bool m_dragging = false;
    int m_lastMouseX = 0;
    int m_lastMouseY = 0;
    int m_selected = -1;  // index into m_points
    bool m_enabled = true;
};

}  // namespace kelm
