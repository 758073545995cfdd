#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/win/MessageTag.h"
#include "recording/playback/ActionDrawer.h"
#include "recording/playback/PlayThreadContext.h"
#include "recording/playback/PlayerStatus.h"

namespace kelm {

class ActionStroke;
class IAction;
class PenTrackPlayerCanvas;
class PlayerCheckpoint;
class PlayerCheckpointSource;
class PenTrackPlayerListener;
class StrokeActionHistroy;

// A stroke whose points are still being sent.
struct PendingStroke {
    const ActionStroke* stroke;
    std::size_t nextPoint;
};

// Replays a history in real time on a worker thread, handing each action to
// the canvas when the play clock reaches its start and sending stroke points
// in bursts, once per 100 ms tick, as they come due; also redraws the history
// at once on the calling thread. Every operation but the worker's runs on the
// user-interface thread.
//
// The worker reads the history without a lock. It is owned as a std::thread
// and always joined: before a new one starts, on every stop, and before the
// history changes (the player listens to the history and stops its worker
// first, so a change never happens under a playback).
class PenTrackPlayer {
public:
    static constexpr std::uint32_t kTickMs = 100;

    // Worker results.
    static constexpr int kResultFinished = 0;
    static constexpr int kResultStopped = 1;
    static constexpr int kResultNoHistory = 2;
    static constexpr int kResultKilled = 3;

    // Neither is owned; either may be null, and then playing draws nothing.
    // The history must outlive the player.
    PenTrackPlayer(StrokeActionHistroy* history, PenTrackPlayerCanvas* canvas);
    PenTrackPlayer(const PenTrackPlayer&) = delete;
    PenTrackPlayer& operator=(const PenTrackPlayer&) = delete;
    // Kills and joins a running worker (which reports stopped) or reports
    // stopped itself.
    virtual ~PenTrackPlayer();

    // Not owned. Set it before playing.
    void SetListener(PenTrackPlayerListener* listener) { m_listener.store(listener); }
    PenTrackPlayerListener* GetListener() const { return m_listener.load(); }

    // Starts playing from the first action, or resumes a paused playback.
    // The worker reports status 1 as it starts (queued to the canvas's
    // window like all it sends); resuming reports nothing.
    void Play();
    // Only while playing: the play clock stands still; reports status 2, once
    // what earlier playbacks still have queued of their status has been
    // handled. The worker's start report, if not handled yet, is dropped.
    void Pause();
    // Stops and joins a worker, then starts a new one. False when no thread
    // could be made (the player stays stopped).
    bool Start();
    // Stops and joins the worker; then, unless the canvas already shows the
    // history through its current action (no playback and no partial redraw
    // since the last full one), clears it and redraws that at once.
    void StopAndRedraw();
    // StopAndRedraw, then forgets the redrawn action and the total.
    void StopAndReset();
    // Tells the player that the canvas was changed outside it (a single
    // stroke shown, a fill, an image), so the next StopAndRedraw redraws.
    void MarkCanvasChanged() { m_canvasNeedsRedraw = true; }
    // Whether the canvas shows the history through its current action as a
    // redraw would (no playback, partial redraw or outside change since).
    bool CanvasShowsHistory() const { return !m_canvasNeedsRedraw; }
    // Not owned; null: none. Full at-once redraws start from the nearest
    // checkpoint, and a seek in a playback jumps to one where it applies.
    void SetCheckpointSource(PlayerCheckpointSource* source) { m_checkpoints = source; }
    PlayerCheckpointSource* GetCheckpointSource() const { return m_checkpoints; }

    // Seek a tenth of the total play time forward or back; not when stopped.
    void NextFrame();
    void PrevFrame();
    // Seek to a fraction 0..1 of the total; anything else (NaN too) is ignored.
    void SkipTo(float fraction);
    // Seek to a play time, clamped to the total; a seek back starts again
    // from the first action. Not when stopped.
    void SeekTo(std::uint64_t timeMs);

