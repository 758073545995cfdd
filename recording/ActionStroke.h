#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "recording/IAction.h"
#include "recording/StrokePoint.h"
#include "recording/StrokeReplayState.h"

namespace kelm {

// The points of one pen stroke and the input cursor that drew it. Points are
// appended while the stroke is drawn (through the recorder, which makes sure
// no playback reads the history meanwhile) and read by position.
class ActionStroke : public IAction {
public:
    static constexpr int kType = kActionTypeStroke;

    ActionStroke(std::int32_t cursorId, std::uint64_t startMs, std::uint32_t durationMs)
        : IAction(kType, startMs, durationMs), m_cursorId(cursorId) {}

    std::int32_t GetCursorId() const { return m_cursorId; }

    // False when memory for the point cannot be obtained; the stroke is unchanged.
    bool AddPoint(const StrokePoint& point);
    // For a loader that knows the points in advance: room for n points at once,
    // and many points appended in one step. False when memory cannot be obtained;
    // the stroke is then unchanged.
    bool ReservePoints(std::size_t n);
    bool AddPoints(std::span<const StrokePoint> points);
    // The same for points already in a vector of their own, taken over without
    // a copy when the stroke has none yet. False when memory cannot be obtained.
    bool TakePoints(std::vector<StrokePoint>&& points);
    std::size_t GetPointCount() const { return m_points.size(); }
    // Null past the end.
    const StrokePoint* GetPoint(std::size_t index) const {
        return index < m_points.size() ? &m_points[index] : nullptr;
    }
    void ClearPoints();
    // Moves every point by the offset (canvas pixels), for a canvas whose
    // origin moved under the recorded ink.
    void OffsetPoints(float dx, float dy);

    // In memory only: what the pen was handed live and the file does not hold.
    // The pressure the pen received at the point (after the view's pressure
    // curve); the recorded pressure where none was kept.
    float GetPenPressure(std::size_t index) const {
        return index < m_penPressures.size() ? m_penPressures[index] : m_points[index].pressure;
    }
    bool HasPenPressures() const { return !m_penPressures.empty(); }
    // Keeps the pen's pressure of an existing point; nothing is stored while
    // every pen pressure equals the recorded one. False when memory runs out.
    bool SetPenPressure(std::size_t index, float penPressure);
    const std::shared_ptr<const StrokeReplayState>& GetReplayState() const { return m_replayState; }
    void SetReplayState(std::shared_ptr<const StrokeReplayState> state) { m_replayState = std::move(state); }

private:
    std::int32_t m_cursorId;
    std::vector<StrokePoint> m_points;
    // Empty, or one entry per point.
    std::vector<float> m_penPressures;
    std::shared_ptr<const StrokeReplayState> m_replayState;
};

}  // namespace kelm
