#pragma once

#include <initializer_list>

#include "view/WritingView.h"
#include "view/testing/ViewTestWindow.h"

namespace kelm {

// One pen sample in view pixels.
struct ViewSample {
    float x = 0.0f;
    float y = 0.0f;
    float pressure = 0.5f;
};

// A writing view on a headless window of the calling thread, sized as a
// control of that size after its first WM_SIZE.
struct ViewTestRig {
    explicit ViewTestRig(int viewWidth = 400, int viewHeight = 300) : window(viewWidth, viewHeight), view(&window) {
        window.Attach(&view);
        view.OnSize(viewWidth, viewHeight);
    }
    ~ViewTestRig() { window.Attach(nullptr); }

    ViewTestRig(const ViewTestRig&) = delete;
    ViewTestRig& operator=(const ViewTestRig&) = delete;

    // One stroke through the view's input, as the input driver sends it:
    // a down, the moves, an up at the last sample; 10 ms apart.
    void Stroke(std::initializer_list<ViewSample> samples, int cursorId = 1) {
        std::size_t i = 0;
        for (const ViewSample& s : samples) {
            if (i == 0) {
                view.OnTouchDown(cursorId, s.x, s.y, s.pressure, 0, 0, timeMs, nullptr);
            } else {
                view.OnTouchMove(cursorId, s.x, s.y, s.pressure, 0, 0, timeMs, nullptr);
            }
            if (i + 1 == samples.size()) {
                view.OnTouchUp(cursorId, s.x, s.y, s.pressure, 0, 0, timeMs, nullptr);
            }
            timeMs += 10.0;
            ++i;
        }
    }
    // A straight line of `steps` + 1 samples.
    void Line(float x0, float y0, float x1, float y1, int steps = 20, float pressure = 0.5f, int cursorId = 1) {
        for (int i = 0; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            const float x = x0 + (x1 - x0) * t;
            const float y = y0 + (y1 - y0) * t;
            if (i == 0) {
                view.OnTouchDown(cursorId, x, y, pressure, 0, 0, timeMs, nullptr);
            } else {
                view.OnTouchMove(cursorId, x, y, pressure, 0, 0, timeMs, nullptr);
            }
            if (i == steps) {
                view.OnTouchUp(cursorId, x, y, pressure, 0, 0, timeMs, nullptr);
            }
            timeMs += 10.0;
        }
    }

    ViewTestWindow window;
    WritingView view;
    double timeMs = 1000.0;
};

}  // namespace kelm
