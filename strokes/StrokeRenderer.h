#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/Graphics.h"
#include "platform/gfx/GraphicsPath.h"
#include "platform/gfx/Types.h"
#include "strokes/StrokeDirtyRect.h"
#include "strokes/StrokeTemplate.h"

namespace kelm {

namespace gfx {
class Graphics;
}
class CStroke;
class StrokeSegment;

// Paints a template along an analysed stroke: stroke and template segments
// are cut into runs ending at a long (major) segment, the runs paired from
// both ends, and each pair drawn as a chain of rotated ellipse dabs whose
// widths follow the template's head, body and tail profiles.
class StrokeRenderer {
public:
    // Ordered segment indexes, taken from the front and the back.
    using Run = std::deque<int>;

    StrokeRenderer() = default;

    // The generator sets these before each stroke.
    void SetGraphics(gfx::Graphics* graphics) { m_graphics = graphics; }
    void SetColor(gfx::ARGB color) { m_color = color; }
    void SetUnits(double w, double l) {
        m_w = w;
        m_l = l;
    }
    StrokeDirtyRect& DirtyRect() { return m_dirty; }
    const StrokeDirtyRect& DirtyRect() const { return m_dirty; }

    int Render(CStroke& stroke, const StrokeTemplate& tpl);

    void ComputeScaleFactor(const std::vector<Run>& strokeRuns, const std::vector<Run>& templateRuns);
    void RenderRunPair(const Run& strokeRun, const Run& templateRun);
    void SplitRuns(const Run& strokeRun, const Run& templateRun, Run& strokeLead, Run& strokeMajors,
                   Run& strokeTrail, Run& templateLead, Run& templateMajors, Run& templateTrail) const;
    void RenderPairwise(Run& strokeRun, Run& templateRun);
    void RenderMajors(Run& strokeRun, Run& templateRun);
    std::unique_ptr<StrokeSegment> MergeStrokeSegments(const Run& strokeRun) const;
    TemplateSegment MergeTemplateSegments(const Run& templateRun) const;

    int DrawSegment(StrokeSegment& segment, const TemplateSegment& tpl);
    void PlaceDab(const ProfilePoint& p, float x, float y, float tx, float ty, double hookAngle, double thickening);
    void FillGap(gfx::PointF p1, gfx::PointF p2, float a1, float a2, float b, gfx::PointF n);
    void FillDab(float cx, float cy, float a, float b, gfx::PointF n);

    double GetScaleFactor() const { return m_scale; }
    double GetScaledWidth() const { return m_wScaled; }
    double GetScaledLength() const { return m_lScaled; }
    bool GetThickenEnds() const { return m_thickenEnds; }
    // Dabs filled (ellipses and gap fillers) since the last Render began.
    int GetDabCount() const { return m_dabCount; }
    // Opaque dabs of one render may be filled together, as one shape, rather
    // than one by one: the same ink (an opaque colour covers the same either
    // way) at a fraction of the cost. On by default; tests compare both.
    void SetBatchOpaqueDabs(bool batch) { m_batchOpaque = batch; }
    // Batched dabs are filled as ellipses by the graphics layer's own
    // coverage; as one path of their outlines when set (for tests, which
    // compare both).
    void SetPathBatches(bool paths) { m_pathBatches = paths; }
    // Told of every pair DrawSegment draws (for tests).
    using PairObserver = std::function<void(const StrokeSegment&, const TemplateSegment&)>;
    void SetPairObserver(PairObserver observer) { m_pairObserver = std::move(observer); }

    // The largest W and L, in pixels, that a stroke is redrawn at.
    static constexpr double kMaxUnitPixels = 4096.0;
    // The most dabs that join two neighbouring dabs.
    static constexpr int kMaxGapDabs = 8192;

private:
    struct Dab {
        gfx::PointF p1, p2;
        float a1 = 0.0f, a2 = 0.0f;
        gfx::PointF n;
    };

    void DrawPair(int strokeIndex, int templateIndex);
    void FlushDabs();
    StrokeSegment& StrokeSeg(int index);
    const TemplateSegment& TemplateSeg(int index) const;

    CStroke* m_stroke = nullptr;
    const StrokeTemplate* m_template = nullptr;
    bool m_thickenEnds = false;
    Dab m_previous;
    bool m_firstDab = true;
    bool m_gapFilling = true;
    gfx::Graphics* m_graphics = nullptr;
    gfx::ARGB m_color = 0xFF000000;
    double m_w = 40.0;
    double m_l = 40.0;
    double m_scale = 1.0;
    double m_scaleMax = 1.1;
    double m_scaleMin = 0.6;
    double m_wScaled = 40.0;
    double m_lScaled = 40.0;
    double m_g = 1.0;
    StrokeDirtyRect m_dirty;
    int m_dabCount = 0;
    PairObserver m_pairObserver;
    bool m_batchOpaque = true;
    bool m_batching = false;
    bool m_pathBatches = false;
    gfx::GraphicsPath m_batch{gfx::FillMode::Winding};
    std::vector<gfx::PlacedEllipse> m_ellipses;
    int m_batchCount = 0;
};

}  // namespace kelm
