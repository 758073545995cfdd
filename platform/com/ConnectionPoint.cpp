/*
 * Implements the connection point for one outgoing interface, together with snapshot enumerators
 * over connections and over an object's connection points. Advise queries each sink for the
 * point's interface and stores that reference with a new cookie under the mutex. Unadvise and
 * UnadviseAll take entries out under the lock and release them after it is dropped. FireDispatch
 * copies the sinks with references, then calls each one outside the lock. Enumerators copy their
 * items when they are made, so later Advise or Unadvise calls never change what they yield; a
 * point's AddRef and Release go to its owner.
 */
#include "platform/com/ConnectionPoint.h"

#include <algorithm>

#include "platform/com/ComObject.h"

namespace kelm::com {

namespace {
// One connection in a ConnectionEnum snapshot. The ComPtr keeps the sink alive while the
// enumerator exists, even after the sink is unadvised.
struct HeldConnection {
    ComPtr<IUnknown> sink;
    DWORD cookie;
};

// The snapshot keeps its own reference, so this extra AddRef is the one the caller of Next owns
// and must release through pUnk.
CONNECTDATA HandOut(const HeldConnection& connection) {
    connection.sink->AddRef();
    return CONNECTDATA{connection.sink.Get(), connection.cookie};
}

// For a ConnectionPoint this AddRef lands on the owner object, so each point handed out keeps the
// source object alive.
IConnectionPoint* HandOut(const ComPtr<IConnectionPoint>& point) {
    point->AddRef();
    return point.Get();
}

// An enumerator over a snapshot of items taken when it is made; HandOut
// gives the caller one item with a reference of its own.
template <class Interface, class Item, class Out>
class SnapshotEnum final : public ComObject<Interface> {
public:
    // The enumerator reads only its own copy, so it needs no lock and never touches the point.
    explicit SnapshotEnum(std::vector<Item> items) : m_items(std::move(items)) {}

    // Hands out up to count items from the current position. Example: 3 items at position 2,
    // Next(2) gives one item, *fetched 1, S_FALSE. A null out array is accepted only for count 0.
    HRESULT Next(ULONG count, Out* out, ULONG* fetched) noexcept override {
        if (!out && count > 0) return E_POINTER;
        ULONG n = 0;
        for (; n < count && m_position < m_items.size(); ++n, ++m_position) out[n] = HandOut(m_items[m_position]);
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) noexcept override {
        // Next and Skip never move the position past the end, so left cannot underflow. Example: 5
        // items at position 3, Skip(4) gives left 2, position 5, S_FALSE.
        const std::size_t left = m_items.size() - m_position;
        m_position += std::min<std::size_t>(left, count);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() noexcept override {
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(Interface** copy) noexcept override {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        try {
            // The clone takes the items and the current position, then moves on independently of
            // this enumerator.
            ComPtr<SnapshotEnum> clone = MakeCom<SnapshotEnum>(m_items);
            if (!clone) return E_OUTOFMEMORY;
            clone->m_position = m_position;
            *copy = clone.Detach();
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    std::vector<Item> m_items;
    std::size_t m_position = 0;
};

using ConnectionEnum = SnapshotEnum<IEnumConnections, HeldConnection, CONNECTDATA>;
using ConnectionPointEnum = SnapshotEnum<IEnumConnectionPoints, ComPtr<IConnectionPoint>, IConnectionPoint*>;
}  // namespace

// Releases any sinks still advised when the point itself is destroyed.
ConnectionPoint::~ConnectionPoint() { UnadviseAll(); }

// Only IUnknown and IConnectionPoint are answered here, and the AddRef counts on the owner.
HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** object) noexcept {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) noexcept {
    if (!iid) return E_POINTER;
    *iid = m_iid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) noexcept {
    if (!container) return E_POINTER;
    *container = &m_container;
    m_container.AddRef();
    return S_OK;
}

// The cookie is zeroed first, so every failure leaves 0, a value never issued. The reference from
// the sink's QueryInterface is the one stored in m_sinks and given back on Unadvise or
// UnadviseAll.
HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) noexcept {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    IUnknown* typed = nullptr;
    if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void**>(&typed))) || !typed) {
        return CONNECT_E_CANNOTCONNECT;
    }
    try {
        std::lock_guard lock(m_mutex);
        const DWORD next = m_nextCookie++;
        // Cookies skip 0 on wrap. Example: at 0xFFFFFFFF that cookie is issued, the counter wraps
        // to 0 and is set to 1.
        if (m_nextCookie == 0) m_nextCookie = 1;
        m_sinks.push_back(Sink{next, typed});
        *cookie = next;
        return S_OK;
    } catch (...) {
        // push_back failed, so the reference QueryInterface added has no owner and is dropped
        // here.
        typed->Release();
        return E_OUTOFMEMORY;
    }
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) noexcept {
    IUnknown* removed = nullptr;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_sinks.begin(), m_sinks.end(), [&](const Sink& s) { return s.cookie == cookie; });
        if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
        removed = it->sink;
        m_sinks.erase(it);
    }
    // Outside the lock: a sink's release may call back into this point.
    removed->Release();
    return S_OK;
}

