/*
 * Plays a stroke history back onto a canvas in real time on a worker thread, and also redraws it
 * all at once on the calling thread. The user-interface thread calls Play, Pause, the seek methods
 * and the stop methods. It shares the position, the next index and a pending seek with the worker
 * under m_lock, and shares the state and pause flags through atomics. The worker, ThreadProc then
 * Run, alternates two steps: Dispatch hands out each action once its start is due relative to the
 * first action's start, and Drain feeds queued stroke points as their times come due. Bumping the
 * canvas and status generation counters drops calls still queued for a stopped playback, or a
 * start report queued before a pause. A HistoryGuard registered on the history stops the worker
 * before the history changes.
 */
#include "recording/playback/PenTrackPlayer.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroyChangeListener.h"
#include "recording/StrokeActionHistroySupport.h"
#include "recording/playback/ActionTimeCalculator.h"
#include "recording/playback/PenTrackPlayerCanvas.h"
#include "recording/playback/PenTrackPlayerListener.h"
#include "recording/playback/PlayerCheckpoint.h"
#include "recording/playback/PlaybackTags.h"
#include "recording/playback/RefreshActionLooper.h"

namespace kelm {

namespace {

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    // This saturates at the maximum instead of wrapping: max−5 plus 10 gives max.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// Stops the worker before the history changes under it.
class PenTrackPlayer::HistoryGuard : public StrokeActionHistroyChangeListener {
public:
    explicit HistoryGuard(PenTrackPlayer* player) : m_player(player) {}
    // The player stops and joins its worker here, before the change lands, so the worker never
    // reads actions that are being changed.
    void BeforeHistoryChange() override { m_player->StopForHistoryChange(); }

private:
    PenTrackPlayer* m_player;
};

// ---------------------------------------------------------------------------
// Construction and destruction

PenTrackPlayer::PenTrackPlayer(StrokeActionHistroy* history, PenTrackPlayerCanvas* canvas)
    : m_history(history),
      m_canvas(canvas),
      m_context(std::make_unique<PlayThreadContext>(this, canvas, history)),
      m_canvasGeneration(std::make_shared<std::atomic<std::uint64_t>>(0)),
      m_statusGeneration(std::make_shared<std::atomic<std::uint64_t>>(0)),
      m_guard(std::make_unique<HistoryGuard>(this)) {
    if (m_history != nullptr) {
        // The guard is registered only when there is a history. The destructor removes it again so
        // the history keeps no pointer to a freed guard.
        m_history->AddChangeListener(m_guard.get());
    }
}

PenTrackPlayer::~PenTrackPlayer() {
    // With a worker, the kill event makes Run return and ThreadProc does the reset and the Stopped
    // report. Without one, the destructor does the same steps itself. Either way the listener's
    // last report is Stopped.
    if (m_worker.joinable()) {
        m_context->GetKillEvent().Set();
        JoinWorker();
    } else {
        m_context->SetActionBeingRedrawn(nullptr);
        m_context->SetTotalTime(0);
        m_state.store(PlayerStatus::Stopped);
        NotifyStatus(PlayerStatus::Stopped);
    }
    ClearPendingStrokes();
    if (m_history != nullptr) {
        m_history->RemoveChangeListener(m_guard.get());
    }
}

// ---------------------------------------------------------------------------
// Control, on the user-interface thread

void PenTrackPlayer::Play() {
    PlayerStatus state = m_state.load();
    if (state == PlayerStatus::Playing) {
        return;
    }
    if (state == PlayerStatus::Paused) {
        m_paused.store(false);
        // If the compare-exchange fails because another thread changed the state, or the worker
        // has already ended while paused, control falls through to Start, which plays again from
        // position 0.
        if (m_state.compare_exchange_strong(state, PlayerStatus::Playing) && m_workerActive.load()) {
            return;  // the running worker goes on; resuming reports nothing
        }
    }
    // The worker reports its own start.
    Start();
}

void PenTrackPlayer::Pause() {
    // "Paused" is handled at once, so nothing a worker queued may land after
    // it: the start report of the playback it pauses, queued or still to
    // come, is dropped, and the ends of earlier playbacks still queued are
    // handed on first. Their handlers may stop or restart the player, so
    // each is handed on alone, and the pause applies to what plays once
    // nothing is left.
    do {
        if (m_state.load() != PlayerStatus::Playing) {
            return;
        }
        // Bumping the status generation drops this playback's queued start report. The loop runs
        // again while a queued report was handed on, and it checks the state again each time,
        // because that report's handler may have stopped or restarted the player.
        m_statusGeneration->fetch_add(1);
    } while (win::DispatchFirstQueuedOf(m_statusGeneration.get()));
    PlayerStatus expected = PlayerStatus::Playing;
    // The compare-exchange keeps a pause from overwriting a Stopped that the worker stored in the
    // meantime.
    if (m_state.compare_exchange_strong(expected, PlayerStatus::Paused)) {
        m_paused.store(true);
        NotifyStatus(PlayerStatus::Paused);
    }
}

bool PenTrackPlayer::Start() {
    // The old worker is joined before any shared value is reset, so it can never run on reset
    // values.
    JoinWorker();
    ClearPendingStrokes();
    m_context->GetKillEvent().Reset();
    m_context->GetStopEvent().Reset();
    m_context->SetTotalTime(0);
    // Reset here rather than by the worker, so a pause made before the
    // worker's first steps holds.
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_position = 0;
        m_nextIndex = 0;
        m_seekRequest = false;
        m_seekCheckpoint.reset();
    }
    m_paused.store(false);
    m_lastReading.reset();
    // -1 means no result yet; ThreadProc stores Run's result here when the worker ends.
    m_lastResult.store(-1);
    // The new generation goes with the worker's canvas tag. A later bump by JoinWorker drops
    // whatever this playback still has queued.
    const std::uint64_t canvasGeneration = m_canvasGeneration->fetch_add(1) + 1;
    m_state.store(PlayerStatus::Playing);
    m_canvasNeedsRedraw = true;
    // This is set before the thread exists, so JoinEndedWorker does not take the new worker for an
    // ended one.
    m_workerActive.store(true);
    try {
        m_worker = std::thread(&PenTrackPlayer::ThreadProc, this, win::MessageTag{m_canvasGeneration, canvasGeneration},
                               win::MessageTag{m_statusGeneration, m_statusGeneration->load()});
    } catch (const std::system_error&) {
        // If thread creation fails, the state goes back to Stopped with no status report.
        m_workerActive.store(false);
        m_state.store(PlayerStatus::Stopped);
        return false;
    }
    return true;
}

void PenTrackPlayer::StopAndRedraw() {
    m_state.store(PlayerStatus::Stopped);
    JoinWorker();
    ClearPendingStrokes();
    // JoinWorker sets the stop event and marks the canvas as needing a redraw, so a playback that
    // ran is always redrawn in full here.
    if (m_canvasNeedsRedraw) {
        // Null start and end with limit -1 redraw everything up to the current action.
        RedrawUpTo(nullptr, nullptr, -1);
    }
}

void PenTrackPlayer::StopAndReset() {
    StopAndRedraw();
    // These steps repeat what ThreadProc does at its end, because StopAndRedraw may have had no
    // worker to do them.
    m_context->SetActionBeingRedrawn(nullptr);
    m_context->SetTotalTime(0);
}

void PenTrackPlayer::NextFrame() {
    if (m_state.load() == PlayerStatus::Stopped) {
        return;
    }
    const std::uint64_t total = m_context->GetTotalTime();
    std::uint64_t target = 0;
    if (total != 0) {
        // This steps a tenth of the total forward. With a total of 10000 and a position of 2500,
        // the fraction is 0.35 and the target is 3500.
        const float fraction = static_cast<float>(GetPosition()) / static_cast<float>(total) + 0.1f;
        target = FractionOf(total, std::clamp(fraction, 0.0f, 1.0f));
    }
    SeekTo(target);
}

void PenTrackPlayer::PrevFrame() {
    if (m_state.load() == PlayerStatus::Stopped) {
        return;
    }
    const std::uint64_t total = m_context->GetTotalTime();
    std::uint64_t target = 0;
    if (total != 0) {
        const float fraction = static_cast<float>(GetPosition()) / static_cast<float>(total) - 0.1f;
        target = FractionOf(total, std::clamp(fraction, 0.0f, 1.0f));
    }
    SeekTo(target);
}

void PenTrackPlayer::SkipTo(float fraction) {
    // This form of the test also rejects NaN, which fails both comparisons.
    if (m_state.load() == PlayerStatus::Stopped || m_history == nullptr || !(fraction >= 0.0f && fraction <= 1.0f)) {
        return;
    }
    SeekTo(FractionOf(m_context->GetTotalTime(), fraction));
}

void PenTrackPlayer::SeekTo(std::uint64_t timeMs) {
    if (m_state.load() == PlayerStatus::Stopped || m_history == nullptr) {
        return;
    }
    // The total time is 0 until Run sets it, so a seek made before that lands at 0.
    timeMs = std::min(timeMs, m_context->GetTotalTime());
    // A checkpoint whose actions have all ended by the target spares the
    // worker re-dispatching them one tick each.
    std::shared_ptr<const PlayerCheckpoint> checkpoint;
    std::size_t checkpointIndex = 0;
    const std::optional<std::size_t> current = m_history->GetCurrentIndex();
    if (m_checkpoints != nullptr && current && m_history->GetFirst() != nullptr) {
        // The target is turned into history time by adding the first action's start.
        checkpoint = m_checkpoints->FindCheckpoint(*current, SaturatingAdd(m_history->GetFirst()->GetStart(), timeMs),
                                                   true, &checkpointIndex);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // A checkpoint is used when seeking back, or when it lies past the next index. With next index
    // 3 and a checkpoint at 7, the worker restores the checkpoint and continues at 8.
    if (checkpoint != nullptr && (timeMs < m_position || checkpointIndex + 1 > m_nextIndex)) {
        m_nextIndex = checkpointIndex + 1;
        m_seekCheckpoint = std::move(checkpoint);
        m_seekRequest = true;
    } else if (timeMs < m_position) {
        // A seek back without a checkpoint restarts at index 0, where Dispatch clears the canvas.
        m_nextIndex = 0;
        m_seekCheckpoint.reset();
        m_seekRequest = true;
    }
    // On a forward seek without a checkpoint, only the position moves, and the worker dispatches
    // the actions that are now due.
    m_position = timeMs;
}

std::uint64_t PenTrackPlayer::FractionOf(std::uint64_t totalMs, float fraction) {
    const double scaled = static_cast<double>(totalMs) * static_cast<double>(fraction);
    // A NaN product fails this test and gives 0.
    if (!(scaled >= 0.0)) {
        return 0;
    }
    // A double at or above 2^64 cannot be converted to uint64_t, so the total is returned instead.
    if (scaled >= 18446744073709551616.0) {  // 2^64: beyond what converts
        return totalMs;
    }
    return std::min(static_cast<std::uint64_t>(scaled), totalMs);
}

// ---------------------------------------------------------------------------
// At-once redraws, on the calling thread

void PenTrackPlayer::RedrawAll() {
    if (m_history == nullptr) {
        return;
    }
    // Joining a worker that has already ended makes m_worker.joinable() below mean a live worker.
    JoinEndedWorker();
    PenTrackPlayerListener* listener = GetListener();
    if (listener != nullptr) {
        listener->OnRedrawBegin();
    }
    if (m_canvas != nullptr) {
        bool complete = true;
        m_canvas->Clear();
        if (m_history->GetCount() > 0) {
            // Refresh is off during the replay, so the canvas shows only the finished picture.
            m_canvas->EnableRefresh(false);
            complete = ReplayAtOnce(nullptr, nullptr, -1, true);
            m_canvas->EnableRefresh(true);
            m_canvas->Refresh();
        }
        // The canvas counts as up to date only when the replay completed and no worker is running.
        if (complete && !m_worker.joinable()) {
            m_canvasNeedsRedraw = false;
        }
    }
    if (listener != nullptr) {
        listener->OnRedrawEnd();
    }
}

void PenTrackPlayer::RedrawUpTo(IAction* start, IAction* end, std::int32_t limit) {
    if (m_history == nullptr) {
        return;
    }
    JoinEndedWorker();
    PenTrackPlayerListener* listener = GetListener();
    if (listener != nullptr) {
        listener->OnRedrawBegin();
    }
    if (m_canvas != nullptr) {
        if (m_history->GetCount() == 0) {
            m_canvas->Clear();
            if (!m_worker.joinable()) {
                m_canvasNeedsRedraw = false;
            }
        } else if (start == nullptr || m_history->IndexOf(start)) {
            // Only a redraw from the beginning through the current action, with no limit, is full.
            // Only a full redraw may use a checkpoint and clear the need for a redraw.
            const bool full = start == nullptr && (end == nullptr || end == m_history->GetCurrent()) && limit < 0;
            // A redraw that starts at a given action, or that has a positive limit, draws on top
            // of the existing picture.
            if (start == nullptr && limit <= 0) {
                m_canvas->Clear();
            }
            m_canvas->EnableRefresh(false);
            const bool complete = ReplayAtOnce(start, end, limit, full);
            m_canvas->EnableRefresh(true);
            m_canvas->Refresh();
            if (!m_worker.joinable()) {
                m_canvasNeedsRedraw = !(full && complete);
            }
        }
    }
    if (listener != nullptr) {
        listener->OnRedrawEnd();
    }
}

bool PenTrackPlayer::ReplayAtOnce(IAction* start, IAction* end, std::int32_t limit, bool useCheckpoint) {
    const std::optional<std::size_t> current = m_history->GetCurrentIndex();
    if (useCheckpoint && m_checkpoints != nullptr && current) {
        std::size_t index = 0;
        if (auto checkpoint = m_checkpoints->FindCheckpoint(*current, PlayerCheckpointSource::kAnyTime, false, &index)) {
            m_canvas->RestoreCheckpoint(checkpoint);
            // The checkpoint's action becomes the one being redrawn, and the replay goes on from
            // the action after it.
            m_context->SetActionBeingRedrawn(m_history->GetAction(index));
            start = m_history->GetAction(index + 1);
            // A checkpoint at or past the current action, or one with no action after it, leaves
            // nothing more to replay.
            if (index >= *current || start == nullptr) {
                return true;  // the checkpoint is the whole picture
            }
        }
    }
    RefreshActionLooper looper(start, end, limit, m_context.get());
    // Only a replay from a cleared canvas or a checkpoint leaves the picture a
    // checkpoint may be taken of.
    looper.SetCheckpointSource(useCheckpoint ? m_checkpoints : nullptr);
    // A temporary support makes the looper its listener, so the looper receives each action from
    // the first through the current one.
    StrokeActionHistroySupport(m_history, &looper).ReplayToCurrent();
    return looper.IsComplete();
}

std::uint64_t PenTrackPlayer::ComputeTotalTime() const {
    // A calculator of its own, so the worker and the user-interface thread
    // can both measure at once.
    ActionTimeCalculator calculator(m_history);
    return calculator.GetTotalTime();
}

// ---------------------------------------------------------------------------
// Shared state

std::uint64_t PenTrackPlayer::GetPosition() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_position;
}

std::size_t PenTrackPlayer::GetNextIndex() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nextIndex;
}

