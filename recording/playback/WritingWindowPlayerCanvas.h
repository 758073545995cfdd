#pragma once

#include "recording/playback/PenTrackPlayerCanvas.h"
#include "platform/win/MessageParam.h"

namespace kelm {

class WritingWindow;

// The player's canvas in the writing view: every call becomes a
// WM_PENCTRL_CANVAS_CALL sent with WritingWindow::SendNotifyMessage, so it is
// performed at once from the user-interface thread and queued, never waited
// for, from the playback worker. Calls from a worker carry its playback's tag
// and are dropped if they are still queued when that playback stops.
// Without a window nothing is made or sent.
class WritingWindowPlayerCanvas : public PenTrackPlayerCanvas {
public:
    explicit WritingWindowPlayerCanvas(WritingWindow* window);

    void Clear() override;
    void EnableRefresh(bool on) override;
    void Refresh() override;
    void Move(float x, float y) override;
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
    // True at once: the call may be performed later.
    bool DrawImage(const std::shared_ptr<gfx::Image>& image, std::int32_t srcX, std::int32_t srcY,
                   std::int32_t srcW, std::int32_t srcH, std::int32_t x, std::int32_t y) override;
    void RestoreStroke(std::int32_t cursorId, const std::shared_ptr<const StrokeReplayState>& state) override;
    void RestoreCheckpoint(const std::shared_ptr<const PlayerCheckpoint>& checkpoint) override;

private:
    void Send(int code, win::MessageParam lParam);
    void SendStroke(int code, std::int32_t cursorId, float x, float y, float pressure, float tiltX, float tiltY,
                    double timeMs);

    WritingWindow* m_window;  // never null: a window that sends nothing stands in
};

}  // namespace kelm
