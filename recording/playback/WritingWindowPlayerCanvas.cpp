#include "recording/playback/WritingWindowPlayerCanvas.h"

#include <bit>

#include "recording/playback/PlaybackTags.h"
#include "recording/playback/PlayerArgs.h"
#include "recording/playback/PlayerMessages.h"
#include "view/WritingWindow.h"

namespace kelm {

void WritingWindowPlayerCanvas::Send(int code, win::MessageParam&& lParam) {
    if (const win::MessageTag* tag = PlaybackTags::Canvas()) {
        lParam.SetTag(tag);
    }
    m_window->SendNotifyMessage(WM_PENCTRL_CANVAS_CALL, static_cast<win::WPARAM>(code), std::move(lParam));
}

void WritingWindowPlayerCanvas::SendStroke(int code, std::int32_t cursorId, float x, float y, float pressure,
                                           float tiltX, float tiltY, double timeMs) {
    if (m_window != nullptr) {
        Send(code, win::MessageParam::Carrying(PlayerStrokeArgs{cursorId, x, y, pressure, tiltX, tiltY, timeMs}));
    }
}

void WritingWindowPlayerCanvas::Clear() {
    if (m_window != nullptr) {
        Send(kPlayerCanvasClear, 0);
    }
}

void WritingWindowPlayerCanvas::EnableRefresh(bool on) {
    if (m_window != nullptr) {
        Send(kPlayerCanvasEnableRefresh, on ? 1 : 0);
    }
}

void WritingWindowPlayerCanvas::Refresh() {
    if (m_window != nullptr) {
        Send(kPlayerCanvasRefresh, 0);
    }
}

void WritingWindowPlayerCanvas::Move(float x, float y) {
    if (m_window != nullptr) {
        Send(kPlayerCanvasMove, win::MessageParam::Carrying(PlayerMoveArgs{x, y}));
    }
}

void WritingWindowPlayerCanvas::Zoom(float zoom) {
    if (m_window != nullptr) {
        Send(kPlayerCanvasZoom, static_cast<win::LPARAM>(std::bit_cast<std::uint32_t>(zoom)));
    }
}

void WritingWindowPlayerCanvas::ChangePen(std::int32_t penType) {
    if (m_window != nullptr) {
        Send(kPlayerCanvasChangePen, static_cast<win::LPARAM>(penType));
    }
}

void WritingWindowPlayerCanvas::SetPen(const std::string& text) {
    if (m_window != nullptr) {
        Send(kPlayerCanvasSetPen, win::MessageParam::Carrying(std::string(text)));
    }
}

void WritingWindowPlayerCanvas::StrokeBegin(std::int32_t cursorId, float x, float y, float pressure, float tiltX,
                                            float tiltY, double timeMs, const TouchContact*) {
    SendStroke(kPlayerCanvasStrokeBegin, cursorId, x, y, pressure, tiltX, tiltY, timeMs);
}

void WritingWindowPlayerCanvas::StrokeEnd(std::int32_t cursorId, float x, float y, float pressure, float tiltX,
                                          float tiltY, double timeMs, const TouchContact*) {
    SendStroke(kPlayerCanvasStrokeEnd, cursorId, x, y, pressure, tiltX, tiltY, timeMs);
}

void WritingWindowPlayerCanvas::StrokeMove(std::int32_t cursorId, float x, float y, float pressure, float tiltX,
                                           float tiltY, double timeMs, const TouchContact*) {
    SendStroke(kPlayerCanvasStrokeMove, cursorId, x, y, pressure, tiltX, tiltY, timeMs);
}

void WritingWindowPlayerCanvas::FillColor(std::int32_t x, std::int32_t y, std::uint32_t argb) {
    if (m_window != nullptr) {
        Send(kPlayerCanvasFillColor, win::MessageParam::Carrying(PlayerFillArgs{x, y, argb}));
    }
}

bool WritingWindowPlayerCanvas::DrawImage(const std::shared_ptr<gfx::Image>& image, std::int32_t srcX,
                                          std::int32_t srcY, std::int32_t srcW, std::int32_t srcH, std::int32_t x,
                                          std::int32_t y) {
    if (m_window != nullptr) {
        Send(kPlayerCanvasDrawImage, win::MessageParam::Carrying(PlayerImageArgs{image, srcX, srcY, srcW, srcH, x, y}));
    }
    return true;
}

}  // namespace kelm