bool PenTrackPlayer::TakeSeekRequest(std::size_t* index) {
    std::shared_ptr<const PlayerCheckpoint> checkpoint;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_seekRequest) {
            return false;
        }
        // Taking the request clears it and hands over the seek's index. The checkpoint is restored
        // outside the lock.
        m_seekRequest = false;
        *index = m_nextIndex;
        checkpoint = std::move(m_seekCheckpoint);
    }
    RestoreSeekCheckpoint(std::move(checkpoint));
    return true;
}

std::size_t PenTrackPlayer::AdvanceNextIndex() {
    // One step under the lock, so a seek back that arrives meanwhile is
    // never overwritten by the increment.
    std::shared_ptr<const PlayerCheckpoint> checkpoint;
    std::size_t index = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_seekRequest) {
            m_seekRequest = false;
            checkpoint = std::move(m_seekCheckpoint);
        } else {
            // Without a seek the index moves on by one; with a seek, the index that SeekTo set is
            // used as it is.
            ++m_nextIndex;
        }
        index = m_nextIndex;
    }
    RestoreSeekCheckpoint(std::move(checkpoint));
    return index;
}

void PenTrackPlayer::RestoreSeekCheckpoint(std::shared_ptr<const PlayerCheckpoint> checkpoint) {
    // This is called only from the worker, which returns before any of this when there is no
    // canvas.
    if (checkpoint == nullptr) {
        return;
    }
    // Queued in order with every other call of this playback, so the canvas
    // takes the checkpoint on its own thread between the calls before and after.
    m_canvas->Clear();
    m_canvas->RestoreCheckpoint(checkpoint);
    // Queued points were from the picture before the checkpoint, so they are dropped.
    ClearPendingStrokes();
}

