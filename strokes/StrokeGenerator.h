#pragma once

#include <memory>
#include <span>
#include <vector>

#include "strokes/CStroke.h"
#include "strokes/StrokeDirtyRect.h"
#include "strokes/StrokeRecognizer.h"
#include "strokes/StrokeRenderer.h"
#include "strokes/StrokeTemplateDatabase.h"

namespace kelm {

namespace gfx {
class Graphics;
}
class ChineseTrackPenPoint;
class ChineseTrackPenProperties;
class PaintCanvas;

// The track pen's pen-up pipeline: loads the template set named by the pen's
// CS when it changes, analyses the written stroke, picks a template, paints it
// into the canvas layer and invalidates the painted area once.
class StrokeGenerator {
public:
    StrokeGenerator();
    StrokeGenerator(const StrokeGenerator&) = delete;
    StrokeGenerator& operator=(const StrokeGenerator&) = delete;

    // The pen's properties (not owned); read afresh at every pen up.
    void SetProperties(const ChineseTrackPenProperties* properties) { m_properties = properties; }

    // -1 without properties, -2 when CS names no set, else 0.
    int Generate(PaintCanvas* canvas, const std::vector<std::unique_ptr<ChineseTrackPenPoint>>& points);
    int Generate(PaintCanvas* canvas, std::span<const StrokeSample> samples);

    void ResampleTrack(std::span<const StrokeSample> samples);
    int Recognize();
    int RenderTemplate(gfx::Graphics* graphics);
    void Render(PaintCanvas* canvas);
    void ExtendDirtyRect(int x, int y) { m_dirty.Extend(x, y); }

    const StrokeTemplateDatabase& Database() const { return m_database; }
    const CStroke& Stroke() const { return m_stroke; }
    // The unit length the next stroke's speeds are measured in: the width of
    // this generator's previous stroke. Replays set it back to what it was.
    float GetUnitLength() const { return m_stroke.unitLength; }
    void SetUnitLength(float unitLength) { m_stroke.unitLength = unitLength; }
    bool IsLoaded() const { return m_loaded; }
    int GetMatchedTemplateIndex() const { return m_matched; }
    const StrokeDirtyRect& DirtyRect() const { return m_dirty; }
    const StrokeRenderer& Renderer() const { return m_renderer; }
    StrokeRenderer& Renderer() { return m_renderer; }
    // How many times a set was read (a pen up loads only when CS changed).
    int GetLoadCount() const { return m_loadCount; }

    static constexpr double kLongSegmentFactor = 1.2;
    static constexpr double kHookMinTurn = 60.0;
    static constexpr double kHookMaxTurn = 150.0;

private:
    StrokeTemplateDatabase m_database;
    bool m_loaded = false;
    CStroke m_stroke;
    const ChineseTrackPenProperties* m_properties = nullptr;
    const double m_resampleTolerance = 1.0;
    const double m_cornerTolerance = 3.0;
    const int m_resampleStep = 5;
    const double m_firstCornerThreshold = 160.0;
    const double m_secondCornerThreshold = 160.0;
    StrokeRecognizer m_recognizer;
    StrokeRenderer m_renderer;
    StrokeDirtyRect m_dirty;
    int m_matched = -1;
    int m_loadCount = 0;
};

}  // namespace kelm
