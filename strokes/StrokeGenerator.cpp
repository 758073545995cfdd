/*
 * Runs one pen-up pass. Generate copies the pen's points into samples and reloads the template set
 * only when the pen's CS differs from the database's set id or the previous load failed. It then
 * runs the stroke analysis in a fixed order, where each step reads what the previous one built.
 * Recognize picks a template index. Render paints that template through the renderer, copies the
 * renderer's dirty corners into the generator's own rectangle and invalidates it once.
 */
#include "strokes/StrokeGenerator.h"

#include <algorithm>
#include <cstdint>

#include "pens/ChineseTrackPenPoint.h"
#include "pens/ChineseTrackPenProperties.h"
#include "strokes/StrokeTemplateDBReader.h"
#include "view/PaintCanvas.h"

namespace kelm {

// The recognizer reads this generator's database through a pointer, so it sees every set loaded
// later.
StrokeGenerator::StrokeGenerator() : m_recognizer(&m_database) {}

int StrokeGenerator::Generate(PaintCanvas* canvas, const std::vector<std::unique_ptr<ChineseTrackPenPoint>>& points) {
    std::vector<StrokeSample> samples;
    samples.reserve(points.size());
    for (const auto& p : points) samples.push_back({p->GetX(), p->GetY(), p->GetTime()});
    return Generate(canvas, samples);
}

int StrokeGenerator::Generate(PaintCanvas* canvas, std::span<const StrokeSample> samples) {
    if (!m_properties) return -1;
    const std::int32_t id = m_properties->GetCS();
    if (m_database.GetSetId() != id) {
        m_database.SetSetId(id);
        m_loaded = false;
    }
    if (!m_loaded) {
        StrokeTemplateDBReader reader(&m_database);
        // A failed load leaves m_loaded false, so the next pen up reads the set again and counts
        // another load.
        m_loaded = reader.Load(id) == 0;
        ++m_loadCount;
        if (!m_loaded) return -2;
    }

    ResampleTrack(samples);
    // Corners are built only from two or more resampled points; with fewer, unitLength keeps the
    // previous stroke's value.
    if (m_stroke.inputPoints.size() >= 2) {
        m_stroke.unitLength = static_cast<float>(m_properties->GetW());
        m_stroke.BuildCorners(m_cornerTolerance, m_firstCornerThreshold, m_secondCornerThreshold);
    }
    m_stroke.BuildSegments();
    m_stroke.MergeSegments();
    for (StrokeSegment& s : m_stroke.segments) {
        // With W = 40, a segment counts as long from a straight length of 48.
        s.longFlag = (kLongSegmentFactor * m_stroke.unitLength <= s.straightLength) ? 1 : 0;
    }
    m_stroke.DetectHooks(kHookMinTurn, kHookMaxTurn);
    m_stroke.BuildSegmentCurves();
    // Cleared before recognition so that no earlier match outlives this stroke.
    m_matched = -1;
    m_stroke.ComputeStartAttributes();
    m_stroke.ComputeEndAttributes();
    Recognize();
    if (canvas) Render(canvas);
    return 0;
}

void StrokeGenerator::ResampleTrack(std::span<const StrokeSample> samples) {
    m_stroke.Resample(samples, m_resampleTolerance, m_resampleStep);
}

int StrokeGenerator::Recognize() {
    const int r = m_recognizer.Recognize(m_stroke);
    if (r >= 0) {
        m_matched = r;
    } else if (m_database.GetRootIndex() >= 0 && m_database.GetRootIndex() < m_database.GetTemplateCount()) {
        // The set's root template is drawn for every stroke nothing else fits.
        m_matched = m_database.GetRootIndex();
    } else {
        m_matched = -1;
    }
    return m_matched;
}

int StrokeGenerator::RenderTemplate(gfx::Graphics* graphics) {
    const std::uint32_t color = m_properties->GetColor();
    m_renderer.SetUnits(m_properties->GetW(), m_properties->GetL());
    if (m_matched < 0 || m_matched >= m_database.GetTemplateCount()) return -1;
    m_renderer.SetGraphics(graphics);
    m_renderer.SetColor(color);
    m_renderer.DirtyRect().Reset();
    m_renderer.Render(m_stroke, m_database.Templates()[static_cast<std::size_t>(m_matched)]);
    return 0;
}

void StrokeGenerator::Render(PaintCanvas* canvas) {
    m_dirty.Reset();
    if (gfx::Graphics* graphics = canvas->GetGraphics()) {
        if (RenderTemplate(graphics) == 0 && !m_renderer.DirtyRect().empty) {
            const StrokeDirtyRect& r = m_renderer.DirtyRect();
            ExtendDirtyRect(r.left, r.top);
            ExtendDirtyRect(r.right, r.bottom);
        }
    }
    if (m_dirty.empty) return;
    // Widened to 64 bits so the subtraction cannot overflow. When both corners share an x or a y,
    // the width or height is zero and nothing is invalidated.
    const std::int64_t width = std::int64_t{m_dirty.right} - m_dirty.left;
    const std::int64_t height = std::int64_t{m_dirty.bottom} - m_dirty.top;
    if (width <= 0 || height <= 0) return;
    canvas->InvalidateRect({m_dirty.left, m_dirty.top, static_cast<int>(std::min<std::int64_t>(width, INT32_MAX)),
                            static_cast<int>(std::min<std::int64_t>(height, INT32_MAX))});
}

}  // namespace kelm
