/*
 * Measures a history by replaying it through a listener. Each query resets the member listener,
 * sets its target, installs it, replays the actions from the first through the current one,
 * detaches it again, and then reads the result. Because that listener is a single member, calls on
 * one calculator must not overlap. Separate calculators share no state, so they can measure at the
 * same time.
 */
#include "recording/playback/ActionTimeCalculator.h"

#include <algorithm>

#include "recording/IAction.h"

namespace kelm {

bool ActionTimeCalculatorListener::OnReplay(IAction* action) {
    // A null action is skipped and the replay goes on.
    if (action == nullptr) {
        return true;
    }
    const std::uint64_t start = action->GetStart();
    // A start of 0 is a real start (loaded files may begin at 0), so whether
    // anything was measured is kept apart from the values.
    if (!m_measured) {
        m_measured = true;
        m_earliestStart = start;
        m_latestStart = start;
        m_latestDuration = action->GetDuration();
    } else {
        m_earliestStart = std::min(m_earliestStart, start);
        // Only a strictly later start replaces the kept duration. With starts 100 (duration 50)
        // and then 100 (duration 500), the 50 stays.
        if (start > m_latestStart) {
            m_latestStart = start;
            m_latestDuration = action->GetDuration();
        }
    }
    // A target of 0 is treated like no target. Otherwise, returning false at the first action that
    // starts after the target ends the replay, so the measured values then cover only the actions
    // up to that one.
    if (m_targetMs != kNoTarget && m_targetMs != 0 && start > m_targetMs) {
        m_found = action;
        return false;
    }
    return true;
}

void ActionTimeCalculatorListener::Reset() {
    m_measured = false;
    m_earliestStart = 0;
    m_latestStart = 0;
    m_latestDuration = 0;
    m_found = nullptr;
}

std::uint64_t ActionTimeCalculatorListener::GetSpan() const {
    if (!m_measured) {
        return 0;
    }
    // The end saturates instead of wrapping. For example, earliest 400, latest start 1000 and
    // duration 200 give an end of 1200 and a span of 800.
    const std::uint64_t end = m_latestStart > std::numeric_limits<std::uint64_t>::max() - m_latestDuration
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : m_latestStart + m_latestDuration;
    // The end is never below the latest start, and the latest start is never below the earliest,
    // so this subtraction cannot wrap.
    return end - m_earliestStart;
}

std::uint64_t ActionTimeCalculator::GetTotalTime() {
    m_calculator.Reset();
    // kNoTarget turns off the early stop, so every action through the current one is measured.
    m_calculator.SetTarget(ActionTimeCalculatorListener::kNoTarget);
    SetListener(&m_calculator);
    ReplayToCurrent();
    // Detaching keeps later operations through this support from feeding the calculator.
    SetListener(nullptr);
    return m_calculator.GetSpan();
}

IAction* ActionTimeCalculator::FindActionAfter(std::uint64_t timeMs) {
    m_calculator.Reset();
    m_calculator.SetTarget(timeMs);
    SetListener(&m_calculator);
    ReplayToCurrent();
    SetListener(nullptr);
    // The found action points into the history, so it stays valid only as long as that action
    // remains there.
    return m_calculator.GetFoundAction();
}

}  // namespace kelm
