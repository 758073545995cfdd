#include "recording/ActionStroke.h"

#include <new>

namespace kelm {

bool ActionStroke::AddPoint(const StrokePoint& point) {
    try {
        m_points.push_back(point);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ActionStroke::ClearPoints() {
    std::vector<StrokePoint>().swap(m_points);
}

}  // namespace kelm
