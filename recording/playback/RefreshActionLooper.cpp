/*
 * Redraws a range of the history at once, with the history's replay calling OnReplay once per
 * action. Actions before the start are skipped and each later one is drawn. The replay is asked to
 * stop after the end action or once the kill event is set. Progress goes to the player's listener
 * as a percent of the id span, and fully drawn actions are reported to the checkpoint source by
 * position.
 */
#include "recording/playback/RefreshActionLooper.h"

#include <algorithm>

#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/playback/PenTrackPlayer.h"
#include "recording/playback/PenTrackPlayerListener.h"
#include "recording/playback/PlayerCheckpoint.h"
#include "recording/playback/PlayThreadContext.h"

namespace kelm {

bool RefreshActionLooper::OnReplay(IAction* action) {
    if (m_context == nullptr || m_context->GetCanvas() == nullptr || m_context->GetKillEvent().IsSet()) {
        // Only the kill event counts as an early end for IsComplete. A missing context or canvas
        // stops the replay without marking it killed.
        m_killed = m_context != nullptr && m_context->GetKillEvent().IsSet();
        return false;
    }
    PenTrackPlayerCanvas* canvas = m_context->GetCanvas();
    if (m_end == nullptr && m_context->GetHistory() != nullptr) {
        // Taken on the first call that reaches here, so the end stays the action that was current
        // then.
        m_end = m_context->GetHistory()->GetCurrent();
    }
    if (action == nullptr) {
        return true;
    }
    // Counted before the start check, so skipped actions still advance the position the checkpoint
    // source is told.
    const std::size_t position = m_position++;
    if (!m_started) {
        if (m_start != nullptr && action != m_start) {
            return true;
        }
        m_started = true;
        m_start = action;
    }
    m_context->SetActionBeingRedrawn(action);

    bool whole = true;
    if (const ActionStroke* stroke = ActionAs<ActionStroke>(action)) {
        std::size_t count = stroke->GetPointCount();
        if (action == m_end && m_limit >= 0 && static_cast<std::size_t>(m_limit) < count) {
            // A limit of 2 on a 5-point end stroke draws points 0 to 2, and the stroke is then not
            // reported as whole.
            count = static_cast<std::size_t>(m_limit) + 1;
            whole = false;
        }
        const win::ManualResetEvent& kill = m_context->GetKillEvent();
        for (std::size_t i = 0; i < count; ++i) {
            // Checked per point, so a long stroke can be stopped partway through.
            if (kill.IsSet()) {
                m_killed = true;
                return false;
            }
            m_drawer.DrawStrokePoint(canvas, *stroke, i);
        }
    } else {
        m_drawer.DrawAction(canvas, action);
    }
    if (whole && m_checkpoints != nullptr) {
        m_checkpoints->OnActionRedrawn(position);
    }

    if (m_end != nullptr) {
        // 64-bit, so that histories spanning many ids report sensible figures.
        const std::int64_t done = static_cast<std::int64_t>(action->GetId()) - m_start->GetId();
        const std::int64_t span = static_cast<std::int64_t>(m_end->GetId()) - m_start->GetId();
        std::int64_t percent = 100;
        if (m_end->GetId() != m_start->GetId()) {
            // From start id 10 to end id 30, action id 20 gives 10 * 100 / 20 = 50. A range of a
            // single id reports 100.
            percent = span != 0 ? std::clamp<std::int64_t>(done * 100 / span, 0, 100) : 100;
        }
        PenTrackPlayer* player = m_context->GetPlayer();
        if (player != nullptr && player->GetListener() != nullptr) {
            player->GetListener()->OnRedrawProgress(static_cast<std::int32_t>(percent));
        }
    }
    // False after the end action, which stops the replay there.
    return action != m_end;
}

}  // namespace kelm
