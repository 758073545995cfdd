/*
 * Implements the framework side of a control: the COM interface methods that hosts call, each of
 * which first refuses calls from a foreign thread, then turns them into the control's virtual
 * hooks. IDispatch calls go to the dispatch map; activation verbs create, move or destroy the
 * ControlWindow and tell the in-place site; drawing wraps a caller's bitmap in a Graphics object
 * whose origin is shifted to the control's corner. Streams, property bags, defaults and size
 * queries all run the same DoPropExchange over a different exchange object, and loading or
 * resetting clears the modified flag. Calls that could let a host's callback drop the last
 * reference hold one of their own for the length of the call.
 */
#include "platform/com/OleControl.h"

#include <algorithm>
#include <new>

#include "platform/com/TaskMemory.h"

namespace kelm::com {

namespace {
// The upper limit on the value count read from a stream header; a larger count fails before
// anything is allocated.
constexpr std::size_t kMaxPersistedValues = 4096;

// What a framework call throws becomes its result.
template <class F>
HRESULT Guarded(F&& call) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
}  // namespace

// Returns from the calling method before any effect, which is how every guarded method refuses
// callers from another thread.
#define KELM_CHECK_THREAD() \
    if (!IsOwnThread()) return RPC_E_WRONG_THREAD

COleControl::COleControl(const DispatchMapBase& dispatchMap, const MemberTable& events, const CLSID& clsid,
                         DWORD miscStatus)
    : m_dispatchMap(dispatchMap),
      m_clsid(clsid),
      m_miscStatus(miscStatus),
      m_events(*GetUnknown(), *this, events.Iid()) {}

COleControl::~COleControl() {
    // Setting the flag first makes FireEvent refuse while teardown runs; the window goes before
    // the sinks are disconnected.
    m_destroying = true;
    m_window.reset();
    m_events.UnadviseAll();
}

win::LRESULT COleControl::WindowProc(win::UINT, win::WPARAM, win::LPARAM) { return 0; }
void COleControl::OnDraw(gfx::Graphics&, const RECT&, const RECT&) {}
HRESULT COleControl::OnProperties() { return E_NOTIMPL; }

void COleControl::DoPropExchange(PropExchange& px) {
    // The stock state is the extent, stored under _ExtentX and _ExtentY with 0 as the default for
    // each.
    px.ExchangeLong("_ExtentX", &m_extentWidth, 0);
    px.ExchangeLong("_ExtentY", &m_extentHeight, 0);
}

void COleControl::OnResetState() {
    // An exchange made for defaults, so each value the control exchanges is set to its default.
    StreamPropExchange px = StreamPropExchange::ForDefaults();
    DoPropExchange(px);
}

HRESULT COleControl::GetTypeInfoCount(UINT* count) noexcept {
    KELM_CHECK_THREAD();
    return m_dispatchMap.GetTypeInfoCount(count);
}

HRESULT COleControl::GetTypeInfo(UINT index, LCID, ITypeInfo** info) noexcept {
    KELM_CHECK_THREAD();
    return m_dispatchMap.GetTypeInfo(index, info);
}

HRESULT COleControl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept {
    KELM_CHECK_THREAD();
    return m_dispatchMap.GetIDsOfNames(iid, names, count, ids);
}

HRESULT COleControl::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* excepInfo, UINT* argErr) noexcept {
    KELM_CHECK_THREAD();
    // Only IID_NULL is accepted; every other interface id fails before any member runs.
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    // A member may fire an event whose handler releases the control.
    const ComPtr<IUnknown> keep(GetUnknown());
    return m_dispatchMap.InvokeOn(*this, id, flags, params, result, excepInfo, argErr);
}

HRESULT COleControl::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept {
    // The out pointer is cleared before the thread check, so even a refused caller is left with
    // null.
    if (points) *points = nullptr;
    KELM_CHECK_THREAD();
    // The event interface's connection point is the only one the control offers.
    ConnectionPoint* all[] = {&m_events};
    return EnumConnectionPointsIn(all, points);
}

