#include "recording/ActionStroke.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace kelm {

namespace {

// Room for more points of a stroke being drawn. A recorded stroke keeps
// whatever room it was last given, so the room grows by an eighth (at least
// four points) rather than doubling: at most an eighth of a stroke's bytes
// lie unused, for a few more copies of its points while it is drawn.
std::size_t GrownCapacity(std::size_t capacity) { return capacity + std::max<std::size_t>(4, capacity / 8); }

}  // namespace

bool ActionStroke::AddPoint(const StrokePoint& point) {
    try {
        if (m_points.size() == m_points.capacity()) {
            m_points.reserve(GrownCapacity(m_points.capacity()));
        }
        if (!m_penPressures.empty()) {
            m_penPressures.reserve(m_points.capacity());
        }
        m_points.push_back(point);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    if (!m_penPressures.empty()) {
        m_penPressures.push_back(point.pressure);  // room was made above
    }
    return true;
}

bool ActionStroke::SetPenPressure(std::size_t index, float penPressure) {
    if (index >= m_points.size()) {
        return false;
    }
    if (m_penPressures.empty()) {
        // Compared bit for bit: a pen handed -0.0 or a NaN pattern must get it again.
        if (std::bit_cast<std::uint32_t>(penPressure) == std::bit_cast<std::uint32_t>(m_points[index].pressure)) {
            return true;
        }
        try {
            m_penPressures.reserve(m_points.capacity());
            for (const StrokePoint& point : m_points) {
                m_penPressures.push_back(point.pressure);
            }
        } catch (const std::bad_alloc&) {
            m_penPressures.clear();
            return false;
        }
    }
    m_penPressures[index] = penPressure;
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
        if (!m_penPressures.empty()) {
            m_penPressures.reserve(m_points.size() + points.size());
        }
        m_points.insert(m_points.end(), points.begin(), points.end());
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    if (!m_penPressures.empty()) {
        for (const StrokePoint& point : points) {
            m_penPressures.push_back(point.pressure);
        }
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
    std::vector<float>().swap(m_penPressures);
}

void ActionStroke::OffsetPoints(float dx, float dy) {
    for (StrokePoint& point : m_points) {
        point.x += dx;
        point.y += dy;
    }
}

}  // namespace kelm
