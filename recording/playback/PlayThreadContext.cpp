/*
 * Keeps the id of the last action an at-once redraw handed to the canvas, with -1 for none, and
 * gets the total play time from the player when first needed.
 */
#include "recording/playback/PlayThreadContext.h"

#include "recording/IAction.h"
#include "recording/playback/PenTrackPlayer.h"

namespace kelm {

std::optional<std::int32_t> PlayThreadContext::GetActionBeingRedrawnId() const {
    const std::int64_t id = m_actionBeingRedrawn.load(std::memory_order_relaxed);
    return id == kNone ? std::nullopt : std::optional<std::int32_t>(static_cast<std::int32_t>(id));
}

void PlayThreadContext::SetActionBeingRedrawn(const IAction* action) {
    m_actionBeingRedrawn.store(action != nullptr ? action->GetId() : kNone, std::memory_order_relaxed);
}

std::uint64_t PlayThreadContext::GetTotalTime() {
    std::uint64_t total = m_totalMs.load(std::memory_order_relaxed);
    // 0 means unknown, so a total that is truly 0 is computed again on each call; without a player
    // it stays 0.
    if (total == 0 && m_player != nullptr) {
        total = m_player->ComputeTotalTime();
        m_totalMs.store(total, std::memory_order_relaxed);
    }
    return total;
}

}  // namespace kelm
