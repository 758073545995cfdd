// Pen selection, recording, undo and redo, the redraws and the stroke queries.
#include <charconv>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pens/KELMPen.h"
#include "pens/PenFactory.h"
#include "platform/gfx/Numeric.h"
#include "recording/ActionDrawImage.h"
#include "recording/ActionFillColor.h"
#include "recording/ActionSetPen.h"
#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/playback/ActionDrawer.h"
#include "recording/playback/PenTrackPlayer.h"
#include "view/StrokeMemo.h"
#include "view/WritingView.h"
#include "view/WritingViewPlayerCanvas.h"

namespace kelm {

namespace {

// The actions that grouped undo and redo step over.
bool IsViewOrPenAction(const IAction* action) {
    // The action must not be null; Undo and Redo test for null before calling this.
    const int type = action->GetType();
    return type == kActionTypeMove || type == kActionTypeZoom || type == kActionTypeChangePen ||
           type == kActionTypeSetPen;
}

// Twenty-four characters hold any int64 in decimal with its sign (at most 20), so to_chars cannot
// run out of room and result.ptr always marks the end of the digits.
void AppendInt(std::string* text, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text->append(buffer, result.ptr);
}

// "%4.1f" in every locale.
void AppendCoordinate(std::string* text, float value) {
    char buffer[64];
    // std::to_chars ignores the locale, so the decimal point is always '.', and 64 characters hold
    // the fixed form of any float, whose largest value has 39 digits before the point.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 1);
    const std::size_t length = static_cast<std::size_t>(result.ptr - buffer);
    // Pads on the left to a width of four, as %4.1f does: 2.5 becomes " 2.5", while 12.5 or -3.0
    // already fill four characters and are appended unchanged.
    if (length < 4) {
        text->append(4 - length, ' ');
    }
    text->append(buffer, length);
}

}  // namespace

// ---------------------------------------------------------------------------
// Pens

void WritingView::SelectPenType(int type) {
    ForgetLiveStrokes();
    // While OnPenPropertiesChanged is on the stack, the properties that called into the view may
    // belong to the old pen, so that pen is detached and parked in m_retiredPens instead of being
    // destroyed; outside any notification the parked pens are freed.
    if (m_penNotifyDepth > 0) {
        if (std::unique_ptr<KELMPen> old = m_penHolder.TakeSelectedPen()) {
            old->GetProperties()->SetListener(nullptr);
            m_retiredPens.push_back(std::move(old));
        }
    } else {
        m_retiredPens.clear();
    }
    m_penHolder.SetSelectedPen(type, nullptr);  // the old pens go before the new one is made
    m_penHolder.SetSelectedPen(type, CreatePenByType(type));
    if (KELMPen* pen = m_penHolder.GetSelectedPen()) {
        pen->GetProperties()->SetListener(this);
    }
    m_viewChanged = true;
}

void WritingView::SelectPen(int type) {
    // The lambda re-enters SelectPen with the same type, so a change held back during a playback
    // can be made again later by RestorePenBesidePlayback.
    BeforeHostPenChange(kDataFlagRecordPenChange, [this, type] { SelectPen(type); });
    // Read before the change, because FinishPlaybackAfterHistoryChange needs to know whether a
    // playback worker was running before the recording.
    const bool wasPlaying = HasPlayerWorker();
    SelectPenType(type);
    if (RecordsPenChange(kDataFlagRecordPenChange)) {
        if (KELMPen* pen = m_penHolder.GetSelectedPen()) {
            m_currentPenText = pen->GetProperties()->ToString();
        }
        if (m_recorder != nullptr) {
            m_recorder->RecordChangePen(type);
            FinishPlaybackAfterHistoryChange(wasPlaying);
        }
    } else {
        // Not recorded: every stroke takes the new pen, through a redraw or when the running
        // playback ends.
        RestylePens();
        RedrawOrKeepPlaying();
    }
}

void WritingView::SetPenColor(std::uint32_t argb) {
    BeforeHostPenChange(kDataFlagRecordPenProperties, [this, argb] { SetPenColor(argb); });
    if (KELMPen* pen = m_penHolder.GetSelectedPen()) {
        pen->GetProperties()->SetColor(argb);  // tells the view when it changes
        m_penHolder.SyncPenProperties();
    }
}

void WritingView::SetPenWidth(float fraction) {
    BeforeHostPenChange(kDataFlagRecordPenProperties, [this, fraction] { SetPenWidth(fraction); });
    if (KELMPen* pen = m_penHolder.GetSelectedPen()) {
        pen->GetProperties()->SetWidth(fraction);  // tells the view when it changes
        m_penHolder.SyncPenProperties();
    }
}

void WritingView::ChangePenProperties(const std::string& text) {
    BeforeHostPenChange(kDataFlagRecordPenProperties, [this, text] { ChangePenProperties(text); });
    KELMPen* pen = m_penHolder.GetSelectedPen();
    if (pen != nullptr) {
        pen->GetProperties()->FromString(text);
        m_penHolder.SyncPenProperties();
    }
    // Called directly, so the change is recorded or redrawn even with no selected pen;
    // m_currentPenText then stays as it was.
    OnPenPropertiesChanged(pen != nullptr ? pen->GetProperties() : nullptr);
}

bool WritingView::RecordsPenChange(std::uint32_t flag) const {
    // Changes made again after a playback were not recorded when made.
    return (m_dataFlags & flag) != 0 && !m_makingPenChangesAgain;
}

void WritingView::KeepPenBesidePlayback() {
    // A playback whose start comes before the previous one's end was handled
    // takes over the changes still waiting, with the pen they go over.
    if (!m_penChangesDuringPlayback.empty()) {
        return;
    }
    // Takes a snapshot of the pen type, its settings text and m_currentPenText, which
    // RestorePenBesidePlayback puts back.
    PenBesidePlayback beside;
    beside.type = m_penHolder.GetSelectedType();
    if (KELMPen* pen = m_penHolder.GetSelectedPen()) {
        beside.text = pen->GetProperties()->ToString();
    }
    beside.currentPenText = m_currentPenText;
    m_penBesidePlayback = std::move(beside);
}

void WritingView::BeforeHostPenChange(std::uint32_t flag, std::function<void()> change) {
    // With no snapshot, or while queued changes are being made again, the change goes ahead
    // untouched.
    if (!m_penBesidePlayback || m_makingPenChangesAgain) {
        return;
    }
    // A change that is not recorded is queued so it can be made again over the restored pen. A
    // recorded change first stops the playback and restores the snapshot with its queue, and then
    // the caller's change lands on top.
    if (!RecordsPenChange(flag)) {
        m_penChangesDuringPlayback.push_back(std::move(change));
        return;
    }
    if (HasPlayerWorker()) {
        StopPlayback();
    }
    RestorePenBesidePlayback();
}

void WritingView::RestorePenBesidePlayback() {
    // Both members are emptied before anything runs, so the changes made below find no snapshot
    // and cannot queue themselves again.
    std::vector<std::function<void()>> changes;
    changes.swap(m_penChangesDuringPlayback);
    std::optional<PenBesidePlayback> beside;
    beside.swap(m_penBesidePlayback);
    if (!beside) {
        return;
    }
    // SelectPenType builds a fresh pen, so it runs only when the type differs.
    if (m_penHolder.GetSelectedType() != beside->type) {
        SelectPenType(beside->type);
    }
    KELMPen* pen = m_penHolder.GetSelectedPen();
    if (pen != nullptr && beside->text) {
        pen->GetProperties()->FromString(*beside->text);
        m_penHolder.SyncPenProperties();
    }
    m_currentPenText = beside->currentPenText;
    // The flag makes RecordsPenChange false, so the changes made again are not recorded. The Done
    // guard clears the flag even if a change throws.
    m_makingPenChangesAgain = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_makingPenChangesAgain};
    for (const std::function<void()>& change : changes) {
        change();
    }
}

