// Rows of the track pen: six written strokes, each as the trace shows it while
// the pen is down and as the stroke generator redraws it at pen up, with both
// built-in template sets.
#include <cmath>
#include <string>
#include <vector>

#include "pens/ChineseTrackPen.h"
#include "platform/gfx/Graphics.h"
#include "tools/gallery/Gallery.h"

namespace kelm::gallery {

namespace {

constexpr int kCellWidth = 190;
constexpr int kRowHeight = 200;

struct Written {
    std::vector<gfx::PointF> corners;  // within a 180 x 190 cell
    bool curved;                       // a smooth quadratic through three corners
};

// The strokes: a horizontal, a vertical, a falling left and a falling right
// stroke, a hooked vertical and a turning stroke.
const std::vector<Written>& Strokes() {
    static const std::vector<Written> strokes = {
        {{{28, 100}, {158, 92}}, false},
        {{{92, 38}, {95, 168}}, false},
        {{{140, 38}, {122, 130}, {38, 165}}, true},
        {{{45, 38}, {90, 110}, {160, 160}}, true},
        {{{105, 38}, {105, 150}, {70, 123}}, false},
        // Long enough before its corner (more than three widths) to hook.
        {{{25, 40}, {155, 40}, {151, 165}}, false},
    };
    return strokes;
}

// Samples about every 2.5 pixels, 6 ms apart: unhurried writing.
Stroke Sampled(const Written& w) {
    std::vector<gfx::PointF> dense;
    if (w.curved) {
        const gfx::PointF a = w.corners[0], c = w.corners[1], b = w.corners[2];
        for (int i = 0; i <= 400; ++i) {
            const float t = static_cast<float>(i) / 400.0f;
            const float u = 1.0f - t;
            dense.push_back({u * u * a.X + 2 * u * t * c.X + t * t * b.X, u * u * a.Y + 2 * u * t * c.Y + t * t * b.Y});
        }
    } else {
        for (std::size_t i = 1; i < w.corners.size(); ++i) {
            const gfx::PointF a = w.corners[i - 1], b = w.corners[i];
            for (int k = (i == 1 ? 0 : 1); k <= 200; ++k) {
                const float t = static_cast<float>(k) / 200.0f;
                dense.push_back({a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y)});
            }
        }
    }
    Stroke stroke;
    double time = 1000.0;
    float since = 0.0f;
    stroke.push_back({dense.front().X, dense.front().Y, -1.0f, time});
    for (std::size_t i = 1; i < dense.size(); ++i) {
        since += std::hypot(dense[i].X - dense[i - 1].X, dense[i].Y - dense[i - 1].Y);
        if (since >= 2.5f || i + 1 == dense.size()) {
            time += 6.0;
            stroke.push_back({dense[i].X, dense[i].Y, -1.0f, time});
            since = 0.0f;
        }
    }
    return stroke;
}

// Writes every stroke in its cell; without pen up the trace is left showing
// and is laid over the canvas as the view would.
void Write(RecordingCanvas& canvas, int set, bool lift) {
    ChineseTrackPen pen;
    pen.GetProperties()->FromString("CS=" + std::to_string(set) + ";");
    const std::vector<Written>& strokes = Strokes();
    for (std::size_t c = 0; c < strokes.size(); ++c) {
        const Stroke s = Sampled(strokes[c]);
        const float dx = static_cast<float>(c) * kCellWidth + 15.0f;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const Sample& p = s[i];
            if (i == 0) {
                pen.PenDown(&canvas, p.x + dx, p.y, p.pressure, 0, 0, p.timeMs, nullptr);
            } else if (i + 1 == s.size() && lift) {
                pen.PenUp(&canvas, p.x + dx, p.y, p.pressure, 0, 0, p.timeMs, nullptr);
            } else {
                pen.PenMove(&canvas, p.x + dx, p.y, p.pressure, 0, 0, p.timeMs, nullptr);
            }
        }
        if (!lift) {
            pen.DrawOverlay(canvas.GetGraphics(), static_cast<int>(c) * kCellWidth, 0, kCellWidth, kRowHeight);
        }
    }
}

const RowRegistrar kTrace3({400, "track pen, set 3: the trace while writing (horizontal, vertical, falling left, "
                                 "falling right, hook, turn)",
                            kRowHeight, [](RecordingCanvas& canvas) { Write(canvas, 3, false); }});
const RowRegistrar kRedrawn3(
    {401, "track pen, set 3: redrawn at pen up", kRowHeight, [](RecordingCanvas& canvas) { Write(canvas, 3, true); }});
const RowRegistrar kTrace4({402, "track pen, set 4: the trace while writing", kRowHeight,
                            [](RecordingCanvas& canvas) { Write(canvas, 4, false); }});
const RowRegistrar kRedrawn4(
    {403, "track pen, set 4: redrawn at pen up", kRowHeight, [](RecordingCanvas& canvas) { Write(canvas, 4, true); }});

}  // namespace

}  // namespace kelm::gallery
