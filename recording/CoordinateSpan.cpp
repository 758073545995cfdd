/*
 * Computes the coordinate bounds of the start of a history. It walks the first actions in order
 * and feeds the positions of the selected kinds into one CoordinateSpan.
 */
#include "recording/CoordinateSpan.h"

#include "recording/ActionDrawImage.h"
#include "recording/ActionFillColor.h"
#include "recording/ActionMove.h"
#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroy.h"

namespace kelm {

CoordinateSpan SpanOfActions(const StrokeActionHistroy& history, std::size_t count, unsigned kinds) {
    CoordinateSpan span;
    // Stops at whichever ends first, count or the history, so a count past the end takes every
    // action.
    for (std::size_t i = 0; i < count && i < history.GetCount(); ++i) {
        const IAction* action = history.GetAction(i);
        // Kinds whose bit is clear in kinds are skipped. For example, kinds =
        // ActionKindBit(kActionTypeStroke) takes only stroke points.
        if ((kinds & ActionKindBit(action->GetType())) == 0) {
            continue;
        }
        if (const auto* stroke = ActionAs<ActionStroke>(action)) {
            for (std::size_t p = 0; p < stroke->GetPointCount(); ++p) {
                const StrokePoint* point = stroke->GetPoint(p);
                span.Add(point->x, point->y);
            }
        } else if (const auto* fill = ActionAs<ActionFillColor>(action)) {
            span.Add(fill->GetX(), fill->GetY());
        } else if (const auto* image = ActionAs<ActionDrawImage>(action)) {
            span.Add(image->GetX(), image->GetY());
        } else if (const auto* move = ActionAs<ActionMove>(action)) {
            span.Add(move->GetX(), move->GetY());
        }
    }
    // When no coordinate was added, the span stays empty, with min at +infinity above max at
    // -infinity.
    return span;
}

}  // namespace kelm
