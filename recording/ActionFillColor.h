#pragma once

#include "recording/IAction.h"

namespace kelm {

// A flood fill from a seed point in canvas pixels.
class ActionFillColor : public IAction {
public:
    static constexpr int kType = kActionTypeFillColor;

    ActionFillColor(std::uint64_t startMs, std::uint32_t durationMs, std::int32_t x, std::int32_t y,
                    std::uint32_t argb)
        : IAction(kType, startMs, durationMs), m_x(x), m_y(y), m_argb(argb) {}

    std::int32_t GetX() const { return m_x; }
    std::int32_t GetY() const { return m_y; }
    std::uint32_t GetColor() const { return m_argb; }
    // Moves the seed by the offset, saturating at the int range.
    void Offset(std::int32_t dx, std::int32_t dy) {
        m_x = OffsetCoordinate(m_x, dx);
        m_y = OffsetCoordinate(m_y, dy);
    }

private:
    std::int32_t m_x;
    std::int32_t m_y;
    std::uint32_t m_argb;
};

}  // namespace kelm
