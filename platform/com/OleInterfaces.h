#pragma once

#include "platform/com/Stream.h"
#include "platform/com/Dispatch.h"
#include "platform/gfx/Bitmap.h"
#include "platform/win/WindowHandle.h"

namespace kelm::com {

// What a host and a control say to each other: the client site, in-place
// activation, persistence and drawing.
using HWND = win::WindowHandle;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

constexpr LONG OLEIVERB_PRIMARY = 0;
constexpr LONG OLEIVERB_SHOW = -1;
constexpr LONG OLEIVERB_UIACTIVATE = -4;
constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
constexpr LONG OLEIVERB_PROPERTIES = -7;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DISPID DISPID_AMBIENT_LOCALEID = -705;

// The host's side of an embedded control. Ambient properties are read
// through the site's IDispatch.
struct IOleClientSite : IUnknown {
    static constexpr IID kIid = MakeGuid("{00000118-0000-0000-C000-000000000046}");
    using Base = IUnknown;

protected:
    ~IOleClientSite() = default;
};

// The site of an in-place active control: the parent window and the
// control's rectangle in it.
struct IOleInPlaceSite : IUnknown {
    static constexpr IID kIid = MakeGuid("{00000119-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual HRESULT GetWindow(HWND* parent) noexcept = 0;
    virtual HRESULT GetWindowContext(RECT* position) noexcept = 0;
    virtual HRESULT OnInPlaceActivate() noexcept = 0;
    virtual HRESULT OnInPlaceDeactivate() noexcept = 0;

protected:
    ~IOleInPlaceSite() = default;
};

struct IOleObject : IUnknown {
    static constexpr IID kIid = MakeGuid("{00000112-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual HRESULT SetClientSite(IOleClientSite* site) noexcept = 0;
    virtual HRESULT GetClientSite(IOleClientSite** site) noexcept = 0;
    // parent and position may be null: the in-place site then gives them.
    virtual HRESULT DoVerb(LONG verb, IOleClientSite* site, HWND parent, const RECT* position) noexcept = 0;
    virtual HRESULT Close(DWORD saveOption) noexcept = 0;
    virtual HRESULT GetUserClassID(CLSID* clsid) noexcept = 0;
    virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) noexcept = 0;

protected:
    ~IOleObject() = default;
};

struct IOleInPlaceObject : IUnknown {
    static constexpr IID kIid = MakeGuid("{00000113-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual HRESULT GetWindow(HWND* window) noexcept = 0;
    virtual HRESULT InPlaceDeactivate() noexcept = 0;
    virtual HRESULT SetObjectRects(const RECT* position, const RECT* clip) noexcept = 0;

protected:
    ~IOleInPlaceObject() = default;
};

// Drawing without a display: into a caller's bitmap.
struct IViewObject : IUnknown {
    static constexpr IID kIid = MakeGuid("{0000010D-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    // bounds: where the control is drawn in the target, in its pixels.
    virtual HRESULT Draw(DWORD aspect, gfx::Bitmap* target, const RECT* bounds) noexcept = 0;

protected:
    ~IViewObject() = default;
};

// A counted array of GUIDs; the callee allocates pElems with CoTaskMemAlloc
// and the caller frees it with CoTaskMemFree.
struct CAUUID {
    ULONG cElems;
    GUID* pElems;
};

// The property pages an object shows, as class ids, for a host that opens
// them in a frame of its own.
struct ISpecifyPropertyPages : IUnknown {
    static constexpr IID kIid = MakeGuid("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    virtual HRESULT GetPages(CAUUID* pages) noexcept = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};

struct IPersist : IUnknown {
    static constexpr IID kIid = MakeGuid("{0000010C-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual HRESULT GetClassID(CLSID* clsid) noexcept = 0;

protected:
    ~IPersist() = default;
};

struct IPersistStreamInit : IPersist {
    static constexpr IID kIid = MakeGuid("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
    using Base = IPersist;

    // S_OK when changed since the last save, else S_FALSE.
    virtual HRESULT IsDirty() noexcept = 0;
    virtual HRESULT Load(IStream* stream) noexcept = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) noexcept = 0;
    virtual HRESULT GetSizeMax(ULONGLONG* size) noexcept = 0;
    virtual HRESULT InitNew() noexcept = 0;

protected:
    ~IPersistStreamInit() = default;
};

struct IErrorLog;

struct IPropertyBag : IUnknown {
    static constexpr IID kIid = MakeGuid("{55272A00-42CB-11CE-8135-00AA004BB851}");
    using Base = IUnknown;

    // value->vt names the type wanted (VT_EMPTY: any); E_INVALIDARG for a
    // name the bag does not hold.
    virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) noexcept = 0;
    virtual HRESULT Write(LPCOLESTR name, VARIANT* value) noexcept = 0;

protected:
    ~IPropertyBag() = default;
};

struct IPersistPropertyBag : IPersist {
    static constexpr IID kIid = MakeGuid("{37D84F60-42CB-11CE-8135-00AA004BB851}");
    using Base = IPersist;

    virtual HRESULT InitNew() noexcept = 0;
    virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) noexcept = 0;
    virtual HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) noexcept = 0;

protected:
    ~IPersistPropertyBag() = default;
};

}  // namespace kelm::com
