/*
 * Records live input into a history. Each Record call stamps its action with RecorderStampNow and
 * duration 0 and adds it through the base class. Strokes are also entered in a map keyed by cursor
 * id. Points arrive through AddStrokePoint, which finds the cursor's open stroke and checks by
 * history position and action id that the stroke still exists. It then rejects non-finite or
 * out-of-range values, tells the listeners, and appends the point with a time derived from the
 * stroke's first point. EndStroke and Clear only remove map entries; the strokes stay owned by the
 * history.
 */
#include "recording/StrokeActionHistroyHelper.h"

#include <cmath>
#include <new>

#include "platform/win/Clock.h"
#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroy.h"

namespace kelm {

namespace {

// Refuses NaN, infinities and magnitudes above kMaxCoordinate. For example, -16777216.0f passes
// and 16777218.0f fails.
bool IsAcceptableCoordinate(float value) {
    return std::isfinite(value) && std::fabs(value) <= StrokeActionHistroyHelper::kMaxCoordinate;
}

}  // namespace

// The cast to 32 bits comes first, so the stamp's upper half is always zero and the stamp wraps
// with the tick count. For example, a tick of 2^32 + 5 stamps as 5.
std::uint64_t RecorderStampNow() { return static_cast<std::uint32_t>(win::GetTickMs()); }

DrawingActionStroke::DrawingActionStroke(ActionStroke* stroke, std::size_t historyIndex)
    : m_stroke(stroke), m_historyIndex(historyIndex), m_strokeId(stroke->GetId()) {}

std::uint64_t DrawingActionStroke::StampPoint(std::uint64_t pointTimeMs) {
    if (m_firstPointPending) {
        m_firstPointPending = false;
        // Only the first stamped point fixes the base, from the stroke's start and that point's
        // time. Later points reuse the same 32 bits.
        m_timeBase = static_cast<std::int32_t>(StrokeTimeBase(m_stroke->GetStart(), pointTimeMs));
    }
    return StrokeTimeOf(static_cast<std::uint32_t>(m_timeBase), pointTimeMs);
}

StrokeActionHistroyHelper::StrokeActionHistroyHelper(StrokeActionHistroy* history,
                                                     StrokeActionHistroyListener* listener)
    : StrokeActionHistroySupport(history, listener) {}

StrokeActionHistroyHelper::~StrokeActionHistroyHelper() = default;

ActionStroke* StrokeActionHistroyHelper::AddStroke(std::int32_t cursorId, std::uint64_t startMs,
                                                   std::uint32_t durationMs) {
    // The base class adds the stroke, and OpenStroke then looks up its position. A null stroke,
    // refused or failed, opens nothing.
    ActionStroke* stroke = StrokeActionHistroySupport::AddStroke(cursorId, startMs, durationMs);
    OpenStroke(cursorId, stroke);
    return stroke;
}

void StrokeActionHistroyHelper::Clear() {
    // The entries go first, so no entry is left naming actions that the history is about to
    // delete.
    m_openStrokes.clear();
    StrokeActionHistroySupport::Clear();
}

ActionMove* StrokeActionHistroyHelper::RecordMove(std::int32_t x, std::int32_t y) {
    return AddMove(RecorderStampNow(), 0, x, y);
}

ActionZoom* StrokeActionHistroyHelper::RecordZoom(float zoom) { return AddZoom(RecorderStampNow(), 0, zoom); }

ActionChangePen* StrokeActionHistroyHelper::RecordChangePen(std::int32_t penType) {
    return AddChangePen(RecorderStampNow(), 0, penType);
}

ActionSetPen* StrokeActionHistroyHelper::RecordSetPen(const std::string& text) {
    return AddSetPen(RecorderStampNow(), 0, text);
}

ActionStroke* StrokeActionHistroyHelper::RecordStroke(std::int32_t cursorId) {
    // The qualified call skips this class's AddStroke override, so the stroke is opened exactly
    // once, below.
    ActionStroke* stroke = StrokeActionHistroySupport::AddStroke(cursorId, RecorderStampNow(), 0);
    OpenStroke(cursorId, stroke);
    return stroke;
}

ActionFillColor* StrokeActionHistroyHelper::RecordFillColor(std::int32_t x, std::int32_t y, std::uint32_t argb) {
    return AddFillColor(RecorderStampNow(), 0, x, y, argb);
}

ActionDrawImage* StrokeActionHistroyHelper::RecordDrawImage(std::unique_ptr<gfx::Image>&& image, std::int32_t x,
                                                            std::int32_t y, std::int32_t srcX, std::int32_t srcY,
                                                            std::int32_t srcW, std::int32_t srcH) {
    return AddDrawImage(RecorderStampNow(), 0, std::move(image), x, y, srcX, srcY, srcW, srcH);
}

void StrokeActionHistroyHelper::AddStrokePoint(std::int32_t cursorId, float x, float y, float pressure,
                                               float tiltX, float tiltY, std::uint64_t timeMs) {
    auto found = m_openStrokes.find(cursorId);
    // With no open stroke for the cursor, the point is dropped.
    if (found == m_openStrokes.end()) {
        return;
    }
    DrawingActionStroke& open = found->second;
    StrokeActionHistroy* history = GetHistory();
    // An undo followed by an add can delete an open stroke; its entry must
    // not reach the freed action. Actions never change position while they
    // exist, so position and id tell whether it is still there.
    const IAction* listed = history != nullptr ? history->GetAction(open.GetHistoryIndex()) : nullptr;
    if (listed == nullptr || listed->GetId() != open.GetStrokeId()) {
        // Forgetting the stale entry makes every later point for this cursor drop at the lookup
        // above.
        m_openStrokes.erase(found);
        return;
    }
    // Checked after the staleness test, so a stale entry is removed even when the point itself is
    // bad.
    if (!IsAcceptableCoordinate(x) || !IsAcceptableCoordinate(y) || !std::isfinite(pressure) ||
        !std::isfinite(tiltX) || !std::isfinite(tiltY)) {
        return;
    }
    // The listeners are told before the stroke grows in place, as the history requires for changes
    // made to its actions.
    history->PrepareForChange();
    // Stamped only after validation, so a refused point never fixes the time base.
    const std::uint64_t stored = open.StampPoint(timeMs);
    // When AddPoint runs out of memory, the point is lost, but the time base it stamped stays
    // fixed.
    open.GetStroke()->AddPoint({x, y, pressure, tiltX, tiltY, stored});
}

// Ending a cursor with no open stroke does nothing.
void StrokeActionHistroyHelper::EndStroke(std::int32_t cursorId) { m_openStrokes.erase(cursorId); }

ActionStroke* StrokeActionHistroyHelper::GetOpenStroke(std::int32_t cursorId) const {
    const auto found = m_openStrokes.find(cursorId);
    const StrokeActionHistroy* history = GetHistory();
    if (found == m_openStrokes.end() || history == nullptr) {
        return nullptr;
    }
    const IAction* listed = history->GetAction(found->second.GetHistoryIndex());
    // Same position-and-id test as in AddStrokePoint. Here a stale entry stays in the map, because
    // this method is const.
    if (listed == nullptr || listed->GetId() != found->second.GetStrokeId()) {
        return nullptr;
    }
    return found->second.GetStroke();
}

DrawingActionStroke* StrokeActionHistroyHelper::OpenStroke(std::int32_t cursorId, ActionStroke* stroke) {
    StrokeActionHistroy* history = GetHistory();
    if (stroke != nullptr && history != nullptr) {
        // A stroke that is not in this history opens nothing, and any entry the cursor already had
        // is left as it was.
        const std::optional<std::size_t> index = history->IndexOf(stroke);
        if (index) {
            try {
                // Replaces any earlier entry of the cursor, so points go to the new stroke only.
                m_openStrokes.insert_or_assign(cursorId, DrawingActionStroke(stroke, *index));
            } catch (const std::bad_alloc&) {
                // On failure, the cursor's older entry is removed too, so its later points are
                // dropped instead of going to the previous stroke.
                m_openStrokes.erase(cursorId);
            }
        }
    }
    // Returns whatever entry the cursor has. After a null stroke, that is its earlier entry, if
    // any.
    auto found = m_openStrokes.find(cursorId);
    return found != m_openStrokes.end() ? &found->second : nullptr;
}

}  // namespace kelm
