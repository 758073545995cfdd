#pragma once

#include <cstdint>
#include <limits>

#include "recording/StrokeActionHistroyListener.h"
#include "recording/StrokeActionHistroySupport.h"

namespace kelm {

// Measures the actions of a replay: the earliest start, the latest start
// with its duration, and the first action that starts after a target time.
class ActionTimeCalculatorListener : public StrokeActionHistroyListener {
public:
    static constexpr std::uint64_t kNoTarget = std::numeric_limits<std::uint64_t>::max();

    bool BeforeAdd(IAction*) override { return true; }
    bool AfterAdd(IAction*) override { return true; }
    void OnUndo() override {}
    void OnRedo() override {}
    bool OnReplay(IAction* action) override;
    virtual void Reset();

    void SetTarget(std::uint64_t targetMs) { m_targetMs = targetMs; }
    // Latest start + its duration - earliest start; 0 when nothing was measured.
    std::uint64_t GetSpan() const;
    IAction* GetFoundAction() const { return m_found; }

private:
    bool m_measured = false;
    std::uint64_t m_earliestStart = 0;
    std::uint64_t m_latestStart = 0;
    std::uint64_t m_latestDuration = 0;
    std::uint64_t m_targetMs = kNoTarget;
    IAction* m_found = nullptr;
};

// A history support that measures its history from the first through the
// current action.
class ActionTimeCalculator : public StrokeActionHistroySupport {
public:
    explicit ActionTimeCalculator(StrokeActionHistroy* history) : StrokeActionHistroySupport(history) {}

    // The play time of the history; 0 for an empty one or one with no current action.
    virtual std::uint64_t GetTotalTime();
    // The first action that starts later than the time; none for a time of 0.
    virtual IAction* FindActionAfter(std::uint64_t timeMs);

private:
    ActionTimeCalculatorListener m_calculator;
};

}  // namespace kelm