// With an origin of 5000 and a position of 1200, actions that start at 6200 or earlier are due.
std::uint64_t PenTrackPlayer::DueTime() const { return SaturatingAdd(m_timeOrigin, GetPosition()); }

// The user-interface thread calls this only after joining the worker; the worker calls it itself.
void PenTrackPlayer::ClearPendingStrokes() { m_pending.clear(); }

void PenTrackPlayer::JoinWorker() {
    if (!m_worker.joinable()) {
        return;
    }
    // The stop event wakes Tick's wait and makes Dispatch and Drain return.
    m_context->GetStopEvent().Set();
    m_worker.join();
    // Whatever the stopped playback still has queued is dropped.
    m_canvasGeneration->fetch_add(1);
    // The stopped playback may have left a partial picture.
    m_canvasNeedsRedraw = true;
}

void PenTrackPlayer::JoinEndedWorker() {
    // An inactive worker has already finished ThreadProc, so the join returns at once.
    if (m_worker.joinable() && !m_workerActive.load()) {
        JoinWorker();
    }
}

void PenTrackPlayer::StopForHistoryChange() {
    if (!m_worker.joinable()) {
        return;
    }
    // This matches StopAndRedraw but draws nothing, since the history is about to change.
    m_state.store(PlayerStatus::Stopped);
    JoinWorker();
    ClearPendingStrokes();
}

