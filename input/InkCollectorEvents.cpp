/*
 * Receives the ink collector's events as IDispatch calls and turns each into a typed virtual call
 * with its arguments unpacked. Advise finds the collector's _IInkCollectorEvents connection point
 * and registers this object there. Invoke, called on the collector's thread, checks the argument
 * count and types of the stroke, cursor-down and new-packets events before it calls OnStroke,
 * OnCursorDown or OnNewPackets, and sends every other id to OnOtherEvent. Unadvise, which the
 * destructor calls, drops the registration.
 */
#include "input/InkCollectorEvents.h"

#include "platform/com/FreeThreadedMarshaler.h"

namespace kelm {

namespace {

// The interface of an argument that carries an object, or null.
template <class I>
com::ComPtr<I> ObjectArgument(const com::VARIANT& argument) {
    com::IUnknown* object = nullptr;
    // Only VT_UNKNOWN and VT_DISPATCH carry an object; any other variant type, or an object
    // without interface I, gives an empty pointer.
    if (argument.vt == com::VT_UNKNOWN) {
        object = argument.punkVal;
    } else if (argument.vt == com::VT_DISPATCH) {
        object = argument.pdispVal;
    }
    com::ComPtr<I> result;
    if (object != nullptr) {
        object->QueryInterface(I::kIid, result.ReleaseAndGetVoidAddressOf());
    }
    return result;
}

}  // namespace

InkCollectorEvents::~InkCollectorEvents() {
    Unadvise();
    m_marshaler.Reset();
}

com::HRESULT InkCollectorEvents::QueryInterface(com::REFIID iid, void** object) noexcept {
    if (object == nullptr) {
        return com::E_POINTER;
    }
    *object = nullptr;
    // IUnknown, IDispatch and the events interface all resolve to the same IDispatch base.
    if (iid == com::IID_IUnknown || iid == com::IID_IDispatch || iid == ink::DIID__IInkCollectorEvents) {
        *object = static_cast<com::IDispatch*>(this);
        return com::S_OK;
    }
    // IMarshal is answered only after a derived class has created the marshaler.
    if (iid == com::IID_IMarshal && m_marshaler) {
        return m_marshaler->QueryInterface(iid, object);
    }
    return com::E_NOINTERFACE;
}

com::HRESULT InkCollectorEvents::Invoke(com::DISPID id, com::REFIID, com::LCID, com::WORD, com::DISPPARAMS* params,
                                        com::VARIANT*, com::EXCEPINFO*, com::UINT*) noexcept {
    // Arguments come last first.
    const com::UINT count = params != nullptr && params->rgvarg != nullptr ? params->cArgs : 0;
    // Returns null unless the event carries exactly `of` arguments. Since rgvarg is reversed,
    // position 0 of 3 is rgvarg[2].
    const auto argument = [&](com::UINT position, com::UINT of) -> const com::VARIANT* {
        return count == of ? &params->rgvarg[of - 1 - position] : nullptr;
    };
    switch (id) {
        case ink::DISPID_ICEStroke: {
            const com::VARIANT* cancel = argument(2, 3);
            // The ComPtr temporaries hold their references until the call returns, so the raw
            // pointers stay valid inside OnStroke.
            OnStroke(count == 3 ? ObjectArgument<ink::IInkCursor>(*argument(0, 3)).Get() : nullptr,
                     count == 3 ? ObjectArgument<ink::IInkStrokeDisp>(*argument(1, 3)).Get() : nullptr,
                     cancel != nullptr && cancel->vt == (com::VT_BOOL | com::VT_BYREF) ? cancel->pboolVal : nullptr);
            break;
        }
        case ink::DISPID_ICECursorDown:
            OnCursorDown(count == 2 ? ObjectArgument<ink::IInkCursor>(*argument(0, 2)).Get() : nullptr,
                         count == 2 ? ObjectArgument<ink::IInkStrokeDisp>(*argument(1, 2)).Get() : nullptr);
            break;
        case ink::DISPID_ICENewPackets: {
            // A wrong argument count still reaches OnNewPackets, with null arguments.
            if (count != 4) {
                OnNewPackets(nullptr, nullptr, 0, nullptr);
                break;
            }
            const com::VARIANT* packetCount = argument(2, 4);
            OnNewPackets(ObjectArgument<ink::IInkCursor>(*argument(0, 4)).Get(),
                         ObjectArgument<ink::IInkStrokeDisp>(*argument(1, 4)).Get(),
                         packetCount->vt == com::VT_I4 ? packetCount->lVal : 0,
                         const_cast<com::VARIANT*>(argument(3, 4)));
            break;
        }
        default:
            OnOtherEvent(id);
            break;
    }
    // No error is ever reported back to the collector.
    return com::S_OK;
}

void InkCollectorEvents::OnStroke(ink::IInkCursor*, ink::IInkStrokeDisp*, com::VARIANT_BOOL*) {}
void InkCollectorEvents::OnCursorDown(ink::IInkCursor*, ink::IInkStrokeDisp*) {}
void InkCollectorEvents::OnNewPackets(ink::IInkCursor*, ink::IInkStrokeDisp*, com::LONG, com::VARIANT*) {}
void InkCollectorEvents::OnOtherEvent(com::DISPID) {}

com::HRESULT InkCollectorEvents::Advise(ink::IInkCollector* collector) {
    if (m_point) {
        return com::E_FAIL;
    }
    if (collector == nullptr) {
        return com::E_POINTER;
    }
    com::ComPtr<com::IConnectionPointContainer> container;
    com::HRESULT hr = collector->QueryInterface(com::IID_IConnectionPointContainer, container.ReleaseAndGetVoidAddressOf());
    if (com::FAILED(hr)) {
        return hr;
    }
    com::ComPtr<com::IConnectionPoint> point;
    hr = container->FindConnectionPoint(ink::DIID__IInkCollectorEvents, point.ReleaseAndGetAddressOf());
    if (com::FAILED(hr)) {
        return hr;
    }
    hr = point->Advise(static_cast<com::IDispatch*>(this), &m_cookie);
    if (com::FAILED(hr)) {
        return hr;  // the point is released here
    }
    // m_point is set only after the point's Advise succeeds, so IsAdvised stays false after any
    // failure and a later Advise may retry.
    m_point = std::move(point);
    return com::S_OK;
}

com::HRESULT InkCollectorEvents::Unadvise() {
    if (!m_point) {
        return com::S_FALSE;
    }
    const com::HRESULT hr = m_point->Unadvise(m_cookie);
    // The point and cookie are cleared even when Unadvise fails, and its HRESULT is still
    // returned.
    m_point.Reset();
    m_cookie = 0;
    return hr;
}

}  // namespace kelm
