#pragma once

#include "recording/playback/PenTrackPlayerCanvas.h"

namespace kelm {

class WritingView;

// Performs the player's canvas calls on the writing view, on the
// user-interface thread: the control's handler of WM_PENCTRL_CANVAS_CALL
// calls it. Stroke points are in canvas pixels and carry the pressure the
// pen was handed live (the recorded raw pressure for strokes loaded from a
// file), which does not pass through the view's pressure curve. Without a
// view nothing happens.
class WritingViewPlayerCanvas : public PenTrackPlayerCanvas {
public:
    // Not owned.
    explicit WritingViewPlayerCanvas(WritingView* view) : m_view(view) {}

    void Clear() override;
    void EnableRefresh(bool on) override;
    void Refresh() override;
    void Move(float x, float y) override;
    // A non-finite zoom (from a damaged file) is ignored.
    void Zoom(float zoom) override;
    void ChangePen(std::int32_t penType) override;
    void SetPen(const std::string& text) override;
    void StrokeBegin(std::int32_t cursorId, float x, float y, float pressure, float tiltX, float tiltY,
                     double timeMs, const TouchContact* contact) override;
    void StrokeEnd(std::int32_t cursorId, float x, float y, float pressure, float tiltX, float tiltY,
                   double timeMs, const TouchContact* contact) override;
    void StrokeMove(std::int32_t cursorId, float x, float y, float pressure, float tiltX, float tiltY,
                    double timeMs, const TouchContact* contact) override;
    void FillColor(std::int32_t x, std::int32_t y, std::uint32_t argb) override;
    bool DrawImage(const std::shared_ptr<gfx::Image>& image, std::int32_t srcX, std::int32_t srcY,
                   std::int32_t srcW, std::int32_t srcH, std::int32_t x, std::int32_t y) override;
    // The cursor's next stroke is drawn by a pen of the memo's kind and text,
    // from the memo's carried-over speeds.
    void RestoreStroke(std::int32_t cursorId, const std::shared_ptr<const StrokeReplayState>& state) override;
    // The view and pens as the replay reaches the checkpoint, its pixels.
    void RestoreCheckpoint(const std::shared_ptr<const PlayerCheckpoint>& checkpoint) override;

    WritingView* GetView() const { return m_view; }
    void SetView(WritingView* view) { m_view = view; }

private:
    WritingView* m_view;
};

}  // namespace kelm