bool WritingView::OnPenPropertiesChanged(KELMPenProperties* properties) {
    if (properties != nullptr) {
        m_currentPenText = properties->ToString();
    }
    // The depth tells SelectPenType that a notification is in progress when the redraw or
    // recording below replays a pen change.
    ++m_penNotifyDepth;
    // The result tells the caller whether a set-pen action was recorded.
    const bool recorded = RecordPenProperties(true);
    --m_penNotifyDepth;
    return recorded;
}

// ---------------------------------------------------------------------------
// Recording

void WritingView::RecordZoom() {
    if (m_recorder == nullptr || (m_dataFlags & kDataFlagRecordView) == 0) {
        return;
    }
    const bool wasPlaying = HasPlayerWorker();
    m_recorder->RecordZoom(m_zoom);
    FinishPlaybackAfterHistoryChange(wasPlaying);
}

void WritingView::RecordMove() {
    if (m_recorder == nullptr || (m_dataFlags & kDataFlagRecordView) == 0) {
        return;
    }
    const bool wasPlaying = HasPlayerWorker();
    // Moves are recorded as whole pixels: a move of 12.7 is recorded as 12.
    m_recorder->RecordMove(gfx::TruncToInt(m_moveX), gfx::TruncToInt(m_moveY));
    FinishPlaybackAfterHistoryChange(wasPlaying);
}

