#pragma once

#include <memory>
#include <span>
#include <thread>

#include "platform/com/ComObject.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/ControlWindow.h"
#include "platform/com/DispatchMap.h"
#include "platform/com/Event.h"
#include "platform/com/OleInterfaces.h"
#include "platform/com/PropExchange.h"
#include "platform/gfx/Graphics.h"

namespace kelm::com {

// What a control gets from its framework: IDispatch over its dispatch map,
// its events through a connection point, in-place activation in a host's
// window, drawing into a bitmap, persistence through a stream or a property
// bag, the client site's ambient properties and the properties verb.
//
// The control is apartment-threaded: every interface call from another
// thread than the one that made it is refused with RPC_E_WRONG_THREAD before
// it has any effect (IUnknown and the connection point's Advise and
// Unadvise excepted).
// Window messages reach WindowProc (the message map), events leave through
// FireEvent; neither lets the control be destroyed under the running call
// when a host releases it from an event handler. No event is fired once
// the control's destruction has begun.
class COleControl : public ComObject<IDispatch, IConnectionPointContainer, IOleObject, IOleInPlaceObject,
                                     IViewObject, IPersistStreamInit, IPersistPropertyBag, ISpecifyPropertyPages> {
public:
    // IDispatch
    HRESULT GetTypeInfoCount(UINT* count) noexcept override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) noexcept override;
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) noexcept override;
    HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) noexcept override;
    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override;
    // IOleObject
    HRESULT SetClientSite(IOleClientSite* site) noexcept override;
    HRESULT GetClientSite(IOleClientSite** site) noexcept override;
    HRESULT DoVerb(LONG verb, IOleClientSite* site, HWND parent, const RECT* position) noexcept override;
    HRESULT Close(DWORD saveOption) noexcept override;
    HRESULT GetUserClassID(CLSID* clsid) noexcept override;
    HRESULT GetMiscStatus(DWORD aspect, DWORD* status) noexcept override;
    // IOleInPlaceObject (GetWindow also answers for the window's handle)
    HRESULT GetWindow(HWND* window) noexcept override;
    HRESULT InPlaceDeactivate() noexcept override;
    HRESULT SetObjectRects(const RECT* position, const RECT* clip) noexcept override;
    // IViewObject
    HRESULT Draw(DWORD aspect, gfx::Bitmap* target, const RECT* bounds) noexcept override;
    // IPersistStreamInit and IPersistPropertyBag
    HRESULT GetClassID(CLSID* clsid) noexcept override;
    HRESULT IsDirty() noexcept override;
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT GetSizeMax(ULONGLONG* size) noexcept override;
    HRESULT InitNew() noexcept override;
    HRESULT Load(IPropertyBag* bag, IErrorLog* log) noexcept override;
    HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) noexcept override;
    // ISpecifyPropertyPages: the control's PropertyPageIds.
    HRESULT GetPages(CAUUID* pages) noexcept override;

    // Services for the control.
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }
    bool IsModified() const { return m_modified; }
    // The host's locale (the site's ambient property), else 0x0409.
    LCID AmbientLocaleID();
    IDispatch* GetIDispatch() { return this; }
    // The control's window once in-place active, else null.
    ControlWindow* GetControlWindow() { return m_window.get(); }
    bool IsOwnThread() const { return std::this_thread::get_id() == m_thread; }
    bool IsDestroying() const { return m_destroying; }

    // Calls the event on every sink; nothing during destruction or from
    // another thread (E_UNEXPECTED).
    template <class... Args, class... Given>
    HRESULT FireEvent(const Event<Args...>& event, Given&&... given) noexcept {
        if (m_destroying || !IsOwnThread()) return E_UNEXPECTED;
        return com::FireEvent(m_events, event, std::forward<Given>(given)...);
    }

    // The message map: every message of the control's window. The default
    // handles nothing and returns 0.
    virtual win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

protected:
    friend class ControlWindow;

    // dispatchMap: the control's members; events: its event interface, whose
    // connection point it sources.
    COleControl(const DispatchMapBase& dispatchMap, const MemberTable& events, const CLSID& clsid, DWORD miscStatus);
    ~COleControl() override;

    void OnFinalRelease() noexcept override { m_destroying = true; }

    // Paints into graphics, whose origin is the control's top left; the
    // invalid rectangle is in the control's pixels. The default paints nothing.
    virtual void OnDraw(gfx::Graphics& graphics, const RECT& bounds, const RECT& invalid);
    // Exchanges the persistent state; the base exchanges the stock state
    // (the control's extent). A control exchanges its version first
    // (ExchangeVersion) and then calls the base.
    virtual void DoPropExchange(PropExchange& px);
    // Back to defaults: DoPropExchange with every value at its default.
    virtual void OnResetState();
    // The standard properties verb; E_NOTIMPL unless the control has pages.
    virtual HRESULT OnProperties();
    // The class ids of the control's property pages, in the order shown;
    // none by default.
    virtual std::span<const CLSID> PropertyPageIds() const { return {}; }

    void ExchangeVersion(PropExchange& px, DWORD version) { px.ExchangeVersion(&m_loadedVersion, version); }
    DWORD LoadedVersion() const { return m_loadedVersion; }

private:
    HRESULT ActivateInPlace(IOleClientSite* site, HWND parent, const RECT* position);
    HRESULT LoadFromBytes(std::vector<BYTE> bytes);

    const DispatchMapBase& m_dispatchMap;
    CLSID m_clsid;
    DWORD m_miscStatus;
    std::thread::id m_thread = std::this_thread::get_id();
    ConnectionPoint m_events;
    ComPtr<IOleClientSite> m_site;
    std::unique_ptr<ControlWindow> m_window;
    bool m_modified = false;
    bool m_destroying = false;
    DWORD m_loadedVersion = 0;
    LONG m_extentWidth = 0;
    LONG m_extentHeight = 0;
};

}  // namespace kelm::com
