/*
 * Builds a motion path by shifting each history point by the offset between the event's surface
 * position and its widget position, so the whole path lands in widget coordinates.
 */
#include "platform/ink/MergedMotion.h"

namespace kelm::ink {

std::vector<TimedPoint> MergedMotionPath(std::span<const TimedPoint> history, const TimedPoint& event,
                                         double widgetX, double widgetY) {
    std::vector<TimedPoint> path;
    path.reserve(history.size() + 1);
    for (const TimedPoint& past : history) {
        // The match needs exact equality of time and both coordinates. For example, with the event
        // at (100, 50), the widget point at (10, 5) and a history point at (98, 49), the history
        // point becomes (8, 4).
        if (past.deviceMs == event.deviceMs && past.x == event.x && past.y == event.y) continue;
        path.push_back({past.x - event.x + widgetX, past.y - event.y + widgetY, past.deviceMs});
    }
    path.push_back({widgetX, widgetY, event.deviceMs});
    return path;
}

}  // namespace kelm::ink