void WritingView::RecordInitialState() {
    RecordZoom();
    RecordMove();
    // The full settings text is recorded here (changedOnly false), not only the changed settings.
    RecordPenProperties(false);
}

bool WritingView::RecordPenProperties(bool changedOnly) {
    if (m_recorder == nullptr) {
        return false;
    }
    if (!RecordsPenChange(kDataFlagRecordPenProperties)) {
        if (changedOnly) {
            RestylePens();  // the host changed the pen: every stroke takes it
        }
        if (IsPlaybackRunning()) {
            RedrawOrKeepPlaying();
            return false;
        }
        // The redraw replays older set-pen actions; the host's settings win afterwards.
        const int type = m_penHolder.GetSelectedType();
        // The host's text is read before the redraw and put back only if the same pen type is
        // still selected afterwards, since another type's pen may not take this text.
        KELMPen* before = m_penHolder.GetSelectedPen();
        const bool hadPen = before != nullptr;
        const std::string hostText = hadPen ? before->GetProperties()->ToString() : std::string();
        RedrawFromHistory();
        KELMPen* after = m_penHolder.GetSelectedPen();
        if (hadPen && after != nullptr && m_penHolder.GetSelectedType() == type) {
            after->GetProperties()->FromString(hostText);
            m_penHolder.SyncPenProperties();
        }
        return false;
    }
    KELMPen* pen = m_penHolder.GetSelectedPen();
    if (pen == nullptr || pen->GetProperties() == nullptr) {
        return false;
    }
    KELMPenProperties* properties = pen->GetProperties();
    const bool wasPlaying = HasPlayerWorker();
    bool replacing = false;
    // A set-pen that is the current action is undone and replaced, so a colour change followed by
    // a width change leaves one action rather than two.
    if (ActionAs<ActionSetPen>(m_recorder->GetCurrentAction()) != nullptr) {
        m_recorder->Undo(false);
        replacing = true;
    }
    std::string text = changedOnly ? properties->ToChangedString() : properties->ToString();
    if (replacing && changedOnly) {
        // The replaced action may name settings this change does not: the
        // whole text keeps both.
        text = properties->ToString();
    }
    m_recorder->RecordSetPen(text);
    FinishPlaybackAfterHistoryChange(wasPlaying);
    return true;
}

void WritingView::RestoreSavedState() {
    m_zoom = m_savedZoom;
    m_moveX = m_savedMoveX;
    m_moveY = m_savedMoveY;
    // The zoom and move take their saved values before the matrix is rebuilt. The pen is reset
    // from m_currentPenText only when that text is not empty.
    UpdateViewMatrix();
    KELMPen* pen = m_penHolder.GetSelectedPen();
    if (!m_currentPenText.empty() && pen != nullptr) {
        pen->GetProperties()->FromString(m_currentPenText);
        m_penHolder.SyncPenProperties();
    }
}

