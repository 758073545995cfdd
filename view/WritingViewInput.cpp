// Writing modes and the routing of input packets.
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "pens/ChineseFillPen.h"
#include "pens/KELMPen.h"
#include "pens/PenType.h"
#include "pens/SafeNumbers.h"
#include "platform/gfx/Numeric.h"
#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/playback/PenTrackPlayer.h"
#include "view/PenCarryOver.h"
#include "view/StrokeMemo.h"
#include "view/ViewMessages.h"
#include "view/WritingView.h"

namespace kelm {

namespace {

// PenDown and PenMove drop a packet with any non-finite value. PenUp instead falls back to the
// last accepted sample.
bool AreFinite(float x, float y, float pressure, float tiltX, float tiltY, double timeMs) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(pressure) && std::isfinite(tiltX) &&
           std::isfinite(tiltY) && std::isfinite(timeMs);
}

// The recorder's point time: the packet's milliseconds truncated.
std::uint64_t ToRecordedTime(double timeMs) {
    // NaN fails this comparison too, so NaN and negative times both give 0.
    if (!(timeMs >= 0.0)) {
        return 0;
    }
    if (timeMs >= 18446744073709551616.0) {  // 2^64
        // Converting a value beyond the range would be undefined, so it saturates instead.
        return UINT64_MAX;
    }
    // Truncates, so 1234.9 ms becomes 1234.
    return static_cast<std::uint64_t>(timeMs);
}

}  // namespace

// ---------------------------------------------------------------------------
// Routing

void WritingView::OnTouchDown(int cursorId, float x, float y, float pressure, float tiltX, float tiltY,
                              double timeMs, const TouchContact* contact) {
    if (m_writingMode == kWritingModeWrite) {
        PenDown(cursorId, x, y, pressure, tiltX, tiltY, timeMs, contact);
    } else if (m_writingMode == kWritingModeEdit && std::isfinite(x) && std::isfinite(y)) {
        m_lastEditX = x;
        m_lastEditY = y;
    }
    // The window is told of every touch in every mode, playback included.
    NotifyTouch(kTouchDown, x, y);
}

void WritingView::OnTouchMove(int cursorId, float x, float y, float pressure, float tiltX, float tiltY,
                              double timeMs, const TouchContact* contact) {
    if (m_writingMode == kWritingModeWrite) {
        PenMove(cursorId, x, y, pressure, tiltX, tiltY, timeMs, contact);
    } else if (m_writingMode == kWritingModeEdit) {
        EditMove(x, y);
    }
    NotifyTouch(kTouchMove, x, y);
}

void WritingView::OnTouchUp(int cursorId, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                            const TouchContact* contact) {
    if (m_writingMode == kWritingModeWrite) {
        PenUp(cursorId, x, y, pressure, tiltX, tiltY, timeMs, contact);
    } else if (m_writingMode == kWritingModeEdit) {
        EditUp();
    }
    NotifyTouch(kTouchUp, x, y);
}

void WritingView::NotifyTouch(win::WPARAM kind, float viewX, float viewY) {
    m_window->SendNotifyMessage(WM_PENCTRL_TOUCH_NOTIFY, kind, PackTouchPosition(viewX, viewY));
}

// ---------------------------------------------------------------------------
// Write mode