HRESULT COleControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept {
    KELM_CHECK_THREAD();
    ConnectionPoint* points[] = {&m_events};
    return FindConnectionPointIn(points, iid, point);
}

HRESULT COleControl::SetClientSite(IOleClientSite* site) noexcept {
    KELM_CHECK_THREAD();
    m_site = ComPtr<IOleClientSite>(site);
    return S_OK;
}

HRESULT COleControl::GetClientSite(IOleClientSite** site) noexcept {
    KELM_CHECK_THREAD();
    return m_site.CopyTo(site);
}

// The rectangle comes from position, otherwise from the in-place site's window context; with
// neither available the call fails with E_INVALIDARG.
HRESULT COleControl::ActivateInPlace(IOleClientSite* site, HWND parent, const RECT* position) {
    if (site && site != m_site.Get()) m_site = ComPtr<IOleClientSite>(site);
    ComPtr<IOleInPlaceSite> inPlace;
    if (m_site) m_site.As(&inPlace);
    RECT rect{};
    if (position) {
        rect = *position;
    } else if (!inPlace || FAILED(inPlace->GetWindowContext(&rect))) {
        return E_INVALIDARG;
    }
    // A null parent is taken from the in-place site; if the site cannot supply one, the null
    // parent goes to Create.
    if (parent.IsNull() && inPlace) inPlace->GetWindow(&parent);
    // When the control is already active it only moves; the parent is not used, and the site is
    // not notified again.
    if (m_window) {
        m_window->SetPosition(rect);
        return S_OK;
    }
    try {
        m_window = std::make_unique<ControlWindow>(*this);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // A failed Create discards the window object, so GetWindow and GetControlWindow keep reporting
    // that the control is inactive.
    if (!m_window->Create(parent, rect)) {
        m_window.reset();
        return E_FAIL;
    }
    // The extent is the rectangle's size; for example {10, 20, 110, 70} gives a width of 100 and a
    // height of 50.
    m_extentWidth = rect.right - rect.left;
    m_extentHeight = rect.bottom - rect.top;
    // The site hears about activation only after the window exists.
    if (inPlace) inPlace->OnInPlaceActivate();
    return S_OK;
}

HRESULT COleControl::DoVerb(LONG verb, IOleClientSite* site, HWND parent, const RECT* position) noexcept {
    KELM_CHECK_THREAD();
    const ComPtr<IUnknown> keep(GetUnknown());
    try {
        switch (verb) {
        // These four verbs all lead to the same in-place activation; the control draws no
        // distinction between showing and UI activation.
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_UIACTIVATE:
        case OLEIVERB_INPLACEACTIVATE:
            return ActivateInPlace(site, parent, position);
        case OLEIVERB_PROPERTIES:
            return OnProperties();
        // Any other verb, including verbs numbered above zero, fails with E_NOTIMPL.
        default:
            return E_NOTIMPL;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// The save option is ignored; closing means only in-place deactivation.
HRESULT COleControl::Close(DWORD) noexcept {
    KELM_CHECK_THREAD();
    return InPlaceDeactivate();
}

HRESULT COleControl::GetUserClassID(CLSID* clsid) noexcept { return GetClassID(clsid); }

HRESULT COleControl::GetMiscStatus(DWORD, DWORD* status) noexcept {
    KELM_CHECK_THREAD();
    if (!status) return E_POINTER;
    *status = m_miscStatus;
    return S_OK;
}

HRESULT COleControl::GetWindow(HWND* window) noexcept {
    KELM_CHECK_THREAD();
    if (!window) return E_POINTER;
    *window = m_window ? m_window->GetHandle() : HWND{};
    return m_window ? S_OK : E_FAIL;
}

HRESULT COleControl::InPlaceDeactivate() noexcept {
    KELM_CHECK_THREAD();
    if (!m_window) return S_OK;
    // The window is destroyed before the site is told that the control is no longer active.
    m_window.reset();
    ComPtr<IOleInPlaceSite> inPlace;
    if (m_site && SUCCEEDED(m_site.As(&inPlace))) inPlace->OnInPlaceDeactivate();
    return S_OK;
}

HRESULT COleControl::SetObjectRects(const RECT* position, const RECT*) noexcept {
    KELM_CHECK_THREAD();
    if (!position) return E_POINTER;
    const ComPtr<IUnknown> keep(GetUnknown());
    // The extent follows the new rectangle even while inactive, so a later save records it.
    m_extentWidth = position->right - position->left;
    m_extentHeight = position->bottom - position->top;
    if (m_window) m_window->SetPosition(*position);
    return S_OK;
}

HRESULT COleControl::Draw(DWORD aspect, gfx::Bitmap* target, const RECT* bounds) noexcept {
    KELM_CHECK_THREAD();
    if (!target || !bounds) return E_INVALIDARG;
    // Only the content aspect is drawn; any other aspect fails after the pointer checks.
    if (aspect != DVASPECT_CONTENT) return E_NOTIMPL;
    const LONG width = bounds->right - bounds->left;
    const LONG height = bounds->bottom - bounds->top;
    // An empty or inverted rectangle is rejected, which also keeps the clip size positive.
    if (width <= 0 || height <= 0) return E_INVALIDARG;
    const ComPtr<IUnknown> keep(GetUnknown());
    return Guarded([&]() -> HRESULT {
        std::unique_ptr<gfx::Graphics> graphics = gfx::Graphics::FromImage(target);
        if (!graphics) return E_OUTOFMEMORY;
        // Clipping to bounds and then shifting the origin lets OnDraw paint from (0, 0); bounds of
        // {5, 5, 105, 55} give a clip at (5, 5) of 100 by 50 and a local rectangle of {0, 0, 100,
        // 50}.
        graphics->SetClip(gfx::Rect{bounds->left, bounds->top, width, height});
        graphics->TranslateTransform(static_cast<float>(bounds->left), static_cast<float>(bounds->top));
        const RECT local{0, 0, width, height};
        OnDraw(*graphics, local, local);
        return S_OK;
    });
}

HRESULT COleControl::GetClassID(CLSID* clsid) noexcept {
    KELM_CHECK_THREAD();
    if (!clsid) return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

HRESULT COleControl::IsDirty() noexcept {
    KELM_CHECK_THREAD();
    return m_modified ? S_OK : S_FALSE;
}

HRESULT COleControl::LoadFromBytes(std::vector<BYTE> bytes) {
    StreamPropExchange px = StreamPropExchange::ForLoading(std::move(bytes));
    DoPropExchange(px);
    // A successful load leaves the control unmodified.
    m_modified = false;
    return S_OK;
}

HRESULT COleControl::Load(IStream* stream) noexcept {
    KELM_CHECK_THREAD();
    if (!stream) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        BYTE head[4];
        ULONG read = 0;
        if (FAILED(stream->Read(head, 4, &read)) || read != 4) return E_FAIL;
        // The header holds the count as four little-endian bytes; 02 00 00 00 means 2 values, so
        // the buffer holds 4 + 2 × 4 = 12 bytes.
        const std::uint32_t count = head[0] | (head[1] << 8) | (head[2] << 16) | (std::uint32_t{head[3]} << 24);
        if (count > kMaxPersistedValues) return E_FAIL;
        std::vector<BYTE> bytes(4 + std::size_t{count} * 4);
        std::copy(head, head + 4, bytes.begin());
        // The limit on count keeps this product well inside ULONG, with at most 16384 bytes.
        const ULONG wanted = count * 4;
        // A count of zero skips the second read, leaving only the header to be exchanged.
        if (wanted > 0 && (FAILED(stream->Read(bytes.data() + 4, wanted, &read)) || read != wanted)) return E_FAIL;
        // The exchange receives the whole buffer, header included.
        return LoadFromBytes(std::move(bytes));
    });
}

HRESULT COleControl::Save(IStream* stream, BOOL clearDirty) noexcept {
    KELM_CHECK_THREAD();
    if (!stream) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        StreamPropExchange px = StreamPropExchange::ForSaving();
        DoPropExchange(px);
        const std::vector<BYTE> bytes = px.Bytes();
        ULONG written = 0;
        // One Write call is made; a shorter write than requested fails with STG_E_MEDIUMFULL, and
        // the dirty state is left as it was.
        const HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        if (FAILED(hr)) return hr;
        if (written != bytes.size()) return STG_E_MEDIUMFULL;
        if (clearDirty) m_modified = false;
        return S_OK;
    });
}

HRESULT COleControl::GetSizeMax(ULONGLONG* size) noexcept {
    KELM_CHECK_THREAD();
    if (!size) return E_POINTER;
    // The size is found by running a full save into memory; any exception, not only an allocation
    // failure, is reported as E_OUTOFMEMORY.
    try {
        StreamPropExchange px = StreamPropExchange::ForSaving();
        DoPropExchange(px);
        *size = px.Bytes().size();
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT COleControl::InitNew() noexcept {
    KELM_CHECK_THREAD();
    return Guarded([&]() -> HRESULT {
        // InitNew resets state through OnResetState, not through a loading exchange.
        OnResetState();
        m_modified = false;
        return S_OK;
    });
}

HRESULT COleControl::Load(IPropertyBag* bag, IErrorLog*) noexcept {
    KELM_CHECK_THREAD();
    if (!bag) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        BagPropExchange px(*bag, true);
        DoPropExchange(px);
        m_modified = false;
        return S_OK;
    });
}

HRESULT COleControl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) noexcept {
    KELM_CHECK_THREAD();
    if (!bag) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        BagPropExchange px(*bag, false);
        DoPropExchange(px);
        // Only saving checks px.Failed; loading from a bag succeeds whatever the exchange reports.
        if (px.Failed()) return E_FAIL;
        if (clearDirty) m_modified = false;
        return S_OK;
    });
}

