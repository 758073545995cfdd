#pragma once

#include <cstdint>

#include "platform/win/MessageTypes.h"
#include "recording/playback/PenTrackPlayerCanvas.h"
#include "recording/playback/PlayerArgs.h"

namespace kelm {

class PenTrackPlayerListener;

// A player canvas call: WPARAM the operation code 1 to 14, LPARAM a value or
// the address of the call's argument block.
constexpr win::UINT WM_PENCTRL_CANVAS_CALL = win::WM_USER + 104;
// A player notification: WPARAM the code 1 to 5, LPARAM the status or percent.
constexpr win::UINT WM_PENCTRL_PLAYER_NOTIFY = win::WM_USER + 105;

// The receiving side of the two messages: performs the call on the canvas.
// A code that needs a block but gets LPARAM 0 does nothing, and a code
// outside 1 to 14 is ignored, as is every call without a canvas. The block
// is not ended here (its sender or the message layer does that). Returns
// DrawImage's result as 1 or 0, otherwise 0.
inline win::LRESULT PerformPlayerCanvasCall(PenTrackPlayerCanvas* canvas, win::WPARAM code, win::LPARAM lParam);
inline win::LRESULT PerformPlayerCanvasCall(PenTrackPlayerCanvas& canvas, win::WPARAM code, win::LPARAM lParam);
win::LRESULT PerformOtherPlayerCanvasCall(PenTrackPlayerCanvas* canvas, win::WPARAM code, win::LPARAM lParam);
// Passes a notification on; a code outside 1 to 5 is ignored.
void PerformPlayerNotification(PenTrackPlayerListener* listener, win::WPARAM code, win::LPARAM lParam);

// Stroke points are by far the most frequent calls, and moves among them;
// they take the short way, small enough for a window's handler to inline.
[[gnu::always_inline]] inline win::LRESULT PerformPlayerCanvasCall(PenTrackPlayerCanvas& canvas, win::WPARAM code,
                                                                  win::LPARAM lParam) {
    if (code == kPlayerCanvasStrokeMove) [[likely]] {
        if (const auto* a = reinterpret_cast<const PlayerStrokeArgs*>(lParam)) [[likely]] {
            canvas.StrokeMove(a->cursorId, a->x, a->y, a->pressure, a->tiltX, a->tiltY, a->time, nullptr);
        }
        return 0;
    }
    return PerformOtherPlayerCanvasCall(&canvas, code, lParam);
}

inline win::LRESULT PerformPlayerCanvasCall(PenTrackPlayerCanvas* canvas, win::WPARAM code, win::LPARAM lParam) {
    return canvas != nullptr ? PerformPlayerCanvasCall(*canvas, code, lParam) : 0;
}

}  // namespace kelm
