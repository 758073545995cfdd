#pragma once

#include <cstdint>

namespace kelm {

// Action type numbers. Recordings, the player and the track file switch on
// them, so the numbers never change; any other number is ignored.
constexpr int kActionTypeMove = 1;
constexpr int kActionTypeZoom = 2;
constexpr int kActionTypeChangePen = 3;
constexpr int kActionTypeSetPen = 4;
constexpr int kActionTypeStroke = 5;
constexpr int kActionTypeFillColor = 6;
constexpr int kActionTypeDrawImage = 7;

// One recorded drawing operation, stamped with its time. Actions are plain
// data: fixed at construction, except that a stroke grows while it is drawn
// and that recorded canvas positions move with the canvas origin.
class IAction {
public:
    virtual ~IAction() = default;

    IAction(const IAction&) = delete;
    IAction& operator=(const IAction&) = delete;

    // Unique within the process, increasing in order of construction.
    std::int32_t GetId() const { return m_id; }
    int GetType() const { return m_type; }
    // Milliseconds on the GetTickMs scale (or as stored in a loaded file).
    std::uint64_t GetStart() const { return m_start; }
    std::uint32_t GetDuration() const { return m_duration; }

protected:
    // Takes the next id from the process-wide counter.
    IAction(int type, std::uint64_t startMs, std::uint32_t durationMs);

private:
    std::int32_t m_id;
    int m_type;
    std::uint64_t m_start;
    std::uint32_t m_duration;
};

// A canvas coordinate moved by an offset, saturating at the int range.
constexpr std::int32_t OffsetCoordinate(std::int32_t value, std::int32_t offset) {
    const std::int64_t moved = std::int64_t{value} + offset;
    return moved > INT32_MAX ? INT32_MAX : moved < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(moved);
}

// The action as its concrete class, or null when its type is another one.
template <class T>
T* ActionAs(IAction* action) {
    return action != nullptr && action->GetType() == T::kType ? static_cast<T*>(action) : nullptr;
}

template <class T>
const T* ActionAs(const IAction* action) {
    return action != nullptr && action->GetType() == T::kType ? static_cast<const T*>(action) : nullptr;
}

}  // namespace kelm
