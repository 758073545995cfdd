#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/Bitmap.h"

namespace kelm {

class PlayerCheckpoint;
class StrokeReplayState;
struct TouchContact;

// Operation codes of the player's canvas calls: each operation's position
// after the destructor. They travel as the WPARAM of WM_PENCTRL_CANVAS_CALL.
constexpr int kPlayerCanvasClear = 1;
constexpr int kPlayerCanvasEnableRefresh = 2;
constexpr int kPlayerCanvasRefresh = 3;
constexpr int kPlayerCanvasMove = 4;
constexpr int kPlayerCanvasZoom = 5;
constexpr int kPlayerCanvasChangePen = 6;
constexpr int kPlayerCanvasSetPen = 7;
constexpr int kPlayerCanvasStrokeBegin = 8;
constexpr int kPlayerCanvasStrokeEnd = 9;
constexpr int kPlayerCanvasStrokeMove = 10;
constexpr int kPlayerCanvasFillColor = 11;
constexpr int kPlayerCanvasDrawImage = 12;
// Beyond the twelve calls of the original canvas; receivers that do not know
// them ignore them and replay as before.
constexpr int kPlayerCanvasRestoreStroke = 13;
constexpr int kPlayerCanvasRestoreCheckpoint = 14;

// What the player draws on. The order of the virtual operations is part of
// the contract (see the codes above).
class PenTrackPlayerCanvas {
public:
    virtual ~PenTrackPlayerCanvas() = default;

    virtual void Clear() = 0;
    virtual void EnableRefresh(bool on) = 0;
    virtual void Refresh() = 0;
    // The view's move offsets.
    virtual void Move(float x, float y) = 0;
    virtual void Zoom(float zoom) = 0;
    virtual void ChangePen(std::int32_t penType) = 0;
    virtual void SetPen(const std::string& text) = 0;
    // x, y in canvas pixels, the recorded raw pressure, the point's time in
    // milliseconds; the contact is always null here.
    virtual void StrokeBegin(std::int32_t cursorId, float x, float y, float pressure, float tiltX, float tiltY,
                             double timeMs, const TouchContact* contact) = 0;
    virtual void StrokeEnd(std::int32_t cursorId, float x, float y, float pressure, float tiltX, float tiltY,
                           double timeMs, const TouchContact* contact) = 0;
    virtual void StrokeMove(std::int32_t cursorId, float x, float y, float pressure, float tiltX, float tiltY,
                            double timeMs, const TouchContact* contact) = 0;
    // Canvas pixels.
    virtual void FillColor(std::int32_t x, std::int32_t y, std::uint32_t argb) = 0;
    // The image belongs to a draw-image action; a canvas that performs the
    // call later keeps the shared reference so the image outlives the action.
    virtual bool DrawImage(const std::shared_ptr<gfx::Image>& image, std::int32_t srcX, std::int32_t srcY,
                           std::int32_t srcW, std::int32_t srcH, std::int32_t x, std::int32_t y) = 0;
    // Sent just before the StrokeBegin of a stroke that remembers what its
    // live ink depended on: that cursor's next stroke is drawn from it.
    virtual void RestoreStroke(std::int32_t cursorId, const std::shared_ptr<const StrokeReplayState>& state) {
        (void)cursorId;
        (void)state;
    }
    // Sent just after a Clear: the canvas takes the checkpoint's state, and
    // the replay goes on after the checkpoint's action.
    virtual void RestoreCheckpoint(const std::shared_ptr<const PlayerCheckpoint>& checkpoint) { (void)checkpoint; }
};

}  // namespace kelm