void WritingView::OffsetHistory(int dx, int dy) {
    // A zero offset or an empty history leaves the history untouched and the playback running.
    if ((dx == 0 && dy == 0) || m_history.GetCount() == 0) {
        return;
    }
    const bool wasPlaying = HasPlayerWorker();
    // Called before any action is changed in place.
    m_history.PrepareForChange();
    for (std::size_t i = 0; i < m_history.GetCount(); ++i) {
        IAction* action = m_history.GetAction(i);
        if (auto* stroke = ActionAs<ActionStroke>(action)) {
            stroke->OffsetPoints(static_cast<float>(dx), static_cast<float>(dy));
            // A fill pen's kept template lies under the stroke where it was.
            const auto* memo = dynamic_cast<const StrokeMemo*>(stroke->GetReplayState().get());
            if (memo != nullptr && memo->fillTemplate != nullptr) {
                try {
                    // The memo is reached through a pointer to const, so a moved copy replaces it
                    // instead of being edited.
                    auto moved = std::make_shared<StrokeMemo>(*memo);
                    moved->fillTemplateRect.X = OffsetCoordinate(moved->fillTemplateRect.X, dx);
                    moved->fillTemplateRect.Y = OffsetCoordinate(moved->fillTemplateRect.Y, dy);
                    stroke->SetReplayState(std::move(moved));
                } catch (const std::bad_alloc&) {
                    stroke->SetReplayState(nullptr);  // it replays as a loaded stroke does
                }
            }
        } else if (auto* fill = ActionAs<ActionFillColor>(action)) {
            fill->Offset(dx, dy);
        } else if (auto* image = ActionAs<ActionDrawImage>(action)) {
            image->Offset(dx, dy);
        }
    }
    FinishPlaybackAfterHistoryChange(wasPlaying);
}

// ---------------------------------------------------------------------------
// Undo, redo and the redraws

void WritingView::Undo() {
    // Refused in playback mode or without a recorder.
    if (m_writingMode == kWritingModePlayback || m_recorder == nullptr) {
        return;
    }
    IAction* action = nullptr;
    // With grouping on, view and pen actions are undone until an action of another kind has been
    // undone. For strokes A, zoom, set-pen, one Undo removes set-pen, zoom and A. A null action
    // ends the loop.
    do {
        action = m_recorder->GetCurrentAction();
        m_recorder->Undo(false);
    } while ((m_dataFlags & kDataFlagGroupUndo) != 0 && action != nullptr && IsViewOrPenAction(action));
    // A null action means the history held nothing more to undo.
    if (action == nullptr) {
        m_historyAtStart = true;
    }
    OnUndo();
}

void WritingView::Redo() {
    if (m_writingMode == kWritingModePlayback || m_recorder == nullptr) {
        return;
    }
    IAction* action = nullptr;
    do {
        // With grouping on, redo runs past view and pen actions to the next action of another
        // kind. From A in A, zoom, set-pen, B, one Redo restores zoom, set-pen and B. It stops
        // early when nothing remains to redo.
        m_recorder->Redo(false);
        action = m_recorder->GetCurrentAction();
    } while ((m_dataFlags & kDataFlagGroupUndo) != 0 && action != nullptr && IsViewOrPenAction(action) &&
             m_recorder->CanRedo());
    if (action != nullptr) {
        m_historyAtStart = false;
    }
    OnRedo();
}

void WritingView::RedrawFromHistory() {
    // Without graphics there is nothing to draw on, and the matrix and window are left alone.
    if (GetGraphics() == nullptr) {
        return;
    }
    if (HasPlayerWorker()) {
        // Never redraw under a running playback: stop it and show the whole history.
        m_player->MarkCanvasChanged();
        m_player->StopAndRedraw();
    } else {
        // Without a worker, the canvas is cleared and the player replays the whole history onto it
        // at once.
        m_canvas->Clear();
        MarkAllWritten();
        m_player->RedrawAll();
    }
    // Both paths end with the view matrix rebuilt and the whole window invalidated.
    UpdateViewMatrix();
    m_window->InvalidateAll();
}

void WritingView::RedrawOrKeepPlaying() {
    if (IsPlaybackRunning()) {
        // A change that is not recorded leaves the history as the worker reads
        // it: the playback goes on, drawing with the new pen from now on, and
        // the whole picture takes it when the playback ends.
        m_restylePending = true;
        return;
    }
    RedrawFromHistory();
}

void WritingView::Clear() {
    if (m_writingMode == kWritingModePlayback) {
        return;
    }
    // The player is stopped and reset before the history is cleared, and the canvas is redrawn
    // from the empty history after it.
    m_player->StopAndReset();
    ForgetLiveStrokes();
    if (m_recorder != nullptr) {
        m_recorder->Clear();
    }
    m_historyAtStart = true;
    RedrawFromHistory();
}

// ---------------------------------------------------------------------------
// Stroke queries