void PenTrackPlayer::NotifyStatus(PlayerStatus status) {
    if (PenTrackPlayerListener* listener = GetListener()) {
        listener->OnStatusChanged(static_cast<std::int32_t>(status));
    }
}

// ---------------------------------------------------------------------------
// The worker

void PenTrackPlayer::ThreadProc(win::MessageTag canvasTag, win::MessageTag startTag) {
    // The scope ties this thread's queued calls to the generations it was started with.
    PlaybackTags::Scope tags(std::move(canvasTag), std::move(startTag));
    const int result = Run();
    m_context->SetActionBeingRedrawn(nullptr);
    m_context->SetTotalTime(0);
    // The Stopped report comes before the worker is marked inactive, so JoinEndedWorker treats a
    // worker as ended only after that report.
    m_state.store(PlayerStatus::Stopped);
    NotifyStatus(PlayerStatus::Stopped);
    m_workerActive.store(false);
    m_lastResult.store(result);
}

int PenTrackPlayer::Run() {
    if (m_canvas == nullptr) {
        return kResultStopped;
    }
    // A pause made before this step was reported already. One made after
    // it drops the report still queued (see Pause).
    if (m_state.load() == PlayerStatus::Playing) {
        NotifyStatus(PlayerStatus::Playing);
    }
    if (m_history == nullptr) {
        // With no history the total is 0, so the single progress report is 100.
        Tick();
        ReportProgress();
        return kResultNoHistory;
    }
    // FullSpan is used rather than ActionTimeCalculator, so the redo tail counts toward the total.
    m_context->SetTotalTime(FullSpan());
    // Without a current action, Dispatch is skipped, and Drain finds nothing queued and finishes.
    bool dispatching = m_history->GetCurrent() != nullptr;
    for (;;) {
        if (dispatching) {
            const int result = Dispatch();
            if (result != kGoDrain) {
                return result;
            }
        }
        // Drain returns kGoDispatch only after a seek request, and Dispatch then starts again from
        // the new next index.
        const int result = Drain();
        if (result != kGoDispatch) {
            return result;
        }
        dispatching = true;
    }
}