void WritingView::PenDown(int cursorId, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                          const TouchContact* contact) {
    if (!AreFinite(x, y, pressure, tiltX, tiltY, timeMs) || m_penHolder.GetSelectedPen() == nullptr) {
        return;
    }
    // The view steps come before the sample is mapped, so that the whole
    // stroke lands in the view they leave; they may redraw, which replays
    // pen changes, so the cursor's pen is taken only afterwards.
    if ((m_dataFlags & kDataFlagRecordViewAtPenDown) != 0 && m_viewChanged && m_recorder != nullptr) {
        RestoreSavedState();
        m_window->InvalidateAll();
        RecordZoom();
        RecordMove();
        RecordPenProperties(false);
        m_viewChanged = false;
    }
    // The initial state is recorded only while the history has no current action.
    if (m_recorder != nullptr && m_historyAtStart && m_history.GetCurrent() == nullptr) {
        RecordInitialState();
    }
    KELMPen* pen = m_penHolder.GetPenForCursor(cursorId);
    if (pen == nullptr) {
        return;
    }
    // A fill pen gets the view's current template before the stroke starts.
    PrepareFillPen(pen);
    float canvasX = x;
    float canvasY = y;
    MapViewToCanvas(&canvasX, &canvasY);
    if (!IsSaneSamplePosition(canvasX, canvasY)) {
        return;
    }
    // The pen gets the curve-mapped pressure, while the recorder keeps the raw pressure.
    const float penPressure = m_pressureCurve.Map(pressure);
    // Without a recorder, the pen still sees truncated times, as a replay hands them.
    double penTimeMs = static_cast<double>(ToRecordedTime(timeMs));
    LiveStroke live;
    live.last = {canvasX, canvasY, pressure, tiltX, tiltY, timeMs};
    if (m_recorder != nullptr) {
        // Taken before the pen moves anything that carries over.
        std::shared_ptr<StrokeMemo> memo = MakeStrokeMemo(pen);
        ActionStroke* stroke = m_recorder->RecordStroke(cursorId);
        m_recorder->AddStrokePoint(cursorId, canvasX, canvasY, pressure, tiltX, tiltY, ToRecordedTime(timeMs));
        // The memo is attached only if the stroke just started is the cursor's open stroke;
        // otherwise it is discarded.
        if (stroke != nullptr && stroke == m_recorder->GetOpenStroke(cursorId)) {
            stroke->SetReplayState(memo);
            live.memo = std::move(memo);
        }
        // The mapped pressure is stored on the recorded point. The pen then sees that point's
        // recorded time.
        penTimeMs = KeepPenInput(cursorId, penPressure, timeMs);
    }
    if (GetGraphics() == nullptr) {
        m_canvasShowsHistory = false;  // recorded, but drawn nowhere
    }
    pen->PenDown(this, canvasX, canvasY, penPressure, tiltX, tiltY, penTimeMs, contact);
    // AfterLivePenCall counts the down as call 0 and keeps the speeds it left.
    AfterLivePenCall(live);
    // Only cursors with an entry here get moves and ups.
    m_liveStrokes[cursorId] = std::move(live);
    m_penHolder.SetStrokeOpen(cursorId, true);
}

void WritingView::PenMove(int cursorId, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                          const TouchContact* contact) {
    const auto live = m_liveStrokes.find(cursorId);
    if (live == m_liveStrokes.end() || !AreFinite(x, y, pressure, tiltX, tiltY, timeMs)) {
        return;
    }
    KELMPen* pen = m_penHolder.GetPenForCursor(cursorId);
    if (pen == nullptr) {
        return;
    }
    float canvasX = x;
    float canvasY = y;
    MapViewToCanvas(&canvasX, &canvasY);
    if (!IsSaneSamplePosition(canvasX, canvasY)) {
        return;
    }
    const float penPressure = m_pressureCurve.Map(pressure);
    double penTimeMs = static_cast<double>(ToRecordedTime(timeMs));
    if (m_recorder != nullptr) {
        m_recorder->AddStrokePoint(cursorId, canvasX, canvasY, pressure, tiltX, tiltY, ToRecordedTime(timeMs));
        penTimeMs = KeepPenInput(cursorId, penPressure, timeMs);
    }
    // If another stroke changed the carried speeds since this stroke's last call, the speeds found
    // now are kept against this call number. GetReplayPen restores them at the same call.
    BeforeLivePenCall(live->second);
    pen->PenMove(this, canvasX, canvasY, penPressure, tiltX, tiltY, penTimeMs, contact);
    AfterLivePenCall(live->second);
    live->second.last = {canvasX, canvasY, pressure, tiltX, tiltY, timeMs};
}

