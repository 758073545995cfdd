#include "recording/ActionStroke.h"

#include <new>
#include <stdexcept>

namespace kelm {

bool ActionStroke::AddPoint(const StrokePoint& point) {
    try {
        m_points.push_back(point);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool ActionStroke::ReservePoints(std::size_t n) {
    try {
        m_points.reserve(n);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

bool ActionStroke::AddPoints(std::span<const StrokePoint> points) {
    try {
        m_points.insert(m_points.end(), points.begin(), points.end());
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

bool ActionStroke::TakePoints(std::vector<StrokePoint>&& points) {
    if (!m_points.empty()) {
        return AddPoints(points);
    }
    m_points = std::move(points);
    return true;
}

void ActionStroke::ClearPoints() {
    std::vector<StrokePoint>().swap(m_points);
}

void ActionStroke::OffsetPoints(float dx, float dy) {
    for (StrokePoint& point : m_points) {
        point.x += dx;
        point.y += dy;
    }
}

}  // namespace kelm
