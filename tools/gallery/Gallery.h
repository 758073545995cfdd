#pragma once

#include <functional>
#include <string>
#include <vector>

#include "view/RecordingCanvas.h"

namespace kelm {

class WritingView;
class KELMPen;
}

namespace kelm::gallery {

constexpr int kRowWidth = 1200;

// One row of the gallery: drawn into a canvas of kRowWidth x height that
// starts cleared to 0x00FFFFFF, then shown over white under its title.
struct Row {
    int order = 0;  // ascending; graphics 100s, pens 200s, brushes 300s, track pen 400s
    std::string title;
    int height = 160;
    std::function<void(RecordingCanvas& canvas)> draw;
};

void RegisterRow(Row row);

// Defined at namespace scope in a row file: registers the row at start-up.
struct RowRegistrar {
    explicit RowRegistrar(Row row) { RegisterRow(std::move(row)); }
};

// One pen sample of a synthetic stroke.
struct Sample {
    float x = 0.0f;
    float y = 0.0f;
    float pressure = -1.0f;
    double timeMs = 0.0;
};
using Stroke = std::vector<Sample>;

// The strokes every pen row shows, each within a 180 x 140 cell at the origin:
// a slow and a fast line with a pressure ramp, the same two without device
// pressure (-1), a curve and a hook.
std::vector<Stroke> StandardStrokes();

// Draws the strokes with the pen, cell after cell from left to right, each
// shifted by (cellIndex * 190 + 10, 10).
void DrawStrokes(KELMPen& pen, PaintCanvas& canvas, const std::vector<Stroke>& strokes);

// Writes the standard strokes with a pen of the type through the input of a
// fresh writing view of the row's size, with `before` run first and `after`
// run last, and copies the view's canvas into the row.
void DrawThroughView(RecordingCanvas& row, int penType, const std::function<void(WritingView&)>& before,
                     const std::function<void(WritingView&)>& after = {});

}  // namespace kelm::gallery
