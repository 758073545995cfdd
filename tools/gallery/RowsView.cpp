// Rows of the writing view: strokes written through its input as a tablet
// would send them, shown as its canvas layer holds them (canvas pixels).
#include <functional>
#include <vector>

#include "pens/PenType.h"
#include "tools/gallery/Gallery.h"
#include "view/WritingView.h"
#include "view/testing/ViewTestWindow.h"

namespace kelm::gallery {

namespace {

// Height of every row registered below, in pixels.
constexpr int kHeight = 160;

// The rows below call this overload, which always selects the Chinese pen and passes both hooks
// through.
void DrawThroughView(RecordingCanvas& row, const std::function<void(WritingView&)>& before,
                     const std::function<void(WritingView&)>& after = {}) {
    // Qualified so the call reaches the public four-argument function rather than this overload.
    gallery::DrawThroughView(row, kPenTypeChinese, before, after);
}

}  // namespace

// Builds a throwaway test window and writing view sized to the row, selects the pen, runs
// `before`, feeds the six standard strokes through the view's touch input, runs `after`, then
// copies the view's canvas layer into the row.
void DrawThroughView(RecordingCanvas& row, int penType, const std::function<void(WritingView&)>& before,
                     const std::function<void(WritingView&)>& after) {
    const int height = row.GetHeight();
    ViewTestWindow window(kRowWidth, height);
    WritingView view(&window);
    window.Attach(&view);
    // The view is sized before the pen is chosen and before any input, so touches land on a canvas
    // of the row's size.
    view.OnSize(kRowWidth, height);
    view.SelectPen(penType);
    // Runs after the pen is selected and before any stroke, so zoom, pan or a pressure curve set
    // here applies to every stroke.
    if (before) before(view);
    const std::vector<Stroke> strokes = StandardStrokes();
    for (std::size_t c = 0; c < strokes.size(); ++c) {
        // Each stroke gets its own 190-pixel cell, shifted 10 right (and 10 down below); the third
        // stroke (c = 2) starts at x + 390.
        const float dx = static_cast<float>(c) * 190.0f + 10.0f;
        const Stroke& s = strokes[c];
        for (std::size_t i = 0; i < s.size(); ++i) {
            const Sample& p = s[i];
            if (i == 0) {
                view.OnTouchDown(1, p.x + dx, p.y + 10.0f, p.pressure, 0, 0, p.timeMs, nullptr);
            } else {
                view.OnTouchMove(1, p.x + dx, p.y + 10.0f, p.pressure, 0, 0, p.timeMs, nullptr);
            }
            // The last sample is sent as a move and then as an up at the same point; a one-sample
            // stroke gets a down and then an up.
            if (i + 1 == s.size()) {
                view.OnTouchUp(1, p.x + dx, p.y + 10.0f, p.pressure, 0, 0, p.timeMs, nullptr);
            }
        }
    }
    if (after) after(view);
    // The canvas layer is copied, not the view's screen, so zoomed rows show canvas pixels.
    row.Layer()->GetGraphics()->DrawImage(view.GetCanvasLayer()->GetBitmap(), 0, 0);
    // Detached here because `view`, declared after `window`, is destroyed first.
    window.Attach(nullptr);
}

namespace {

const RowRegistrar kZoom1{{600, "View: strokes written through the view at zoom 1", kHeight,
                           [](RecordingCanvas& c) { DrawThroughView(c, {}); }}};

const RowRegistrar kZoom2{{601,
                           "View: the same input at zoom 2 after a pan of (300, 40) view pixels: on the "
                           "canvas at half size, at view / 2 + (150, 20)",
                           kHeight, [](RecordingCanvas& c) {
                               DrawThroughView(c, [](WritingView& view) {
                                   view.SetZoom(2.0f);
                                   view.SetSavedZoom(2.0f);
                                   view.MoveCanvas(300.0f, 40.0f);
                               });
                           }}};

const RowRegistrar kCurve{{602,
                           "View: with a pressure curve (0, 0) (0.6, 0.1) (1, 1) that makes light strokes "
                           "lighter (rows without device pressure unchanged)",
                           kHeight, [](RecordingCanvas& c) {
                               DrawThroughView(c, [](WritingView& view) {
                                   PressureCurveTable& curve = view.GetPressureCurve();
                                   curve.count = 3;
                                   curve.x[0] = 0.0f, curve.y[0] = 0.0f;
                                   curve.x[1] = 0.6f, curve.y[1] = 0.1f;
                                   curve.x[2] = 1.0f, curve.y[2] = 1.0f;
                               });
                           }}};

const RowRegistrar kUndo{{603, "View: after undoing the last three strokes and redoing one", kHeight,
                          [](RecordingCanvas& c) {
                              DrawThroughView(c, {}, [](WritingView& view) {
                                  view.Undo();
                                  view.Undo();
                                  view.Undo();
                                  view.Redo();
                              });
                          }}};

const RowRegistrar kRedrawn{{604, "View: undo of every stroke, then redo of every one: the first row again",
                             kHeight, [](RecordingCanvas& c) {
                                 DrawThroughView(c, {}, [](WritingView& view) {
                                     // Stops when the history has no current entry, or at once
                                     // when the view has no recorder.
                                     while (view.GetRecorder() != nullptr && view.GetHistory().GetCurrent()) {
                                         view.Undo();
                                     }
                                     // Twenty redo calls, more than the six strokes written.
                                     for (int i = 0; i < 20; ++i) view.Redo();
                                 });
                             }}};

}  // namespace

}  // namespace kelm::gallery