int PenTrackPlayer::Dispatch() {
    const win::ManualResetEvent& kill = m_context->GetKillEvent();
    const win::ManualResetEvent& stop = m_context->GetStopEvent();
    // The index is read from shared state, so a seek made before the worker starts still applies.
    std::size_t index = GetNextIndex();
    for (;;) {
        // Also before every action, so a stop among many due actions is quick.
        if (kill.IsSet()) {
            return kResultKilled;
        }
        if (stop.IsSet()) {
            return kResultStopped;
        }
        const IAction* action = m_history->GetAction(index);
        const std::optional<std::size_t> current = m_history->GetCurrentIndex();
        // Dispatch stops at the current action, so the redo tail is never dispatched.
        if (action == nullptr || !current || index > *current) {
            return kGoDrain;  // a checkpoint at the current action left nothing to dispatch
        }
        Tick();
        if (kill.IsSet()) {
            return kResultKilled;
        }
        if (stop.IsSet()) {
            return kResultStopped;
        }
        // The first action sets the time origin, so it is due at position 0. Reaching it again
        // after a seek back clears the canvas.
        if (index == 0) {
            m_canvas->Clear();
            ClearPendingStrokes();
            m_timeOrigin = action->GetStart();
        } else {
            bool restart = false;
            // Each tick moves the position on, and pending stroke points are drawn while waiting.
            // A seek request replaces the index and restarts the loop.
            while (action->GetStart() > DueTime()) {
                if (kill.IsSet()) {
                    return kResultKilled;
                }
                if (stop.IsSet()) {
                    return kResultStopped;
                }
                if (TakeSeekRequest(&index)) {
                    restart = true;
                    break;
                }
                DrawPendingStrokes();
                Tick();
            }
            if (restart) {
                continue;
            }
        }
        if (const ActionStroke* stroke = ActionAs<ActionStroke>(action)) {
            // A stroke is queued from point 0 rather than drawn now, so its points come out as
            // their times come due.
            m_pending.push_back({stroke, 0});
        } else {
            m_drawer.DrawAction(m_canvas, action);
        }
        ReportProgress();
        if (action == m_history->GetCurrent()) {
            return kGoDrain;
        }
        // This may return a seek's index instead of the next one.
        index = AdvanceNextIndex();
        if (index >= m_history->GetCount()) {
            return kGoDrain;
        }
    }
}