std::vector<StrokeId> WritingView::ListStrokeIds() const {
    std::vector<StrokeId> ids;
    // Only actions up to the current index count, so undone strokes are left out. With no current
    // index the list is empty.
    const auto current = m_history.GetCurrentIndex();
    if (!current) {
        return ids;
    }
    for (std::size_t i = 0; i <= *current; ++i) {
        if (const auto* stroke = ActionAs<ActionStroke>(m_history.GetAction(i))) {
            ids.push_back({stroke->GetCursorId(), stroke->GetId()});
        }
    }
    return ids;
}

std::vector<float> WritingView::GetStrokeTrack(std::int32_t cursorId, std::int32_t actionId) const {
    // A negative cursorId matches any cursor. The first matching stroke up to the current index
    // gives its points as x, y pairs.
    std::vector<float> track;
    const auto current = m_history.GetCurrentIndex();
    if (!current) {
        return track;
    }
    for (std::size_t i = 0; i <= *current; ++i) {
        const auto* stroke = ActionAs<ActionStroke>(m_history.GetAction(i));
        if (stroke == nullptr || stroke->GetId() != actionId || (cursorId >= 0 && stroke->GetCursorId() != cursorId)) {
            continue;
        }
        track.reserve(stroke->GetPointCount() * 2);
        for (std::size_t p = 0; p < stroke->GetPointCount(); ++p) {
            track.push_back(stroke->GetPoint(p)->x);
            track.push_back(stroke->GetPoint(p)->y);
        }
        break;
    }
    return track;
}

std::string WritingView::ListStrokeIdsText() const {
    const std::vector<StrokeId> ids = ListStrokeIds();
    std::string text;
    // Gives the count, a colon, then "cursor, action" pairs split by "; ": two strokes give "2:0,
    // 5; 1, 7".
    AppendInt(&text, static_cast<std::int64_t>(ids.size()));
    text += ':';
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) {
            text += "; ";
        }
        AppendInt(&text, ids[i].cursorId);
        text += ", ";
        AppendInt(&text, ids[i].actionId);
    }
    return text;
}

std::string WritingView::GetStrokeTrackText(std::int32_t cursorId, std::int32_t actionId) const {
    const std::vector<float> track = GetStrokeTrack(cursorId, actionId);
    std::string text;
    // The count is of points, not floats: one point at (3, 12.5) gives "1: 3.0, 12.5".
    AppendInt(&text, static_cast<std::int64_t>(track.size() / 2));
    text += ':';
    for (std::size_t i = 0; i < track.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        AppendCoordinate(&text, track[i]);
    }
    return text;
}

int WritingView::DrawStroke(std::int32_t cursorId, std::int32_t actionId) {
    // Returns -1 in playback mode, and 0 otherwise, whether or not a stroke matched.
    if (m_writingMode == kWritingModePlayback) {
        return -1;
    }
    if (GetGraphics() != nullptr) {
        // The canvas starts blank with the saved zoom, move and pen, as a redraw does.
        m_canvas->Clear();
        RestoreSavedState();
        m_window->InvalidateAll();
    }
    ResetReplayCursors();
    m_restyledMemos.clear();
    m_canvasShowsHistory = false;
    MarkAllWritten();
    // Performed as the player's replay performs each action on the view, so
    // the stroke looks as it does in a redraw.
    WritingViewPlayerCanvas canvas(this);
    const ActionDrawer drawer;
    const auto current = m_history.GetCurrentIndex();
    // Each action up to the current index is walked. Only the matching strokes are drawn, fills
    // and images are skipped, and the other actions, such as moves, zooms and pen changes, are
    // performed so that the stroke is drawn with the view and pen it had.
    for (std::size_t i = 0; current && i <= *current; ++i) {
        const IAction* action = m_history.GetAction(i);
        if (const auto* stroke = ActionAs<ActionStroke>(action)) {
            if (stroke->GetId() == actionId && (cursorId < 0 || stroke->GetCursorId() == cursorId)) {
                drawer.DrawStroke(&canvas, stroke);
                m_penHolder.ReleaseCursor(stroke->GetCursorId());
            }
        } else if (action->GetType() != kActionTypeFillColor && action->GetType() != kActionTypeDrawImage) {
            drawer.DrawAction(&canvas, action);
        }
    }
    ApplyRestyledMemos();
    UpdateViewMatrix();
    m_window->InvalidateAll();
    // The canvas no longer shows the history: a stop or a save redraws it.
    m_player->MarkCanvasChanged();
    return 0;
}

}  // namespace kelm
