#pragma once

#include <string>

#include "recording/IAction.h"

namespace kelm {

// A pen-properties text of the selected pen: the whole text or only the
// settings that changed.
class ActionSetPen : public IAction {
public:
    static constexpr int kType = kActionTypeSetPen;

    ActionSetPen(std::uint64_t startMs, std::uint32_t durationMs, std::string text)
        : IAction(kType, startMs, durationMs), m_text(std::move(text)) {}

    const std::string& GetText() const { return m_text; }

private:
    std::string m_text;
};

}  // namespace kelm
