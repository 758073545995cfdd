/*
 * Builds the six standard sample strokes (two pressure lines, two lines without pressure, a curve
 * and a hook) in a 190-wide cell and feeds them to a pen as down, moves and up. Samples carry x,
 * y, pressure (-1 for none) and a time starting at 1000 ms.
 */
#include <cmath>
#include <numbers>

#include "pens/KELMPen.h"
#include "tools/gallery/Gallery.h"

namespace kelm::gallery {

namespace {

// A line from (20, 70) to (160, 70) in n samples taken dtMs apart; pressure
// ramps from 0.1 up to 1 and back, or is -1 throughout.
Stroke Line(int n, double dtMs, bool withPressure) {
    Stroke s;
    for (int i = 0; i < n; ++i) {
        // t runs from 0 at the first sample to 1 at the last.
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        // Sine of t·π peaks at t = 0.5, so pressure is 1.0 mid-stroke and 0.1 at both ends.
        const float ramp = 0.1f + 0.9f * std::sin(t * std::numbers::pi_v<float>);
        s.push_back({20.0f + 140.0f * t, 70.0f + 10.0f * t, withPressure ? ramp : -1.0f, 1000.0 + i * dtMs});
    }
    return s;
}

Stroke Curve() {
    Stroke s;
    const int n = 60;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        // Three quarters of a turn; the horizontal radius shrinks to 70% by the end.
        const float a = t * 1.5f * std::numbers::pi_v<float>;
        s.push_back({90.0f + 55.0f * std::cos(a) * (1.0f - 0.3f * t), 70.0f + 50.0f * std::sin(a),
                     0.3f + 0.6f * t, 1000.0 + i * 8.0});
    }
    return s;
}

// Down, then a short flick up-left at the end.
Stroke Hook() {
    Stroke s;
    const int down = 40;
    for (int i = 0; i < down; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(down - 1);
        s.push_back({110.0f, 15.0f + 100.0f * t, 0.5f + 0.4f * t, 1000.0 + i * 8.0});
    }
    for (int i = 1; i <= 10; ++i) {
        const float t = static_cast<float>(i) / 10.0f;
        // Samples 6 ms apart instead of 8, so the flick is faster; pressure drops from 0.86 to
        // 0.05.
        s.push_back({110.0f - 35.0f * t, 115.0f - 20.0f * t, 0.9f * (1.0f - t) + 0.05f, 1000.0 + (down + i) * 6.0});
    }
    return s;
}

}  // namespace

std::vector<Stroke> StandardStrokes() {
    // Long and short lines, each with and without pressure, then the curve and the hook; the index
    // sets each stroke's cell.
    return {Line(60, 12.0, true), Line(15, 12.0, true), Line(60, 12.0, false), Line(15, 12.0, false), Curve(),
            Hook()};
}

void DrawStrokes(KELMPen& pen, PaintCanvas& canvas, const std::vector<Stroke>& strokes) {
    for (std::size_t c = 0; c < strokes.size(); ++c) {
        const Stroke& s = strokes[c];
        // An empty stroke is skipped but still keeps its cell, so later strokes do not shift left.
        if (s.empty()) continue;
        const float dx = static_cast<float>(c) * 190.0f + 10.0f;
        const float dy = 10.0f;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const Sample& p = s[i];
            // A one-sample stroke gets only PenDown, since the first branch wins before the PenUp
            // test.
            if (i == 0) {
                pen.PenDown(&canvas, p.x + dx, p.y + dy, p.pressure, 0.0f, 0.0f, p.timeMs, nullptr);
            } else if (i + 1 == s.size()) {
                pen.PenUp(&canvas, p.x + dx, p.y + dy, p.pressure, 0.0f, 0.0f, p.timeMs, nullptr);
            } else {
                pen.PenMove(&canvas, p.x + dx, p.y + dy, p.pressure, 0.0f, 0.0f, p.timeMs, nullptr);
            }
        }
    }
}

}  // namespace kelm::gallery
