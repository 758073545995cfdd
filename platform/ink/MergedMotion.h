#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kelm::ink {

// A pointer's position at a time of the window system's clock.
struct TimedPoint {
    double x = 0.0;
    double y = 0.0;
    std::uint32_t deviceMs = 0;
};

// The path one motion event stands for, oldest first: the positions the
// window system merged into it (its history, on the surface), each at its
// own time, then the event's own. `event` is the event's position on the
// surface with its time, (widgetX, widgetY) the same point in the widget,
// whose coordinates the path takes. A history entry that is the event itself
// is left out.
std::vector<TimedPoint> MergedMotionPath(std::span<const TimedPoint> history, const TimedPoint& event,
                                         double widgetX, double widgetY);

}  // namespace kelm::ink
