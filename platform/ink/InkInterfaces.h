#pragma once

#include <cstdint>

#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "platform/win/WindowHandle.h"

namespace kelm::ink {

using com::HRESULT;
using com::LONG;

// The ink collector's interfaces, as an input driver sees them. Ink space is
// HIMETRIC: 2540 units per inch at 96 pixels per inch.
constexpr double kInkUnitsPerPixel = 2540.0 / 96.0;

// The string forms of the packet properties a collector knows.
inline constexpr const char* kPacketPropertyX = "{598A6A8F-52C0-4BA0-93AF-AF357411A561}";
inline constexpr const char* kPacketPropertyY = "{B53F9F75-04E0-4498-A7EE-C30DBB5A9011}";
inline constexpr const char* kPacketPropertyTimerTick = "{436510C5-FED3-45D1-8B76-71D3EA7A829D}";
inline constexpr const char* kPacketPropertyNormalPressure = "{7307502D-F9F4-4E18-B3F2-2CE1B1A3610C}";

// The collector's event interests, numbered as the collector numbers them.
enum InkCollectorEventInterest : int {
    ICEI_CursorDown = 0,
    ICEI_Stroke = 1,
    ICEI_NewPackets = 2,
    ICEI_NewInAirPackets = 3,
    ICEI_CursorButtonDown = 4,
    ICEI_CursorButtonUp = 5,
    ICEI_Count = 6,
};

// The collector's event dispinterface and the dispatch ids of its events.
// Arguments, in the order declared (DISPPARAMS holds them last first):
//   Stroke (cursor VT_UNKNOWN, stroke VT_UNKNOWN, cancel VT_BOOL|VT_BYREF)
//   CursorDown (cursor, stroke)
//   NewPackets (cursor, stroke, packet count VT_I4, packet data VT_ARRAY|VT_I4:
//               count packets one after another, each the stroke's description's
//               properties in its order)
inline constexpr com::IID DIID__IInkCollectorEvents = com::MakeGuid("{11A583F2-712D-4FEA-ABCF-AB4AF38EA06B}");
constexpr com::DISPID DISPID_ICEStroke = 1;
constexpr com::DISPID DISPID_ICECursorDown = 2;
constexpr com::DISPID DISPID_ICENewPackets = 3;
constexpr com::DISPID DISPID_ICENewInAirPackets = 4;
constexpr com::DISPID DISPID_ICECursorButtonDown = 5;
constexpr com::DISPID DISPID_ICECursorButtonUp = 6;

// A pen, an eraser, the mouse, or one touch contact.
struct IInkCursor : com::IUnknown {
    static constexpr com::IID kIid = com::MakeGuid("{AD30C630-40C5-4350-8405-9C71012FC558}");
    using Base = com::IUnknown;
    virtual HRESULT get_Id(LONG* id) noexcept = 0;

protected:
    ~IInkCursor() = default;
};

struct IInkStrokeDisp : com::IUnknown {
    static constexpr com::IID kIid = com::MakeGuid("{43242FEA-91D1-4A72-963E-FBB91829CFA2}");
    using Base = com::IUnknown;
    virtual HRESULT get_ID(LONG* id) noexcept = 0;
    // A VT_ARRAY|VT_BSTR of the property strings the stroke's packets carry.
    virtual HRESULT get_PacketDescription(com::VARIANT* description) noexcept = 0;
    // E_INVALIDARG for a property the stroke's packets do not carry.
    virtual HRESULT GetPacketDescriptionPropertyMetrics(com::BSTR property, LONG* minimum, LONG* maximum,
                                                        LONG* units, float* resolution) noexcept = 0;

protected:
    ~IInkStrokeDisp() = default;
};

struct IInkStrokes;

// The ink a collector gathers.
struct IInkDisp : com::IUnknown {
    static constexpr com::IID kIid = com::MakeGuid("{9D398FA0-C4E2-4FCD-9973-975CAAF47EA6}");
    using Base = com::IUnknown;
    // Null deletes every stroke.
    virtual HRESULT DeleteStrokes(IInkStrokes* strokes) noexcept = 0;
    virtual HRESULT get_StrokeCount(LONG* count) noexcept = 0;

protected:
    ~IInkDisp() = default;
};

struct IInkRenderer : com::IUnknown {
    static constexpr com::IID kIid = com::MakeGuid("{E6257A9C-B511-4F4C-A8B0-A7DBC9506B83}");
    using Base = com::IUnknown;
    // In place; `deviceContext` is accepted and unused: one scale for every window.
    virtual HRESULT InkSpaceToPixel(std::intptr_t deviceContext, LONG* x, LONG* y) noexcept = 0;
    virtual HRESULT PixelToInkSpace(std::intptr_t deviceContext, LONG* x, LONG* y) noexcept = 0;

protected:
    ~IInkRenderer() = default;
};

// Collects the input of one window and reports it through the
// _IInkCollectorEvents connection point of its IConnectionPointContainer, on
// an event thread of its own while it is enabled.
struct IInkCollector : com::IUnknown {
    static constexpr com::IID kIid = com::MakeGuid("{F0F060B5-8B1F-4A7C-89EC-880692588A4F}");
    using Base = com::IUnknown;
    virtual HRESULT SetEventInterest(InkCollectorEventInterest interest, com::VARIANT_BOOL listen) noexcept = 0;
    virtual HRESULT GetEventInterest(InkCollectorEventInterest interest, com::VARIANT_BOOL* listen) noexcept = 0;
    // A VT_ARRAY|VT_BSTR of property strings; the properties a device lacks
    // are left out of its strokes' descriptions.
    virtual HRESULT put_DesiredPacketDescription(com::VARIANT description) noexcept = 0;
    virtual HRESULT get_Ink(IInkDisp** ink) noexcept = 0;
    virtual HRESULT get_Renderer(IInkRenderer** renderer) noexcept = 0;
    virtual HRESULT put_AutoRedraw(com::VARIANT_BOOL on) noexcept = 0;
    virtual HRESULT put_DynamicRendering(com::VARIANT_BOOL on) noexcept = 0;
    // The window whose input is collected; set while disabled.
    virtual HRESULT put_hWnd(win::WindowHandle window) noexcept = 0;
    virtual HRESULT get_hWnd(win::WindowHandle* window) noexcept = 0;
    // Disabling stops the event thread and waits for it: no event is being
    // delivered once put_Enabled(false) returns, and none comes after.
    virtual HRESULT put_Enabled(com::VARIANT_BOOL enabled) noexcept = 0;
    virtual HRESULT get_Enabled(com::VARIANT_BOOL* enabled) noexcept = 0;

protected:
    ~IInkCollector() = default;
};

}  // namespace kelm::ink
