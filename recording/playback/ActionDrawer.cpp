/*
 * Replays history actions onto a player canvas. DrawAction reads each action's type tag, casts it
 * to the matching concrete action and passes that action's stored fields to the canvas call of the
 * same kind. Strokes go through DrawStroke, which sends each point in order through
 * DrawStrokePoint. DrawStrokePoint picks StrokeBegin, StrokeMove or StrokeEnd from the point's
 * place in the stroke, so a caller can also send a stroke one point at a time and spread it over
 * time.
 */
#include "recording/playback/ActionDrawer.h"

#include "recording/ActionChangePen.h"
#include "recording/ActionDrawImage.h"
#include "recording/ActionFillColor.h"
#include "recording/ActionMove.h"
#include "recording/ActionSetPen.h"
#include "recording/ActionStroke.h"
#include "recording/ActionZoom.h"
#include "recording/playback/PenTrackPlayerCanvas.h"

namespace kelm {

void ActionDrawer::DrawAction(PenTrackPlayerCanvas* canvas, const IAction* action) const {
    if (canvas == nullptr || action == nullptr) {
        return;
    }
    // Each static_cast below depends on GetType naming the action's real class; a tag paired with
    // another class would make the cast read the wrong fields.
    switch (action->GetType()) {
        case kActionTypeMove: {
            const auto* move = static_cast<const ActionMove*>(action);
            canvas->Move(static_cast<float>(move->GetX()), static_cast<float>(move->GetY()));
            break;
        }
        case kActionTypeZoom:
            canvas->Zoom(static_cast<const ActionZoom*>(action)->GetZoom());
            break;
        case kActionTypeChangePen:
            canvas->ChangePen(static_cast<const ActionChangePen*>(action)->GetPenType());
            break;
        case kActionTypeSetPen:
            canvas->SetPen(static_cast<const ActionSetPen*>(action)->GetText());
            break;
        case kActionTypeStroke:
            DrawStroke(canvas, static_cast<const ActionStroke*>(action));
            break;
        case kActionTypeFillColor: {
            const auto* fill = static_cast<const ActionFillColor*>(action);
            canvas->FillColor(fill->GetX(), fill->GetY(), fill->GetColor());
            break;
        }
        case kActionTypeDrawImage: {
            const auto* image = static_cast<const ActionDrawImage*>(action);
            // The canvas takes the source rectangle before the destination position, while
            // AddDrawImage takes x and y before the source rectangle, so the order is swapped here
            // on purpose.
            canvas->DrawImage(image->GetSharedImage(), image->GetSrcX(), image->GetSrcY(), image->GetSrcWidth(),
                              image->GetSrcHeight(), image->GetX(), image->GetY());
            break;
        }
        // A type with no case here is skipped and leaves the canvas unchanged.
        default:
            break;
    }
}

void ActionDrawer::DrawStroke(PenTrackPlayerCanvas* canvas, const ActionStroke* stroke) const {
    if (canvas == nullptr || stroke == nullptr) {
        return;
    }
    // An empty stroke makes no canvas call at all, so no StrokeBegin is ever left without its
    // StrokeEnd.
    const std::size_t count = stroke->GetPointCount();
    for (std::size_t i = 0; i < count; ++i) {
        DrawStrokePoint(canvas, *stroke, i);
    }
}

void ActionDrawer::DrawStrokePoint(PenTrackPlayerCanvas* canvas, const ActionStroke& stroke,
                                   std::size_t index) const {
    // A null point, such as one past the end, makes the whole call a no-op before any canvas call
    // is made.
    const StrokePoint* p = stroke.GetPoint(index);
    if (canvas == nullptr || p == nullptr) {
        return;
    }
    const double timeMs = static_cast<double>(p->time);
    // What the pen was handed live, where the stroke kept it.
    const float pressure = stroke.GetPenPressure(index);
    if (index == 0) {
        // The replay state is handed back only before the first point, so the canvas has the
        // stroke's live conditions before StrokeBegin, and the later points rely on them staying
        // in place.
        if (const auto& state = stroke.GetReplayState()) {
            canvas->RestoreStroke(stroke.GetCursorId(), state);
        }
        canvas->StrokeBegin(stroke.GetCursorId(), p->x, p->y, pressure, p->tiltX, p->tiltY, timeMs, nullptr);
        // With a single point, index 0 is also the last index, and the else-if below can never
        // reach it, so the end is sent here. For a count of 3 the calls are Begin at index 0, Move
        // at 1 and End at 2.
        if (stroke.GetPointCount() == 1) {
            canvas->StrokeEnd(stroke.GetCursorId(), p->x, p->y, pressure, p->tiltX, p->tiltY, timeMs, nullptr);
        }
    } else if (index + 1 == stroke.GetPointCount()) {
        canvas->StrokeEnd(stroke.GetCursorId(), p->x, p->y, pressure, p->tiltX, p->tiltY, timeMs, nullptr);
    } else {
        // Replayed points pass a null TouchContact, so the canvas gets no live contact with them.
        canvas->StrokeMove(stroke.GetCursorId(), p->x, p->y, pressure, p->tiltX, p->tiltY, timeMs, nullptr);
    }
}

}  // namespace kelm