    // Clears the canvas and draws the first through the current action at once.
    void RedrawAll();
    // Draws from the start action (or the first) through the end action (or
    // the current one) at once; the end stroke limited to limit + 1 points
    // when the limit is at least 0. Nothing when the start is not in the history.
    void RedrawUpTo(IAction* start, IAction* end, std::int32_t limit);
    // The play time of the first through the current action.
    std::uint64_t ComputeTotalTime() const;

    PlayerStatus GetState() const { return m_state.load(); }
    bool IsPaused() const { return m_paused.load(); }
    std::uint64_t GetPosition() const;
    std::size_t GetNextIndex() const;
    PlayThreadContext* GetContext() { return m_context.get(); }
    // Whether a worker thread exists (it may have ended and wait to be joined).
    bool HasWorker() const { return m_worker.joinable(); }
    // The result of the last worker that ended, or -1.
    int GetLastWorkerResult() const { return m_lastResult.load(); }

private:
    class HistoryGuard;
    static constexpr int kGoDrain = -1;
    static constexpr int kGoDispatch = -2;

    // Worker side.
    void ThreadProc(win::MessageTag canvasTag, win::MessageTag startTag);
    int Run();
    int Dispatch();
    int Drain();
    void Tick();
    void DrawPendingStrokes();
    void ReportProgress();
    std::uint64_t DueTime() const;
    // Under the lock: takes a pending seek request and gives the index to go on at.
    bool TakeSeekRequest(std::size_t* index);
    std::size_t AdvanceNextIndex();
    // A seek that jumps to a checkpoint: the canvas is cleared and takes it.
    void RestoreSeekCheckpoint(std::shared_ptr<const PlayerCheckpoint> checkpoint);
    // An at-once replay from the start action (or the first) through the end
    // action (or the current); with useCheckpoint, from the nearest
    // checkpoint instead. False when the kill event cut it short.
    bool ReplayAtOnce(IAction* start, IAction* end, std::int32_t limit, bool useCheckpoint);
    std::uint64_t FullSpan() const;

    // User-interface side.
    void ClearPendingStrokes();
    void JoinWorker();
    void JoinEndedWorker();
    void NotifyStatus(PlayerStatus status);
    void StopForHistoryChange();
    static std::uint64_t FractionOf(std::uint64_t totalMs, float fraction);

    StrokeActionHistroy* m_history;
    PenTrackPlayerCanvas* m_canvas;
    std::atomic<PlayerStatus> m_state{PlayerStatus::Stopped};
    std::unique_ptr<PlayThreadContext> m_context;
    std::thread m_worker;
    std::atomic<bool> m_workerActive{false};  // until the worker's exit steps ran
    std::atomic<int> m_lastResult{-1};

    std::optional<std::uint64_t> m_lastReading;  // worker
    std::uint64_t m_timeOrigin = 0;              // worker
    mutable std::mutex m_lock;
    std::uint64_t m_position = 0;                // under m_lock
    std::size_t m_nextIndex = 0;                 // under m_lock
    bool m_seekRequest = false;                  // under m_lock
    std::shared_ptr<const PlayerCheckpoint> m_seekCheckpoint;  // under m_lock
    std::atomic<bool> m_paused{false};

    ActionDrawer m_drawer;
    std::vector<PendingStroke> m_pending;  // worker while it runs
    std::atomic<PenTrackPlayerListener*> m_listener{nullptr};

    // Live generations for the message tags of canvas calls and of status
    // reports (see PlaybackTags): a stop moves the first on, a pause the second.
    std::shared_ptr<std::atomic<std::uint64_t>> m_canvasGeneration;
    std::shared_ptr<std::atomic<std::uint64_t>> m_statusGeneration;
    bool m_canvasNeedsRedraw = true;  // user-interface thread
    PlayerCheckpointSource* m_checkpoints = nullptr;  // user-interface thread

    std::unique_ptr<HistoryGuard> m_guard;
};

}  // namespace kelm