void ConnectionPoint::UnadviseAll() noexcept {
    // Swapping empties m_sinks in one step under the lock. Sinks advised while the releases below
    // run stay advised.
    std::vector<Sink> removed;
    {
        std::lock_guard lock(m_mutex);
        removed.swap(m_sinks);
    }
    for (const Sink& s : removed) s.sink->Release();
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) noexcept {
    if (!connections) return E_POINTER;
    *connections = nullptr;
    try {
        std::vector<HeldConnection> held;
        {
            std::lock_guard lock(m_mutex);
            held.reserve(m_sinks.size());
            for (const Sink& s : m_sinks) held.push_back(HeldConnection{ComPtr<IUnknown>(s.sink), s.cookie});
        }
        ComPtr<ConnectionEnum> e = MakeCom<ConnectionEnum>(std::move(held));
        if (!e) return E_OUTOFMEMORY;
        *connections = e.Detach();
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

bool ConnectionPoint::HasSinks() const {
    std::lock_guard lock(m_mutex);
    return !m_sinks.empty();
}

bool ConnectionPoint::IsAdvised(DWORD cookie) const {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_sinks.begin(), m_sinks.end(), [&](const Sink& s) { return s.cookie == cookie; });
}

// The copy is made under the lock and the calls run outside it, so a sink may Advise, Unadvise or
// fire again from its handler without deadlock.
HRESULT ConnectionPoint::FireDispatch(DISPID dispid, DISPPARAMS* params) noexcept {
    struct Entry {
        DWORD cookie;
        ComPtr<IUnknown> sink;
    };
    // Most sources have one or two sinks: no allocation for those.
    Entry inlineEntries[4];
    std::vector<Entry> heapEntries;
    Entry* entries = inlineEntries;
    std::size_t count = 0;
    try {
        std::lock_guard lock(m_mutex);
        count = m_sinks.size();
        if (count > std::size(inlineEntries)) {
            // More than four sinks need heap storage; a failed resize returns E_OUTOFMEMORY before
            // any sink is called.
            heapEntries.resize(count);
            entries = heapEntries.data();
        }
        for (std::size_t i = 0; i < count; ++i) entries[i] = Entry{m_sinks[i].cookie, ComPtr<IUnknown>(m_sinks[i].sink)};
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (count == 0) return S_OK;
    // This point is a member of the owner, so the owner must outlive the loop below.
    const ComPtr<IUnknown> keepOwner(&m_owner);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    for (std::size_t i = 0; i < count; ++i) {
        // This takes the lock again for each sink. It skips a sink that an earlier sink unadvised,
        // and also one re-advised meanwhile, since that gets a new cookie.
        if (!IsAdvised(entries[i].cookie)) continue;
        // Sinks of a dispinterface are IDispatch implementations.
        auto* sink = static_cast<IDispatch*>(static_cast<void*>(entries[i].sink.Get()));
        sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params ? params : &none, nullptr, nullptr,
                     nullptr);
    }
    return S_OK;
}

// Returns the first point whose interface matches; the AddRef on it counts on the owner.
HRESULT FindConnectionPointIn(std::span<ConnectionPoint* const> points, REFIID iid, IConnectionPoint** point) noexcept {
    if (!point) return E_POINTER;
    *point = nullptr;
    for (ConnectionPoint* p : points) {
        if (p->Iid() == iid) {
            p->AddRef();
            *point = p;
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT EnumConnectionPointsIn(std::span<ConnectionPoint* const> points, IEnumConnectionPoints** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
        std::vector<ComPtr<IConnectionPoint>> held(points.begin(), points.end());
        ComPtr<ConnectionPointEnum> e = MakeCom<ConnectionPointEnum>(std::move(held));
        if (!e) return E_OUTOFMEMORY;
        *out = e.Detach();
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace kelm::com