HRESULT COleControl::GetPages(CAUUID* pages) noexcept {
    KELM_CHECK_THREAD();
    if (!pages) return E_POINTER;
    pages->cElems = 0;
    pages->pElems = nullptr;
    // With no pages the caller gets a zero count and a null array, and nothing is allocated.
    const std::span<const CLSID> ids = PropertyPageIds();
    if (ids.empty()) return S_OK;
    // The array goes to the caller, who frees it with CoTaskMemFree as CAUUID requires.
    auto* copy = static_cast<GUID*>(CoTaskMemAlloc(ids.size() * sizeof(GUID)));
    if (!copy) return E_OUTOFMEMORY;
    std::copy(ids.begin(), ids.end(), copy);
    // The output is filled in only after the copy, so an allocation failure leaves the zero count
    // and null array set above.
    pages->cElems = static_cast<ULONG>(ids.size());
    pages->pElems = copy;
    return S_OK;
}

LCID COleControl::AmbientLocaleID() {
    // The fallback used whenever there is no site, the site has no IDispatch, or the ambient read
    // or conversion fails.
    constexpr LCID kDefault = LOCALE_EN_US;
    ComPtr<IDispatch> ambient;
    if (!m_site || FAILED(m_site.As(&ambient))) return kDefault;
    Variant value;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // A property get with no arguments; a site without this ambient property yields the default.
    if (FAILED(ambient->Invoke(DISPID_AMBIENT_LOCALEID, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                               nullptr))) {
        return kDefault;
    }
    Variant id;
    // The ambient value may come in any type; it is converted to a 32-bit unsigned value, and a
    // value that cannot convert yields the default.
    if (FAILED(VariantChangeType(&id, &value, 0, VT_UI4))) return kDefault;
    return id.ulVal;
}

#undef KELM_CHECK_THREAD

}  // namespace kelm::com
