/*
 * Unpacks the two player messages on the receiving side. The WPARAM picks the operation, and the
 * LPARAM holds either a small value or the address of an argument block from PlayerArgs.
 * Value-only canvas codes are handled first, so a zero LPARAM still means something for them
 * (refresh off, pen type 0, zoom 0.0). Only after that is a zero address turned away, before any
 * block is read. Notifications take the LPARAM as a 32-bit status or percent.
 */
#include "recording/playback/PlayerMessages.h"

#include <bit>
#include <cstdint>
#include <string>

#include "recording/playback/PenTrackPlayerCanvas.h"
#include "recording/playback/PenTrackPlayerListener.h"
#include "recording/playback/PlayerArgs.h"

namespace kelm {

namespace {

// T is picked by the code in the switch below. The address is only reinterpreted, so the sender
// must have placed a block of that type there.
template <class T>
const T* Block(win::LPARAM lParam) {
    return reinterpret_cast<const T*>(lParam);
}

}  // namespace

win::LRESULT PerformOtherPlayerCanvasCall(PenTrackPlayerCanvas* canvas, win::WPARAM code, win::LPARAM lParam) {
    if (canvas == nullptr) {
        return 0;
    }
    switch (code) {
        case kPlayerCanvasClear:
            canvas->Clear();
            return 0;
        case kPlayerCanvasEnableRefresh:
            canvas->EnableRefresh(lParam != 0);
            return 0;
        case kPlayerCanvasRefresh:
            canvas->Refresh();
            return 0;
        case kPlayerCanvasZoom:
            // The zoom arrives as its float bit pattern in the low 32 bits, for example 1.0f as
            // 0x3F800000, and is rebuilt bit for bit.
            canvas->Zoom(std::bit_cast<float>(static_cast<std::uint32_t>(lParam)));
            return 0;
        case kPlayerCanvasChangePen:
            // Narrowing back to 32 bits undoes the sender's sign extension, so a negative pen type
            // arrives unchanged.
            canvas->ChangePen(static_cast<std::int32_t>(lParam));
            return 0;
        default:
            break;
    }
    // Every remaining code reads a block, so a null address stops here. Unknown codes also reach
    // this point and return 0.
    if (lParam == 0) {
        return 0;
    }
    switch (code) {
        case kPlayerCanvasStrokeBegin:
        case kPlayerCanvasStrokeEnd:
        case kPlayerCanvasStrokeMove: {
            const PlayerStrokeArgs* a = Block<PlayerStrokeArgs>(lParam);
            if (code == kPlayerCanvasStrokeBegin) {
                // The block carries no touch contact, so the canvas gets nullptr for it.
                canvas->StrokeBegin(a->cursorId, a->x, a->y, a->pressure, a->tiltX, a->tiltY, a->time, nullptr);
            } else if (code == kPlayerCanvasStrokeEnd) {
                canvas->StrokeEnd(a->cursorId, a->x, a->y, a->pressure, a->tiltX, a->tiltY, a->time, nullptr);
            } else {
                canvas->StrokeMove(a->cursorId, a->x, a->y, a->pressure, a->tiltX, a->tiltY, a->time, nullptr);
            }
            return 0;
        }
        case kPlayerCanvasMove: {
            const PlayerMoveArgs* args = Block<PlayerMoveArgs>(lParam);
            canvas->Move(args->x, args->y);
            return 0;
        }
        case kPlayerCanvasSetPen:
            // This block is the std::string itself rather than a struct.
            canvas->SetPen(*Block<std::string>(lParam));
            return 0;
        case kPlayerCanvasFillColor: {
            const PlayerFillArgs* args = Block<PlayerFillArgs>(lParam);
            canvas->FillColor(args->x, args->y, args->color);
            return 0;
        }
        case kPlayerCanvasDrawImage: {
            const PlayerImageArgs* a = Block<PlayerImageArgs>(lParam);
            return canvas->DrawImage(a->image, a->srcX, a->srcY, a->srcW, a->srcH, a->x, a->y) ? 1 : 0;
        }
        case kPlayerCanvasRestoreStroke: {
            const PlayerRestoreStrokeArgs* a = Block<PlayerRestoreStrokeArgs>(lParam);
            canvas->RestoreStroke(a->cursorId, a->state);
            return 0;
        }
        case kPlayerCanvasRestoreCheckpoint:
            canvas->RestoreCheckpoint(Block<PlayerCheckpointArgs>(lParam)->checkpoint);
            return 0;
        default:
            return 0;
    }
}

void PerformPlayerNotification(PenTrackPlayerListener* listener, win::WPARAM code, win::LPARAM lParam) {
    if (listener == nullptr) {
        return;
    }
    // Narrowed once for all codes; the redraw begin and end codes ignore it.
    const std::int32_t value = static_cast<std::int32_t>(lParam);
    switch (code) {
        case kPlayerNotifyStatusChanged:
            listener->OnStatusChanged(value);
            break;
        case kPlayerNotifyProgress:
            listener->OnProgress(value);
            break;
        case kPlayerNotifyRedrawBegin:
            listener->OnRedrawBegin();
            break;
        case kPlayerNotifyRedrawEnd:
            listener->OnRedrawEnd();
            break;
        case kPlayerNotifyRedrawProgress:
            listener->OnRedrawProgress(value);
            break;
        default:
            break;
    }
}

}  // namespace kelm
