#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/ink/InkInterfaces.h"

namespace kelm {

// The sink of a collector's _IInkCollectorEvents: Invoke calls the event
// operation of the dispatch id. Its reference count counts nothing: the sink
// lives exactly as long as its owner, which unadvises it before it goes.
// Derived classes give the free-threaded marshaler (m_marshaler), so events
// reach the sink on the collector's thread as they are.
class InkCollectorEvents : public com::IDispatch {
public:
    InkCollectorEvents() = default;
    InkCollectorEvents(const InkCollectorEvents&) = delete;
    InkCollectorEvents& operator=(const InkCollectorEvents&) = delete;
    virtual ~InkCollectorEvents();

    com::HRESULT QueryInterface(com::REFIID iid, void** object) noexcept override;
    com::ULONG AddRef() noexcept override { return 1; }
    com::ULONG Release() noexcept override { return 1; }
    com::HRESULT GetTypeInfoCount(com::UINT*) noexcept override { return com::E_NOTIMPL; }
    com::HRESULT GetTypeInfo(com::UINT, com::LCID, com::ITypeInfo**) noexcept override { return com::E_NOTIMPL; }
    com::HRESULT GetIDsOfNames(com::REFIID, com::LPOLESTR*, com::UINT, com::LCID, com::DISPID*) noexcept override {
        return com::E_NOTIMPL;
    }
    // Always S_OK.
    com::HRESULT Invoke(com::DISPID id, com::REFIID iid, com::LCID lcid, com::WORD flags, com::DISPPARAMS* params,
                        com::VARIANT* result, com::EXCEPINFO* excepInfo, com::UINT* argErr) noexcept override;

    // The events; arguments may be null when an event arrives without them.
    virtual void OnStroke(ink::IInkCursor* cursor, ink::IInkStrokeDisp* stroke, com::VARIANT_BOOL* cancel);
    virtual void OnCursorDown(ink::IInkCursor* cursor, ink::IInkStrokeDisp* stroke);
    virtual void OnNewPackets(ink::IInkCursor* cursor, ink::IInkStrokeDisp* stroke, com::LONG packetCount,
                              com::VARIANT* packetData);
    // Every further event of the interface; does nothing.
    virtual void OnOtherEvent(com::DISPID id);

    // E_FAIL when already advised.
    com::HRESULT Advise(ink::IInkCollector* collector);
    com::HRESULT Unadvise();
    bool IsAdvised() const { return static_cast<bool>(m_point); }

protected:
    com::ComPtr<com::IUnknown> m_marshaler;  // the inner object's own IUnknown

private:
    com::ComPtr<com::IConnectionPoint> m_point;
    com::DWORD m_cookie = 0;
};

}  // namespace kelm
