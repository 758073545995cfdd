/*
 * Builds the common base of every action and gives it the next id from the process-wide counter.
 */
#include "recording/IAction.h"

#include "recording/ActionIdCounter.h"

namespace kelm {

IAction::IAction(int type, std::uint64_t startMs, std::uint32_t durationMs)
    : m_id(ActionIdCounter::Next()), m_type(type), m_start(startMs), m_duration(durationMs) {}

}  // namespace kelm
