#pragma once

#include <mutex>
#include <span>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"

namespace kelm::com {

struct IConnectionPointContainer;

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
    static constexpr IID kIid = MakeGuid("{B196B287-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    // The references handed out belong to the caller.
    virtual HRESULT Next(ULONG count, CONNECTDATA* data, ULONG* fetched) noexcept = 0;
    virtual HRESULT Skip(ULONG count) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
    virtual HRESULT Clone(IEnumConnections** copy) noexcept = 0;

protected:
    ~IEnumConnections() = default;
};

struct IConnectionPoint : IUnknown {
    static constexpr IID kIid = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    virtual HRESULT GetConnectionInterface(IID* iid) noexcept = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) noexcept = 0;
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) noexcept = 0;
    virtual HRESULT Unadvise(DWORD cookie) noexcept = 0;
    virtual HRESULT EnumConnections(IEnumConnections** connections) noexcept = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
    static constexpr IID kIid = MakeGuid("{B196B285-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    // The references handed out belong to the caller.
    virtual HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) noexcept = 0;
    virtual HRESULT Skip(ULONG count) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** copy) noexcept = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID kIid = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) noexcept = 0;
    // CONNECT_E_NOCONNECTION for an interface the object does not source.
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// The connection point for one outgoing dispinterface, a member of the
// object that sources the events. It counts its references on that object,
// so a host that holds it keeps the object alive. Sinks may be advised and
// removed from any thread.
class ConnectionPoint final : public IConnectionPoint {
public:
    // owner: the source object's identity; container: its container interface.
    ConnectionPoint(IUnknown& owner, IConnectionPointContainer& container, const IID& iid) noexcept
        : m_owner(owner), m_container(container), m_iid(iid) {}
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;
    ~ConnectionPoint();

    HRESULT QueryInterface(REFIID iid, void** object) noexcept override;
    ULONG AddRef() noexcept override { return m_owner.AddRef(); }
    ULONG Release() noexcept override { return m_owner.Release(); }

    HRESULT GetConnectionInterface(IID* iid) noexcept override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) noexcept override;
    // CONNECT_E_CANNOTCONNECT when the sink does not implement the interface.
    HRESULT Advise(IUnknown* sink, DWORD* cookie) noexcept override;
    HRESULT Unadvise(DWORD cookie) noexcept override;
    HRESULT EnumConnections(IEnumConnections** connections) noexcept override;

    const IID& Iid() const { return m_iid; }
    bool HasSinks() const;

    // Calls the member on every sink advised when the call starts, in the
    // order they were advised, skipping one that is removed meanwhile. The
    // owner is kept alive throughout, so a sink may release it; the owner
    // must not fire from its destructor. Sinks' results are ignored.
    HRESULT FireDispatch(DISPID dispid, DISPPARAMS* params) noexcept;
    // Drops every sink.
    void UnadviseAll() noexcept;

private:
    struct Sink {
        DWORD cookie;
        IUnknown* sink;  // the sink's interface of m_iid, one reference
    };
    bool IsAdvised(DWORD cookie) const;

    IUnknown& m_owner;
    IConnectionPointContainer& m_container;
    IID m_iid;
    mutable std::mutex m_mutex;
    std::vector<Sink> m_sinks;
    DWORD m_nextCookie = 1;
};

// FindConnectionPoint over an object's connection points.
HRESULT FindConnectionPointIn(std::span<ConnectionPoint* const> points, REFIID iid, IConnectionPoint** point) noexcept;
// EnumConnectionPoints over them: an enumerator that holds each point (and
// so the object) until it goes.
HRESULT EnumConnectionPointsIn(std::span<ConnectionPoint* const> points, IEnumConnectionPoints** out) noexcept;

inline constexpr const IID& IID_IConnectionPoint = IConnectionPoint::kIid;
inline constexpr const IID& IID_IConnectionPointContainer = IConnectionPointContainer::kIid;
inline constexpr const IID& IID_IEnumConnections = IEnumConnections::kIid;
inline constexpr const IID& IID_IEnumConnectionPoints = IEnumConnectionPoints::kIid;

}  // namespace kelm::com
