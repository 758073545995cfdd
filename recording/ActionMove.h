/*
 * Records a view move as absolute x and y offsets, fixed at construction, along with the start
 * time and duration kept by IAction.
 */
#pragma once

#include "recording/IAction.h"

namespace kelm {

// The view's absolute move offsets.
class ActionMove : public IAction {
public:
    static constexpr int kType = kActionTypeMove;

    ActionMove(std::uint64_t startMs, std::uint32_t durationMs, std::int32_t x, std::int32_t y)
        : IAction(kType, startMs, durationMs), m_x(x), m_y(y) {}

    std::int32_t GetX() const { return m_x; }
    std::int32_t GetY() const { return m_y; }

private:
    std::int32_t m_x;
    std::int32_t m_y;
};

}  // namespace kelm
