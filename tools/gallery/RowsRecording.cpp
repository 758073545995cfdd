// Rows of the recording: strokes drawn live, and the same strokes recorded and
// redrawn at once by the player through its message path, which must match.
#include <cmath>
#include <cstdint>
#include <memory>

#include "pens/ChinesePen.h"
#include "pens/KELMPen.h"
#include "pens/SpeedPen.h"
#include "platform/win/ManualClock.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/playback/PenTrackPlayer.h"
#include "recording/playback/PenTrackPlayerCanvas.h"
#include "recording/playback/PlayerMessageWindow.h"
#include "recording/playback/WritingWindowPlayerCanvas.h"
#include "tools/gallery/Gallery.h"

namespace kelm::gallery {

namespace {

// Performs the player's stroke calls with one pen on the gallery canvas, as
// the writing view does with a cursor's pen; the other calls change nothing here.
class PenReplayCanvas : public PenTrackPlayerCanvas {
public:
    PenReplayCanvas(KELMPen& pen, PaintCanvas& canvas) : m_pen(pen), m_canvas(canvas) {}

    void Clear() override {}
    void EnableRefresh(bool) override {}
    void Refresh() override {}
    void Move(float, float) override {}
    void Zoom(float) override {}
    void ChangePen(std::int32_t) override {}
    void SetPen(const std::string&) override {}
    void StrokeBegin(std::int32_t, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                     const TouchContact* contact) override {
        m_pen.PenDown(&m_canvas, x, y, pressure, tiltX, tiltY, timeMs, contact);
    }
    void StrokeEnd(std::int32_t, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                   const TouchContact* contact) override {
        m_pen.PenUp(&m_canvas, x, y, pressure, tiltX, tiltY, timeMs, contact);
    }
    void StrokeMove(std::int32_t, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                    const TouchContact* contact) override {
        m_pen.PenMove(&m_canvas, x, y, pressure, tiltX, tiltY, timeMs, contact);
    }
    void FillColor(std::int32_t, std::int32_t, std::uint32_t) override {}
    bool DrawImage(const std::shared_ptr<gfx::Image>&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t, std::int32_t) override {
        return false;
    }

private:
    KELMPen& m_pen;
    PaintCanvas& m_canvas;
};

template <class Pen>
void DrawLive(RecordingCanvas& canvas) {
    Pen pen;
    DrawStrokes(pen, canvas, StandardStrokes());
}

template <class Pen>
void DrawReplayed(RecordingCanvas& canvas) {
    Pen pen;
    win::ManualClock clock(50000);
    StrokeActionHistroy history;
    StrokeActionHistroyHelper recorder(&history);
    const std::vector<Stroke> strokes = StandardStrokes();
    for (std::size_t c = 0; c < strokes.size(); ++c) {
        const float dx = static_cast<float>(c) * 190.0f + 10.0f;
        recorder.RecordStroke(1);
        for (const Sample& s : strokes[c]) {
            const double timeMs = std::isfinite(s.timeMs) && s.timeMs > 0.0 ? s.timeMs : 0.0;
            recorder.AddStrokePoint(1, s.x + dx, s.y + 10.0f, s.pressure, 0.0f, 0.0f,
                                    static_cast<std::uint64_t>(timeMs));
        }
        recorder.EndStroke(1);
        clock.Advance(2000);
    }
    PenReplayCanvas target(pen, canvas);
    PlayerMessageWindow window(&target, nullptr);
    window.Create();
    WritingWindowPlayerCanvas sender(&window);
    PenTrackPlayer player(&history, &sender);
    player.RedrawAll();
}

const RowRegistrar kChineseLive{{500, "Recording: Chinese pen, live", 160,
                                 [](RecordingCanvas& c) { DrawLive<ChinesePen>(c); }}};
const RowRegistrar kChineseReplayed{{501, "Recording: the same strokes recorded and redrawn by the player", 160,
                                     [](RecordingCanvas& c) { DrawReplayed<ChinesePen>(c); }}};
const RowRegistrar kSpeedLive{{502, "Recording: speed pen, live", 160,
                               [](RecordingCanvas& c) { DrawLive<SpeedPen>(c); }}};
const RowRegistrar kSpeedReplayed{{503, "Recording: speed pen, recorded and redrawn by the player", 160,
                                   [](RecordingCanvas& c) { DrawReplayed<SpeedPen>(c); }}};

}  // namespace

}  // namespace kelm::gallery
