/*
 * Packs each canvas call into a canvas-call message for the writing window, the counterpart of
 * PerformPlayerCanvasCall. Scalars ride in the LPARAM. Calls with several arguments build a
 * PlayerArgs block on the stack and lend it with MessageParam::Lending. The three stroke calls
 * share one block layout through SendStroke, and the touch contact is not sent.
 */
#include "recording/playback/WritingWindowPlayerCanvas.h"

#include <bit>

#include "recording/playback/NoWritingWindow.h"
#include "recording/playback/PlayerArgs.h"
#include "recording/playback/PlayerMessages.h"
#include "view/WritingWindow.h"

namespace kelm {

WritingWindowPlayerCanvas::WritingWindowPlayerCanvas(WritingWindow* window)
    : m_window(window != nullptr ? window : &NoWritingWindow()) {}

void WritingWindowPlayerCanvas::Send(int code, win::MessageParam lParam) {
    m_window->SendNotifyMessage(WM_PENCTRL_CANVAS_CALL, static_cast<win::WPARAM>(code), lParam);
}

void WritingWindowPlayerCanvas::SendStroke(int code, std::int32_t cursorId, float x, float y, float pressure,
                                           float tiltX, float tiltY, double timeMs) {
    const PlayerStrokeArgs args{cursorId, x, y, pressure, tiltX, tiltY, timeMs};
    // Begin, move and end differ only in the code, from which the receiver picks the canvas
    // method.
    Send(code, win::MessageParam::Lending(args));
}

void WritingWindowPlayerCanvas::Clear() {
    Send(kPlayerCanvasClear, 0);
}

void WritingWindowPlayerCanvas::EnableRefresh(bool on) {
    // Sent as 1 or 0; the receiver treats any nonzero LPARAM as on.
    Send(kPlayerCanvasEnableRefresh, on ? 1 : 0);
}

void WritingWindowPlayerCanvas::Refresh() {
    Send(kPlayerCanvasRefresh, 0);
}

void WritingWindowPlayerCanvas::Move(float x, float y) {
    const PlayerMoveArgs args{x, y};
    Send(kPlayerCanvasMove, win::MessageParam::Lending(args));
}

void WritingWindowPlayerCanvas::Zoom(float zoom) {
    // Carried as the float's bit pattern, for example 1.5f as 0x3FC00000, because LPARAM is an
    // integer. The receiver bit-casts it back.
    Send(kPlayerCanvasZoom, static_cast<win::LPARAM>(std::bit_cast<std::uint32_t>(zoom)));
}

void WritingWindowPlayerCanvas::ChangePen(std::int32_t penType) {
    // Sign-extended into the LPARAM; the receiver narrows it back to 32 bits.
    Send(kPlayerCanvasChangePen, static_cast<win::LPARAM>(penType));
}

void WritingWindowPlayerCanvas::SetPen(const std::string& text) {
    // The string itself is lent, and the receiver reads the LPARAM as a std::string.
    Send(kPlayerCanvasSetPen, win::MessageParam::Lending(text));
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
    const PlayerFillArgs args{x, y, argb};
    Send(kPlayerCanvasFillColor, win::MessageParam::Lending(args));
}

bool WritingWindowPlayerCanvas::DrawImage(const std::shared_ptr<gfx::Image>& image, std::int32_t srcX,
                                          std::int32_t srcY, std::int32_t srcW, std::int32_t srcH, std::int32_t x,
                                          std::int32_t y) {
    const PlayerImageArgs args{image, srcX, srcY, srcW, srcH, x, y};
    Send(kPlayerCanvasDrawImage, win::MessageParam::Lending(args));
    // Returned without looking at the handler's 1 or 0, which Send does not pass back.
    return true;
}

void WritingWindowPlayerCanvas::RestoreStroke(std::int32_t cursorId,
                                              const std::shared_ptr<const StrokeReplayState>& state) {
    const PlayerRestoreStrokeArgs args{cursorId, state};
    Send(kPlayerCanvasRestoreStroke, win::MessageParam::Lending(args));
}

void WritingWindowPlayerCanvas::RestoreCheckpoint(const std::shared_ptr<const PlayerCheckpoint>& checkpoint) {
    const PlayerCheckpointArgs args{checkpoint};
    Send(kPlayerCanvasRestoreCheckpoint, win::MessageParam::Lending(args));
}

}  // namespace kelm
