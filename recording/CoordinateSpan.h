#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

namespace kelm {

class StrokeActionHistroy;

// The smallest and largest of a set of coordinates, each axis on its own.
struct CoordinateSpan {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    void Add(double x, double y) {
        minX = std::fmin(minX, x);
        minY = std::fmin(minY, y);
        maxX = std::fmax(maxX, x);
        maxY = std::fmax(maxY, y);
    }
    bool IsEmpty() const { return minX > maxX; }
    // Whether every coordinate, moved by (dx, dy), lies within +-limit; an
    // empty span fits any offset.
    bool FitsAfterOffset(double dx, double dy, double limit) const {
        return IsEmpty() || (minX + dx >= -limit && maxX + dx <= limit && minY + dy >= -limit && maxY + dy <= limit);
    }
};

// Which actions a span takes: one bit per action type (1 << type).
constexpr unsigned ActionKindBit(int type) { return 1u << type; }

// The coordinates of the first `count` actions of the kinds: stroke points,
// a fill's seed, an image's position, a move's offsets.
CoordinateSpan SpanOfActions(const StrokeActionHistroy& history, std::size_t count, unsigned kinds);

}  // namespace kelm
