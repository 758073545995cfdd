#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/win/ManualResetEvent.h"

namespace kelm {

class IAction;
class PenTrackPlayer;
class PenTrackPlayerCanvas;
class StrokeActionHistroy;

// What a player shares with its worker and its redraws. The kill and stop
// events are private to this player, so stopping one player never touches
// another; the worker's end is awaited by joining its thread.
class PlayThreadContext {
public:
    PlayThreadContext(PenTrackPlayer* player, PenTrackPlayerCanvas* canvas, StrokeActionHistroy* history)
        : m_player(player), m_canvas(canvas), m_history(history) {}
    PlayThreadContext(const PlayThreadContext&) = delete;
    PlayThreadContext& operator=(const PlayThreadContext&) = delete;

    win::ManualResetEvent& GetKillEvent() { return m_kill; }
    win::ManualResetEvent& GetStopEvent() { return m_stop; }
    PenTrackPlayer* GetPlayer() const { return m_player; }
    PenTrackPlayerCanvas* GetCanvas() const { return m_canvas; }
    StrokeActionHistroy* GetHistory() const { return m_history; }

    // The last action an at-once redraw handed to the canvas, by id: the
    // history may delete the action afterwards.
    std::optional<std::int32_t> GetActionBeingRedrawnId() const;
    void SetActionBeingRedrawn(const IAction* action);

    // The total play time; computed and kept when it is 0.
    std::uint64_t GetTotalTime();
    void SetTotalTime(std::uint64_t totalMs) { m_totalMs.store(totalMs, std::memory_order_relaxed); }

private:
    static constexpr std::int64_t kNone = -1;

    win::ManualResetEvent m_kill;
    win::ManualResetEvent m_stop;
    PenTrackPlayer* m_player;
    PenTrackPlayerCanvas* m_canvas;
    StrokeActionHistroy* m_history;
    std::atomic<std::int64_t> m_actionBeingRedrawn{kNone};
    std::atomic<std::uint64_t> m_totalMs{0};
};

}  // namespace kelm
