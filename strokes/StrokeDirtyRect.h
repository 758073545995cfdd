#pragma once

#include <algorithm>

namespace kelm {

// A rectangle of canvas pixels grown point by point, with an explicit empty
// state: the first point makes it that point. Points at the origin count like
// any other.
struct StrokeDirtyRect {
    bool empty = true;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    void Reset() { *this = StrokeDirtyRect{}; }
    void Extend(int x, int y) {
        if (empty) {
            empty = false;
            left = right = x;
            top = bottom = y;
            return;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

}  // namespace kelm
