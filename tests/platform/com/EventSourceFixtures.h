/*
 * Test doubles for connection-point tests. Source exposes a single ConnectionPoint for kEventsIid
 * and counts its live instances in sourcesAlive. Sink is an IDispatch that records each Invoke's
 * DISPID and two arguments, then runs a hook the test sets. NotASink is a container with neither
 * the Sink's kEventsIid answer nor a connection point. PointOf fetches a source's point through
 * FindConnectionPoint, the same way a client would.
 */
#pragma once

#include <atomic>
#include <functional>

#include "platform/com/ComObject.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Event.h"

namespace kelm::com::testing {

// Raised in Source's constructor and lowered in its destructor, so comparing it before and after a
// test shows whether every source was destroyed; being inline, it is one counter across all test
// files.
inline std::atomic<int> sourcesAlive{0};

constexpr IID kEventsIid = MakeGuid("{0D4E8A61-5C2B-4F3A-8E19-7B6C5D4E3F21}");
// Its two parameter types, SHORT and FLOAT, match the two arguments Sink::Invoke reads from
// rgvarg.
inline const Event<SHORT, FLOAT> kPing{7, "Ping", {"status", "x"}};

// An event source with one connection point.
class Source final : public ComObject<IConnectionPointContainer> {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) noexcept override { return E_NOTIMPL; }
    // The single point goes to FindConnectionPointIn, which picks it by iid or fails for any other
    // interface.
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override {
        ConnectionPoint* points[] = {&m_point};
        return FindConnectionPointIn(points, iid, point);
    }
    ConnectionPoint& Point() { return m_point; }
    Source() { ++sourcesAlive; }
    ~Source() override { --sourcesAlive; }

private:
    // Safe to build from GetUnknown() and *this here, because the ComObject base is constructed
    // before any member.
    ConnectionPoint m_point{*GetUnknown(), *this, kEventsIid};
};

// A sink that records its calls and runs a hook inside each.
class Sink final : public ComObject<IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) noexcept override {
        calls.fetch_add(1);
        lastId = id;
        // DISPPARAMS holds arguments last to first, so rgvarg[1] is status and rgvarg[0] is x. Any
        // other argument count leaves the previous status and x in place.
        if (params->cArgs == 2) {
            lastStatus = params->rgvarg[1].iVal;
            lastX = params->rgvarg[0].fltVal;
        }
        // The hook runs after the call is recorded, so a hook that releases the source or
        // unadvises still leaves this call counted.
        if (hook) hook();
        return S_OK;
    }
    std::atomic<int> calls{0};
    DISPID lastId = 0;
    SHORT lastStatus = 0;
    FLOAT lastX = 0;
    std::function<void()> hook;

protected:
    // Answering kEventsIid with IDispatch is what lets a connection point that queries the sink
    // for the events interface accept it.
    void* FindInterface(REFIID iid) noexcept override {
        if (iid == kEventsIid) return static_cast<IDispatch*>(this);
        return ComObject::FindInterface(iid);
    }
};

// It has no FindInterface override, so it lacks the kEventsIid answer that Sink gives.
class NotASink final : public ComObject<IConnectionPointContainer> {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) noexcept override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID, IConnectionPoint**) noexcept override { return E_NOTIMPL; }
};

// The HRESULT is dropped, so callers must check the returned pointer.
inline ComPtr<IConnectionPoint> PointOf(Source* source) {
    ComPtr<IConnectionPoint> point;
    source->FindConnectionPoint(kEventsIid, point.ReleaseAndGetAddressOf());
    return point;
}

}  // namespace kelm::com::testing