void WritingView::PenUp(int cursorId, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                        const TouchContact* contact) {
    // An up without an accepted down ends nothing: no pen, no recording, no message.
    const auto live = m_liveStrokes.find(cursorId);
    if (live == m_liveStrokes.end()) {
        return;
    }
    // The last accepted sample stands in when the up's values are non-finite or map outside the
    // canvas.
    LiveSample sample = live->second.last;
    if (AreFinite(x, y, pressure, tiltX, tiltY, timeMs)) {
        float canvasX = x;
        float canvasY = y;
        MapViewToCanvas(&canvasX, &canvasY);
        if (IsSaneSamplePosition(canvasX, canvasY)) {
            sample = {canvasX, canvasY, pressure, tiltX, tiltY, timeMs};
        }
    }
    // A refused up still ends the stroke, at the last point accepted.
    const ActionStroke* stroke = nullptr;
    // False means the cursor had no pen. The recording was ended, but no message is sent and no
    // checkpoint is considered.
    if (!EndLiveStroke(cursorId, sample, contact, &stroke)) {
        return;
    }
    m_window->SendNotifyMessage(WM_PENCTRL_STROKE_FINISHED, 0, 0);
    // A checkpoint is considered only for a recorded stroke.
    if (stroke != nullptr) {
        ConsiderLiveCheckpoint(stroke);
    }
}

bool WritingView::EndLiveStroke(int cursorId, const LiveSample& sample, const TouchContact* contact,
                                const ActionStroke** recorded) {
    *recorded = nullptr;
    LiveStroke live;
    // The live entry is removed before the pen is called, so a later up or EndLiveStrokes finds
    // nothing to end twice.
    if (const auto found = m_liveStrokes.find(cursorId); found != m_liveStrokes.end()) {
        live = std::move(found->second);
        m_liveStrokes.erase(found);
    }
    m_penHolder.SetStrokeOpen(cursorId, false);
    KELMPen* pen = m_penHolder.GetPenForCursor(cursorId);
    if (pen == nullptr) {
        if (m_recorder != nullptr) {
            m_recorder->EndStroke(cursorId);
        }
        return false;
    }
    const float penPressure = m_pressureCurve.Map(sample.pressure);
    double penTimeMs = static_cast<double>(ToRecordedTime(sample.timeMs));
    if (m_recorder != nullptr) {
        m_recorder->AddStrokePoint(cursorId, sample.canvasX, sample.canvasY, sample.pressure, sample.tiltX,
                                   sample.tiltY, ToRecordedTime(sample.timeMs));
        penTimeMs = KeepPenInput(cursorId, penPressure, sample.timeMs);
        *recorded = m_recorder->GetOpenStroke(cursorId);
    }
    BeforeLivePenCall(live);
    pen->PenUp(this, sample.canvasX, sample.canvasY, penPressure, sample.tiltX, sample.tiltY, penTimeMs, contact);
    if (m_recorder != nullptr) {
        m_recorder->EndStroke(cursorId);
    }
    return true;
}

void WritingView::EndLiveStrokes() {
    if (m_liveStrokes.empty()) {
        return;
    }
    // Each ends at its last accepted point, as a refused up ends it, so the
    // history holds it as it was drawn and a replay draws it the same.
    bool recorded = false;
    // Each pass ends the first entry, and EndLiveStroke erases it, so the loop ends once every
    // stroke has been ended.
    while (!m_liveStrokes.empty()) {
        const auto first = m_liveStrokes.begin();
        const ActionStroke* stroke = nullptr;
        const LiveSample sample = first->second.last;
        EndLiveStroke(first->first, sample, nullptr, &stroke);
        recorded = recorded || stroke != nullptr;
    }
    if (recorded) {
        // One checkpoint is considered after all strokes end, since none may be taken while a
        // stroke is open.
        ConsiderLiveCheckpoint(m_history.GetCurrent());
    }
}

void WritingView::BeforeLivePenCall(LiveStroke& live) {
    // An entry is kept only when the speeds differ from what this stroke's previous call left, so
    // a stroke drawn alone keeps no entries.
    const CarriedSpeeds speeds = ReadCarriedSpeeds();
    if (live.memo != nullptr && !(speeds == live.speedsAfter)) {
        try {
            live.memo->callSpeeds.push_back({live.calls, speeds});
        } catch (const std::bad_alloc&) {
            // The replay then finds the speeds the stroke's previous call left.
        }
    }
}

void WritingView::AfterLivePenCall(LiveStroke& live) {
    ++live.calls;
    // The count is the call number the next BeforeLivePenCall files its speeds under.
    live.speedsAfter = ReadCarriedSpeeds();
}