int PenTrackPlayer::Drain() {
    const win::ManualResetEvent& kill = m_context->GetKillEvent();
    const win::ManualResetEvent& stop = m_context->GetStopEvent();
    for (;;) {
        // An empty queue here means Dispatch is done, so the playback has finished.
        if (m_pending.empty()) {
            Tick();
            ReportProgress();
            return kResultFinished;
        }
        if (kill.IsSet()) {
            return kResultKilled;
        }
        if (stop.IsSet()) {
            return kResultStopped;
        }
        std::size_t index = 0;
        // The index is dropped because Dispatch reads the next index again; taking the request
        // still restores any checkpoint that came with it.
        if (TakeSeekRequest(&index)) {
            return kGoDispatch;
        }
        Tick();
        DrawPendingStrokes();
        ReportProgress();
    }
}

void PenTrackPlayer::Tick() {
    // A stop wakes the sleep, so stopping never waits out a tick.
    m_context->GetStopEvent().Wait(kTickMs);
    const std::uint64_t reading = win::GetTickMs();
    if (!m_paused.load() && m_lastReading) {
        // Taking the difference in 32 bits survives a wrap of the clock: a last reading of
        // 0xFFFFFFF0 and a new one of 0x10 give 32. An elapsed time of zero or less is ignored.
        const auto elapsed =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(reading) - static_cast<std::uint32_t>(*m_lastReading));
        if (elapsed > 0) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_position = SaturatingAdd(m_position, static_cast<std::uint64_t>(elapsed));
        }
    }
    // While paused the reading still updates, so resuming does not count the paused time.
    m_lastReading = reading;
}

