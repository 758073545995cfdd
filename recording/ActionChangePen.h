#pragma once

#include "recording/IAction.h"

namespace kelm {

// A pen kind chosen by its type number (kept also when it names no pen).
class ActionChangePen : public IAction {
public:
    static constexpr int kType = kActionTypeChangePen;

    ActionChangePen(std::uint64_t startMs, std::uint32_t durationMs, std::int32_t penType)
        : IAction(kType, startMs, durationMs), m_penType(penType) {}

    std::int32_t GetPenType() const { return m_penType; }

private:
    std::int32_t m_penType;
};

}  // namespace kelm