std::shared_ptr<StrokeMemo> WritingView::MakeStrokeMemo(KELMPen* pen) {
    std::shared_ptr<StrokeMemo> memo;
    try {
        memo = std::make_shared<StrokeMemo>();
        std::string text = pen->GetProperties()->ToString();
        // Equal settings share one string, which also lets TakeReplayPen skip reparsing.
        if (m_lastMemoText == nullptr || *m_lastMemoText != text) {
            m_lastMemoText = std::make_shared<const std::string>(std::move(text));
        }
    } catch (const std::bad_alloc&) {
        return nullptr;  // the stroke then replays as a loaded one does
    }
    memo->penType = pen->GetType();
    memo->penText = m_lastMemoText;
    memo->styleGeneration = m_penStyleGeneration;
    memo->speeds = ReadCarriedSpeeds();
    memo->penCarry = ReadPenCarry(pen);
    if (memo->penType == kPenTypeChineseFill) {
        // The snapshot is cloned once and shared by every fill-pen memo until
        // OnBackgroundImageChanged clears it.
        if (m_backgroundImage != nullptr && m_templateSnapshot == nullptr) {
            m_templateSnapshot = m_backgroundImage->Clone();  // null when memory runs out: replays cut by none
        }
        memo->fillTemplate = m_backgroundImage != nullptr ? m_templateSnapshot : nullptr;
        memo->fillWhiteOnDark = m_backgroundWhiteFont;
        if (memo->fillTemplate != nullptr) {
            memo->fillTemplateRect = {m_imageOffsetX, m_imageOffsetY, memo->fillTemplate->GetWidth(),
                                      memo->fillTemplate->GetHeight()};
        }
    }
    return memo;
}

double WritingView::KeepPenInput(int cursorId, float penPressure, double timeMs) {
    // Only called with a recorder. With no open stroke or no points, it returns the truncated
    // packet time.
    ActionStroke* stroke = m_recorder->GetOpenStroke(cursorId);
    if (stroke == nullptr || stroke->GetPointCount() == 0) {
        return static_cast<double>(ToRecordedTime(timeMs));
    }
    const std::size_t last = stroke->GetPointCount() - 1;
    stroke->SetPenPressure(last, penPressure);
    // The pen sees the time the replay will hand it.
    return static_cast<double>(stroke->GetPoint(last)->time);
}

void WritingView::ForgetLiveStrokes() {
    // Strokes are dropped without any pen up, and their recordings are ended as they stand.
    for (const auto& [cursorId, sample] : m_liveStrokes) {
        m_penHolder.SetStrokeOpen(cursorId, false);
        if (m_recorder != nullptr) {
            m_recorder->EndStroke(cursorId);
        }
    }
    m_liveStrokes.clear();
}

void WritingView::PrepareFillPen(KELMPen* pen) {
    // The type is checked before the cast, so pens of other types are never cast.
    auto* fillPen = pen != nullptr && pen->GetType() == kPenTypeChineseFill ? dynamic_cast<ChineseFillPen*>(pen)
                                                                            : nullptr;
    if (fillPen == nullptr) {
        return;
    }
    // A null image is set too, clearing the template, while the rect is set only when there is an
    // image.
    fillPen->SetTemplate(m_backgroundImage.get(), m_backgroundWhiteFont);
    if (m_backgroundImage != nullptr) {
        fillPen->SetTemplateRect(
            {m_imageOffsetX, m_imageOffsetY, m_backgroundImage->GetWidth(), m_backgroundImage->GetHeight()});
    }
}

// ---------------------------------------------------------------------------
// Edit mode