void PenTrackPlayer::DrawPendingStrokes() {
    if (m_canvas == nullptr) {
        return;
    }
    const win::ManualResetEvent& stop = m_context->GetStopEvent();
    const std::uint64_t due = DueTime();
    std::size_t kept = 0;
    for (std::size_t s = 0; s < m_pending.size(); ++s) {
        // Kept strokes are compacted toward the front in their original order.
        PendingStroke pending = m_pending[s];
        const std::size_t count = pending.stroke->GetPointCount();
        std::size_t i = pending.nextPoint;
        for (; i < count; ++i) {
            // Point 0 is drawn at once; each later point is drawn once its time is at or below the
            // due time.
            if (i != 0 && pending.stroke->GetPoint(i)->time > due) {
                break;
            }
            if (stop.IsSet()) {
                break;  // the caller sees the stop next
            }
            m_drawer.DrawStrokePoint(m_canvas, *pending.stroke, i);
        }
        // A stroke with points left stays queued from its next undrawn point; a finished stroke is
        // dropped.
        if (i < count) {
            pending.nextPoint = i;
            m_pending[kept++] = pending;
        }
    }
    m_pending.resize(kept);
}

void PenTrackPlayer::ReportProgress() {
    PenTrackPlayerListener* listener = GetListener();
    if (listener == nullptr) {
        return;
    }
    const std::uint64_t total = m_context->GetTotalTime();
    // A total of 0 reports 100.
    std::int32_t percent = 100;
    if (total != 0) {
        // The 128-bit product cannot overflow, and the clamp covers a position past the total. A
        // position of 3000 with a total of 12000 gives 25.
        const unsigned __int128 scaled = static_cast<unsigned __int128>(GetPosition()) * 100u / total;
        percent = static_cast<std::int32_t>(std::min<unsigned __int128>(scaled, 100u));
    }
    listener->OnProgress(percent);
}

std::uint64_t PenTrackPlayer::FullSpan() const {
    // Every action counts here, the redo tail too, and the first action's own end.
    const IAction* first = m_history->GetFirst();
    if (first == nullptr) {
        return 0;
    }
    std::uint64_t latestEnd = 0;
    for (std::size_t i = 0; i < m_history->GetCount(); ++i) {
        const IAction* action = m_history->GetAction(i);
        latestEnd = std::max(latestEnd, SaturatingAdd(action->GetStart(), action->GetDuration()));
    }
    // The latest end is never below the first action's start, so this cannot wrap. With a first
    // start of 1000 and ends of 1500 and 4200, the span is 3200.
    return latestEnd - first->GetStart();
}

}  // namespace kelm
