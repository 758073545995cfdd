#pragma once

#include <cstddef>
#include <cstdint>

#include "recording/StrokeActionHistroyListener.h"
#include "recording/playback/ActionDrawer.h"

namespace kelm {

class PlayThreadContext;
class PlayerCheckpointSource;

// Draws a range of a replay at once on the player's canvas: from the start
// action (or the first) through the end action (or the current one), the end
// stroke limited to its first limit + 1 points when the limit is at least 0.
class RefreshActionLooper : public StrokeActionHistroyListener {
public:
    RefreshActionLooper(IAction* start, IAction* end, std::int32_t limit, PlayThreadContext* context)
        : m_start(start), m_end(end), m_limit(limit), m_context(context) {}

    bool BeforeAdd(IAction*) override { return true; }
    bool AfterAdd(IAction*) override { return true; }
    void OnUndo() override {}
    void OnRedo() override {}
    bool OnReplay(IAction* action) override;

    // False when the kill event ended the drawing early.
    bool IsComplete() const { return !m_killed; }
    // Told of every action drawn completely, by its position in the history.
    void SetCheckpointSource(PlayerCheckpointSource* source) { m_checkpoints = source; }

private:
    IAction* m_start;
    IAction* m_end;
    std::int32_t m_limit;
    PlayThreadContext* m_context;
    bool m_started = false;
    bool m_killed = false;
    std::size_t m_position = 0;  // of the next action the replay hands over
    PlayerCheckpointSource* m_checkpoints = nullptr;
    ActionDrawer m_drawer;
};

}  // namespace kelm