void WritingView::EditMove(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return;
    }
    if (m_editCommand == kEditCommandZoom) {
        // A rightward or upward drag zooms in. For example, 20 right and 10 up gives (20+10)/100 =
        // 0.3, a factor of 1.3.
        const double d =
            ((static_cast<double>(x) - m_lastEditX) - (static_cast<double>(y) - m_lastEditY)) / 100.0;
        if (d > -0.1 && d < 0.1) {
            // Under a net 10 pixels, the start point is not moved, so small steps add up.
            return;
        }
        const float factor = gfx::DoubleToFloat(1.0 + d);
        // A step too small to change the float factor is also ignored without moving the start.
        if (factor == 1.0f) {
            return;
        }
        m_zoom *= factor;
        UpdateViewMatrix();
        m_window->InvalidateAll();
    } else {
        const double dx = static_cast<double>(x) - m_lastEditX;
        const double dy = static_cast<double>(y) - m_lastEditY;
        // Moves under 5 pixels on both axes are ignored until they add up.
        if (dx > -5.0 && dx < 5.0 && dy > -5.0 && dy < 5.0) {
            return;
        }
        // View pixels are divided by the zoom, so at zoom 2 a 10-pixel drag moves the canvas by 5.
        const double moveX = m_moveX + dx / m_zoom;
        const double moveY = m_moveY + dy / m_zoom;
        if (!FitsView(m_canvasX, m_canvasY, moveX, moveY)) {
            // The start point stays, so the next move is measured from the same place.
            return;  // the drag goes no further out
        }
        m_moveX = static_cast<float>(moveX);
        m_moveY = static_cast<float>(moveY);
        UpdateViewMatrix();
        m_window->InvalidateAll();
        m_savedMoveX = m_moveX;
        m_savedMoveY = m_moveY;
    }
    m_lastEditX = x;
    m_lastEditY = y;
    m_viewChanged = true;
}

void WritingView::EditUp() {
    if (m_editCommand == kEditCommandZoom) {
        // The zoom reached becomes the saved zoom, and each finished edit gesture records its zoom
        // or move once.
        m_savedZoom = m_zoom;
        RecordZoom();
    } else {
        RecordMove();
    }
}

void WritingView::MoveCanvas(double dx, double dy) {
    // Playback ignores moves.
    if (m_writingMode == kWritingModePlayback || !std::isfinite(dx) || !std::isfinite(dy)) {
        return;
    }
    // Checked before the move is rounded to a float, which could bring a
    // value just past the range back to its end.
    const double moveX = static_cast<double>(m_moveX) + dx / m_zoom;
    const double moveY = static_cast<double>(m_moveY) + dy / m_zoom;
    if (!FitsView(m_canvasX, m_canvasY, moveX, moveY)) {
        return;
    }
    m_moveX = static_cast<float>(moveX);
    m_moveY = static_cast<float>(moveY);
    UpdateViewMatrix();
    m_window->InvalidateAll();
    m_viewChanged = true;
    m_savedMoveX = m_moveX;
    m_savedMoveY = m_moveY;
    // Unlike an edit drag, which is recorded at its up, each call is recorded at once.
    RecordMove();
}

// ---------------------------------------------------------------------------
// Modes and playback

void WritingView::SetWritingMode(int mode) {
    const int previous = m_writingMode;
    // Leaving playback stops it. A switch from playback to playback stops and restarts it without
    // changing the saved mode.
    if (previous == kWritingModePlayback) {
        StopPlayback();
    } else if (mode == kWritingModePlayback) {
        // Playback started here ends in the mode it was started from.
        m_savedWritingMode = previous;
    }
    m_writingMode = mode;
    if (mode != kWritingModeWrite) {
        EndLiveStrokes();  // their ups will come in a mode that does not end them
    }
    if (mode == kWritingModePlayback) {
        StartPlayback();
    }
}

void WritingView::StartPlayback() {
    // Open strokes end first, so the history the player reads holds them.
    EndLiveStrokes();
    if (IsPlaybackRunning()) {
        m_player->Play();  // resumes; the pen it found stays kept
        return;
    }
    // The pen is kept only when a new playback starts, not when one resumes.
    KeepPenBesidePlayback();
    m_player->Play();
    if (!HasPlayerWorker() && m_penChangesDuringPlayback.empty()) {
        m_penBesidePlayback.reset();  // no playback started: no end will come
    }
}

void WritingView::StopPlayback() {
    if (m_player != nullptr) {
        m_player->StopAndRedraw();
    }
}

bool WritingView::HasPlayerWorker() const { return m_player != nullptr && m_player->HasWorker(); }

bool WritingView::IsPlaybackRunning() const {
    // Running means a worker exists and its state is anything other than Stopped.
    return HasPlayerWorker() && m_player->GetState() != PlayerStatus::Stopped;
}

void WritingView::FinishPlaybackAfterHistoryChange(bool wasPlaying) {
    // Only a playback that was running is stopped and redrawn.
    if (wasPlaying) {
        m_player->StopAndRedraw();
    }
}

}  // namespace kelm
