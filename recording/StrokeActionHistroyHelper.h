#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "recording/StrokeActionHistroySupport.h"

namespace kelm {

// One stroke open in the recorder.
class DrawingActionStroke {
public:
    DrawingActionStroke(ActionStroke* stroke, std::size_t historyIndex);
    virtual ~DrawingActionStroke() = default;

    ActionStroke* GetStroke() const { return m_stroke; }
    std::size_t GetHistoryIndex() const { return m_historyIndex; }
    std::int32_t GetStrokeId() const { return m_strokeId; }
    // The stroke's start minus its first point's time, in wrap-around 32-bit arithmetic.
    std::int32_t GetTimeBase() const { return m_timeBase; }
    bool IsFirstPointPending() const { return m_firstPointPending; }

    // The time the point is stored with; the first point fixes the time base.
    std::uint64_t StampPoint(std::uint64_t pointTimeMs);

private:
    ActionStroke* m_stroke;  // owned by the history
    std::size_t m_historyIndex;
    std::int32_t m_strokeId;
    std::int32_t m_timeBase = 0;
    bool m_firstPointPending = true;
};

// The recorder: a history support that stamps every action with the clock's
// current time (its low 32 bits, duration 0) and keeps one open stroke per
// input cursor, so that strokes drawn at the same time get their own points.
class StrokeActionHistroyHelper : public StrokeActionHistroySupport {
public:
    // Coordinates beyond this (canvas pixels) are refused as bad input; floats
    // hold whole pixels exactly only up to here.
    static constexpr float kMaxCoordinate = 16777216.0f;

    explicit StrokeActionHistroyHelper(StrokeActionHistroy* history,
                                       StrokeActionHistroyListener* listener = nullptr);
    ~StrokeActionHistroyHelper() override;

    // Adds the stroke and opens it under the cursor id (the loader's form).
    ActionStroke* AddStroke(std::int32_t cursorId, std::uint64_t startMs, std::uint32_t durationMs) override;
    // Forgets every open stroke, then clears the history.
    void Clear() override;

    virtual ActionMove* RecordMove(std::int32_t x, std::int32_t y);
    virtual ActionZoom* RecordZoom(float zoom);
    virtual ActionChangePen* RecordChangePen(std::int32_t penType);
    virtual ActionSetPen* RecordSetPen(const std::string& text);
    // A new stroke stamped now, opened under the cursor id (replacing a stroke
    // of that cursor that was never ended).
    virtual ActionStroke* RecordStroke(std::int32_t cursorId);
    virtual ActionFillColor* RecordFillColor(std::int32_t x, std::int32_t y, std::uint32_t argb);
    // The image passes to the action (see AddDrawImage).
    virtual ActionDrawImage* RecordDrawImage(std::unique_ptr<gfx::Image>&& image, std::int32_t x, std::int32_t y,
                                             std::int32_t srcX, std::int32_t srcY, std::int32_t srcW,
                                             std::int32_t srcH);
    // Appends a point to the cursor's open stroke. Dropped without an open
    // stroke, when the stroke has left the history, and for non-finite values
    // or coordinates beyond kMaxCoordinate.
    virtual void AddStrokePoint(std::int32_t cursorId, float x, float y, float pressure, float tiltX, float tiltY,
                                std::uint64_t timeMs);
    // Closes the cursor's open stroke; the stroke stays in the history.
    virtual void EndStroke(std::int32_t cursorId);

    // Enters the stroke under the cursor id; returns the cursor's entry, or
    // null when it has none.
    DrawingActionStroke* OpenStroke(std::int32_t cursorId, ActionStroke* stroke);
    std::size_t GetOpenStrokeCount() const { return m_openStrokes.size(); }
    // The cursor's open stroke while it is still in the history, else null.
    ActionStroke* GetOpenStroke(std::int32_t cursorId) const;

private:
    std::map<std::int32_t, DrawingActionStroke> m_openStrokes;
};

// The recorder's time stamp: the low 32 bits of GetTickMs, zero-extended.
std::uint64_t RecorderStampNow();

}  // namespace kelm
