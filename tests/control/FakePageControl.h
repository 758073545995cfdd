/*
 * A scriptable fake control for the property-page tests, with a getter and setter for each page
 * property plus a read-only ControlPointer, all published through one static DispatchMap. Every
 * setter appends its dispid to writes before deciding whether to keep the value, so a test can
 * tell what a page tried to write from what actually changed. The public fields are the control's
 * state, and tests set and read them directly. Controls() is a process-wide map from id to fake,
 * and Lookup turns an id into the fake's IDispatch or nullptr.
 */
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "control/PropertyPageControl.h"
#include "platform/com/DispatchObject.h"

namespace kelm::testing {

using com::FLOAT;
using com::LONG;
using com::SHORT;
using com::ULONG;

// The seven page properties and ControlPointer with the control's rules that
// matter to the pages: refusals in playback (mode 3), the zoom clamp, and a
// writing-mode set that stops a playback first.
class FakeControl final : public com::DispatchObject<> {
public:
    static constexpr com::IID kDispIid = com::MakeGuid("{0E5E2C77-3C1A-4B8D-8F61-4A9E0D2B7C01}");

    // The id is only returned through ControlPointer; nothing else here reads it.
    explicit FakeControl(LONG id) : m_id(id) {}

    LONG GetControlPointer() const { return m_id; }
    SHORT GetWritingMode() const { return m_mode; }
    void SetWritingMode(SHORT mode) {
        // The check runs before the assignment, so it sees the old mode: from mode 3,
        // SetWritingMode(1) makes playbackStops 1, and so does SetWritingMode(3), since any set
        // made during playback counts.
        if (m_mode == 3) ++playbackStops;
        m_mode = mode;
        writes.push_back(kDispidWritingMode);
    }
    ULONG GetBackgroundColor() const { return background; }
    void SetBackgroundColor(ULONG color) {
        // The write is recorded even when mode 3 refuses the value, so writes lists refused sets
        // too.
        writes.push_back(kDispidBackgroundColor);
        if (m_mode != 3) background = color;
    }
    ULONG GetPenColor() const { return pen; }
    void SetPenColor(ULONG color) {
        writes.push_back(kDispidPenColor);
        // Pen color and pen width have no mode check, so they change even during playback.
        pen = color;
    }
    FLOAT GetPenWidth() const { return width; }
    void SetPenWidth(FLOAT value) {
        writes.push_back(kDispidPenWidth);
        width = value;
    }
    FLOAT GetMoveX() const { return moveX; }
    void SetMoveX(FLOAT value) {
        writes.push_back(kDispidMoveX);
        if (m_mode != 3) moveX = value;
    }
    FLOAT GetMoveY() const { return moveY; }
    void SetMoveY(FLOAT value) {
        writes.push_back(kDispidMoveY);
        if (m_mode != 3) moveY = value;
    }
    FLOAT GetZoom() const { return zoom; }
    void SetZoom(FLOAT value) {
        writes.push_back(kDispidZoom);
        // For example, 0.05 becomes 0.1, 250 becomes 100 and 2.5 is kept as it is.
        if (m_mode != 3) zoom = value < 0.1f ? 0.1f : value > 100.0f ? 100.0f : value;
    }

    static const com::DispatchMap<FakeControl>& Map() {
        using C = FakeControl;
        // The map is built once, on the first call, and shared by every instance; ControlPointer
        // has only a getter, so it cannot be written.
        static const com::DispatchMap<FakeControl> map(
            kDispIid, "_DFakeControl",
            {
                com::Property<&C::GetControlPointer>(kDispidControlPointer, "ControlPointer"),
                com::Property<&C::GetWritingMode, &C::SetWritingMode>(kDispidWritingMode, "WritingMode"),
                com::Property<&C::GetBackgroundColor, &C::SetBackgroundColor>(kDispidBackgroundColor,
                                                                            "BackgroundColor"),
                com::Property<&C::GetPenColor, &C::SetPenColor>(kDispidPenColor, "PenColor"),
                com::Property<&C::GetPenWidth, &C::SetPenWidth>(kDispidPenWidth, "PenWidth"),
                com::Property<&C::GetMoveX, &C::SetMoveX>(kDispidMoveX, "MoveX"),
                com::Property<&C::GetMoveY, &C::SetMoveY>(kDispidMoveY, "MoveY"),
                com::Property<&C::GetZoom, &C::SetZoom>(kDispidZoom, "Zoom"),
            },
            "a control for the page tests");
        return map;
    }

    // Starts at 1, so a fresh fake accepts every set until a test puts it into mode 3.
    SHORT m_mode = 1;
    ULONG background = 0xFFFFFFFF;
    ULONG pen = 0xFF000000;
    FLOAT width = 0.25f;
    FLOAT moveX = 0.0f;
    FLOAT moveY = 0.0f;
    FLOAT zoom = 1.0f;
    int playbackStops = 0;
    // Dispids in call order, with repeats kept.
    std::vector<com::DISPID> writes;

protected:
    // The base class reads the property table through this override.
    const com::DispatchMapBase& GetDispatchMap() const noexcept override { return Map(); }

private:
    LONG m_id;
};

// The process's live controls by id, as the control's module keeps them.
inline std::map<std::int32_t, FakeControl*>& Controls() {
    // Being a static inside an inline function, there is one map for the whole program. It holds
    // pointers it does not own, and Lookup returns whatever is stored without checking that the
    // fake still lives.
    static std::map<std::int32_t, FakeControl*> controls;
    return controls;
}

inline com::IDispatch* Lookup(std::int32_t id) {
    auto found = Controls().find(id);
    // Upcasts the stored fake to its IDispatch base; an unknown id gives nullptr.
    return found != Controls().end() ? static_cast<com::IDispatch*>(found->second) : nullptr;
}

}  // namespace kelm::testing
