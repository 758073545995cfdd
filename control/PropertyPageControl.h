#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"

namespace kelm {

// The control's members that the property pages read and set, by DISPID.
enum PageControlDispid : com::DISPID {
    kDispidControlPointer = 1,
    kDispidWritingMode = 2,
    kDispidBackgroundColor = 9,
    kDispidPenColor = 10,
    kDispidPenWidth = 11,
    kDispidMoveX = 12,
    kDispidMoveY = 13,
    kDispidZoom = 14,
};

// The control of this process that carries the id its ControlPointer
// reports, as its IDispatch (borrowed); null for an id that names no live
// control. Installed by the control's module.
using PageControlLookup = com::IDispatch* (*)(std::int32_t controlId);
void SetPageControlLookup(PageControlLookup lookup);

// The control behind the first of the page's objects whose ControlPointer
// names a live control; null when none does. An object whose ControlPointer
// cannot be read is passed over.
com::ComPtr<com::IDispatch> FindPageControl(const std::vector<com::ComPtr<com::IDispatch>>& objects);

// A property read converted to the type; nothing when the read fails.
std::optional<std::int32_t> GetLongProperty(com::IDispatch* control, com::DISPID id);
std::optional<std::uint32_t> GetColorProperty(com::IDispatch* control, com::DISPID id);
std::optional<float> GetFloatProperty(com::IDispatch* control, com::DISPID id);

// A property set through the control's setter.
com::HRESULT PutShortProperty(com::IDispatch* control, com::DISPID id, std::int16_t value);
com::HRESULT PutColorProperty(com::IDispatch* control, com::DISPID id, std::uint32_t argb);
com::HRESULT PutFloatProperty(com::IDispatch* control, com::DISPID id, float value);

}  // namespace kelm
