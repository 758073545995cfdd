/*
 * Implements the ink collector: one COM object per window that gathers samples fed from any thread
 * and reports them as connection-point events on a thread of its own. put_Enabled registers the
 * collector by window in a process-wide registry, starts the event thread and, on the GTK thread,
 * attaches GtkInkInput; FeedInkToWindow finds the collector through the registry and queues a copy
 * of each report under the mutex. The event thread pops reports one at a time and turns them into
 * CursorDown, NewPackets and Stroke events per cursor, with cursor and stroke state only it
 * touches. StopDelivery undoes enabling in reverse order, dropping the registry's reference last.
 */
#include "platform/ink/InkCollector.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/ComObject.h"
#include "platform/com/SafeArray.h"
#include "platform/ink/GtkInkInput.h"
#include "platform/ink/InkObjects.h"
#include "platform/win/Backend.h"
#include "platform/win/Window.h"

namespace kelm::ink {

namespace {

// Any thread may set it through SetInkServiceFailure; CreateInkCollector reads it on each call.
std::atomic<HRESULT> g_serviceFailure{com::S_OK};

constexpr LONG kLongMax = std::numeric_limits<LONG>::max();

class InkCollector;

// The enabled collectors by window, each held by one reference while enabled.
class CollectorRegistry {
public:
    static CollectorRegistry& Instance() {
        static CollectorRegistry* registry = new CollectorRegistry();  // never destroyed: feeders may outlive statics
        return *registry;
    }
    // The registry holds the collector while it is enabled.
    bool Add(win::WindowHandle window, InkCollector* collector);
    void Remove(win::WindowHandle window, InkCollector* collector);
    com::ComPtr<InkCollector> Find(win::WindowHandle window);

private:
    static std::uint64_t Key(win::WindowHandle window) {
        // The generation fills the upper 32 bits and the index is OR'd into the lower ones:
        // generation 3, index 7 gives 0x0000000300000007, so a reused index with a new generation
        // is another key.
        return (std::uint64_t{window.generation} << 32) | window.index;
    }
    std::mutex m_mutex;
    std::map<std::uint64_t, com::ComPtr<InkCollector>> m_collectors;
};

class InkCollector final : public com::ComObject<IInkCollector, com::IConnectionPointContainer> {
public:
    InkCollector() noexcept
        : m_events(*GetUnknown(), *this, DIID__IInkCollectorEvents),
          m_ink(com::MakeCom<InkDisp>()),
          m_renderer(com::MakeCom<InkRenderer>()) {}
    ~InkCollector() override { StopDelivery(); }

    // False when either the ink or the renderer could not be made; CreateInkCollector then reports
    // E_OUTOFMEMORY.
    bool IsUsable() const { return m_ink && m_renderer; }

    HRESULT SetEventInterest(InkCollectorEventInterest interest, com::VARIANT_BOOL listen) noexcept override {
        if (interest < 0 || interest >= ICEI_Count) return com::E_INVALIDARG;
        // Atomic because the event thread reads interests while any thread may change them.
        m_interests[interest].store(listen != com::VARIANT_FALSE);
        return com::S_OK;
    }
    HRESULT GetEventInterest(InkCollectorEventInterest interest, com::VARIANT_BOOL* listen) noexcept override {
        if (listen == nullptr) return com::E_POINTER;
        if (interest < 0 || interest >= ICEI_Count) return com::E_INVALIDARG;
        *listen = m_interests[interest].load() ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return com::S_OK;
    }
    HRESULT put_DesiredPacketDescription(com::VARIANT description) noexcept override;
    HRESULT get_Ink(IInkDisp** ink) noexcept override { return com::ComPtr<IInkDisp>(m_ink).CopyTo(ink); }
    HRESULT get_Renderer(IInkRenderer** renderer) noexcept override {
        return com::ComPtr<IInkRenderer>(m_renderer).CopyTo(renderer);
    }
    // The collector draws nothing in either case: the view draws the ink.
    HRESULT put_AutoRedraw(com::VARIANT_BOOL) noexcept override { return com::S_OK; }
    HRESULT put_DynamicRendering(com::VARIANT_BOOL) noexcept override { return com::S_OK; }
    HRESULT put_hWnd(win::WindowHandle window) noexcept override {
        std::lock_guard lock(m_mutex);
        // The registry keys the collector by its window, so the window cannot change while
        // enabled.
        if (m_enabled) return com::E_UNEXPECTED;
        m_window = window;
        return com::S_OK;
    }
    HRESULT get_hWnd(win::WindowHandle* window) noexcept override {
        if (window == nullptr) return com::E_POINTER;
        std::lock_guard lock(m_mutex);
        *window = m_window;
        return com::S_OK;
    }
    HRESULT put_Enabled(com::VARIANT_BOOL enabled) noexcept override;
    HRESULT get_Enabled(com::VARIANT_BOOL* enabled) noexcept override {
        if (enabled == nullptr) return com::E_POINTER;
        std::lock_guard lock(m_mutex);
        *enabled = m_enabled ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return com::S_OK;
    }

    HRESULT EnumConnectionPoints(com::IEnumConnectionPoints**) noexcept override { return com::E_NOTIMPL; }
    HRESULT FindConnectionPoint(com::REFIID iid, com::IConnectionPoint** point) noexcept override {
        com::ConnectionPoint* const points[] = {&m_events};
        return com::FindConnectionPointIn(points, iid, point);
    }

    bool Feed(std::span<const InkSample> samples);

private:
    struct CursorState {
        com::ComPtr<InkCursor> cursor;
        com::ComPtr<InkStroke> stroke;
    };

    void EventLoop();
    void Deliver(const std::vector<InkSample>& report);
    void BeginStroke(const InkSample& sample, CursorState& state);
    void FireNewPackets(CursorState& state, std::span<const InkSample> packets);
    void FireWithCursorAndStroke(com::DISPID dispid, CursorState& state, com::VARIANT* extra, std::size_t extraCount);
    void StopDelivery();

    com::ConnectionPoint m_events;
    com::ComPtr<InkDisp> m_ink;
    com::ComPtr<InkRenderer> m_renderer;
    std::atomic<bool> m_interests[ICEI_Count] = {};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::vector<InkSample>> m_reports;  // under m_mutex
    // The properties new strokes ask for, read once at each stroke's start.
    std::vector<std::string> m_desired{kPacketPropertyX, kPacketPropertyY, kPacketPropertyNormalPressure};
    win::WindowHandle m_window;  // under m_mutex
    bool m_enabled = false;      // under m_mutex
    bool m_stopping = false;     // under m_mutex
    std::thread m_thread;
    std::unique_ptr<GtkInkInput> m_gtkInput;  // the window's thread only

    // The event thread's own.
    std::map<int, CursorState> m_cursors;
    LONG m_nextStrokeId = 1;
};

// try_emplace never replaces: false when the window already has a collector, which stays.
bool CollectorRegistry::Add(win::WindowHandle window, InkCollector* collector) {
    std::lock_guard lock(m_mutex);
    auto [at, added] = m_collectors.try_emplace(Key(window), collector);
    return added;
}

void CollectorRegistry::Remove(win::WindowHandle window, InkCollector* collector) {
    // May hold the last reference: released after the lock.
    com::ComPtr<InkCollector> removed;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_collectors.find(Key(window));
        // Only the collector that holds the entry may remove it, so a collector's late Remove
        // never evicts another's.
        if (found != m_collectors.end() && found->second.Get() == collector) {
            removed = std::move(found->second);
            m_collectors.erase(found);
        }
    }
}

// The returned pointer keeps the collector alive through the caller's Feed even if it is removed
// meanwhile.
com::ComPtr<InkCollector> CollectorRegistry::Find(win::WindowHandle window) {
    std::lock_guard lock(m_mutex);
    auto found = m_collectors.find(Key(window));
    return found != m_collectors.end() ? found->second : nullptr;
}

HRESULT InkCollector::put_DesiredPacketDescription(com::VARIANT description) noexcept {
    // Only an array of BSTRs is taken; anything else leaves the old description in place.
    if (description.vt != (com::VT_ARRAY | com::VT_BSTR) || description.parray == nullptr) return com::E_INVALIDARG;
    LONG lower = 0;
    LONG upper = -1;
    // An empty array gives upper below lower, so the loop adds nothing and new strokes get an
    // empty description.
    com::SafeArrayGetLBound(description.parray, 1, &lower);
    com::SafeArrayGetUBound(description.parray, 1, &upper);
    try {
        std::vector<std::string> desired;
        for (LONG i = lower; i <= upper; ++i) {
            com::Bstr name;
            // One unreadable element rejects the whole array, leaving m_desired unchanged.
            if (com::FAILED(com::SafeArrayGetElement(description.parray, &i, name.ReleaseAndGetAddressOf()))) {
                return com::E_INVALIDARG;
            }
            desired.push_back(com::Utf8FromBstr(name.Get()));
        }
        std::lock_guard lock(m_mutex);
        // Strokes already begun keep their descriptions; only strokes begun after this see the new
        // list.
        m_desired = std::move(desired);
    } catch (...) {
        return com::E_OUTOFMEMORY;
    }
    return com::S_OK;
}

HRESULT InkCollector::put_Enabled(com::VARIANT_BOOL enabled) noexcept {
    if (enabled == com::VARIANT_FALSE) {
        StopDelivery();
        return com::S_OK;
    }
    win::WindowHandle window;
    {
        std::lock_guard lock(m_mutex);
        // Enabling twice is a no-op; a collector without a window cannot register.
        if (m_enabled) return com::S_OK;
        if (m_window.IsNull()) return com::E_INVALIDARG;
        window = m_window;
    }
    // A thread that ended itself (disabled from inside an event) is joined first.
    if (m_thread.joinable()) m_thread.join();
    // Registered before the thread starts, so FeedInkToWindow can find the collector from this
    // point on.
    if (!CollectorRegistry::Instance().Add(window, this)) return com::E_FAIL;  // another collector has the window
    try {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
        m_enabled = true;
        // std::thread throws when it cannot start a thread; the catch below unregisters and
        // reports E_OUTOFMEMORY.
        m_thread = std::thread([this] { EventLoop(); });
    } catch (...) {
        std::lock_guard lock(m_mutex);
        m_enabled = false;
        CollectorRegistry::Instance().Remove(window, this);
        return com::E_OUTOFMEMORY;
    }
    // GTK input is attached only from the GTK thread and only for a window with a native widget;
    // on other threads samples come only through FeedInkToWindow.
    if (win::IsGtkThread()) {
        if (win::Window* host = win::Window::FromHandle(window); host != nullptr && host->GetNativeWidget() != nullptr) {
            m_gtkInput = GtkInkInput::Attach(host->GetNativeWidget(), window);
        }
    }
    return com::S_OK;
}

void InkCollector::StopDelivery() {
    // The GTK controllers go first so no new samples are fed while stopping.
    m_gtkInput.reset();
    win::WindowHandle window;
    {
        std::lock_guard lock(m_mutex);
        if (m_enabled) {
            m_enabled = false;
            m_stopping = true;
            window = m_window;
        }
        // Queued reports are dropped even if not enabled; the event thread delivers none of them.
        m_reports.clear();
    }
    m_wake.notify_all();
    // Called from inside an event, the event thread cannot join itself; it returns on its own once
    // woken, and the next put_Enabled joins it.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
    if (!window.IsNull()) {
        // Last: the registry's reference may be the last one.
        CollectorRegistry::Instance().Remove(window, this);
    }
}

bool InkCollector::Feed(std::span<const InkSample> samples) {
    if (samples.empty()) return true;
    try {
        // The copy is made outside the lock; an allocation failure returns false and queues
        // nothing.
        std::vector<InkSample> report(samples.begin(), samples.end());
        {
            std::lock_guard lock(m_mutex);
            if (!m_enabled) return false;
            m_reports.push_back(std::move(report));
        }
    } catch (...) {
        return false;
    }
    // Notified after the lock is released, so the woken event thread does not block on it at once.
    m_wake.notify_one();
    return true;
}

void InkCollector::EventLoop() {
    for (;;) {
        std::vector<InkSample> report;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_reports.empty(); });
            // Stopping wins over any queued report.
            if (m_stopping) return;
            report = std::move(m_reports.front());
            m_reports.pop_front();
        }
        // Delivered with the lock released, so handlers may call back into the collector and
        // feeders are not held up.
        Deliver(report);
    }
}

void InkCollector::Deliver(const std::vector<InkSample>& report) {
    // A report like [Down c2, Move c2, Move c2, Move c3, Up c2] gives CursorDown and one
    // NewPackets of three packets for c2, skips c3's move that has no stroke, then fires Stroke
    // for c2 and drops its cursor.
    for (std::size_t i = 0; i < report.size();) {
        const InkSample& sample = report[i];
        CursorState& state = m_cursors[sample.cursorId];
        if (!state.cursor) {
            state.cursor = com::MakeCom<InkCursor>(sample.cursorId);
            // A cursor that cannot be made ends delivery of the rest of this report.
            if (!state.cursor) return;
        }
        if (sample.kind == InkSampleKind::Up) {
            if (state.stroke) {
                com::VARIANT_BOOL cancel = com::VARIANT_FALSE;
                com::VARIANT cancelArg;
                com::VariantInit(&cancelArg);
                cancelArg.vt = com::VT_BOOL | com::VT_BYREF;
                cancelArg.pboolVal = &cancel;
                // The cancel flag lives on this stack frame, which outlives the call a handler may
                // write it through.
                if (m_interests[ICEI_Stroke].load()) FireWithCursorAndStroke(DISPID_ICEStroke, state, &cancelArg, 1);
            }
            // A lifted contact's cursor goes: touch gives every contact an id of its own.
            m_cursors.erase(sample.cursorId);
            ++i;
            continue;
        }
        if (sample.kind == InkSampleKind::Down) {
            BeginStroke(sample, state);
        } else if (!state.stroke) {
            ++i;  // a move that belongs to no stroke (the device lost its down)
            continue;
        }
        // The down's packet and the moves of the same cursor right after it
        // travel in one event.
        std::size_t end = i + 1;
        while (end < report.size() && report[end].cursorId == sample.cursorId &&
               report[end].kind == InkSampleKind::Move) {
            ++end;
        }
        // Each run fires one NewPackets: the down (if any) and the moves of the same cursor right
        // after it.
        FireNewPackets(state, std::span<const InkSample>(report).subspan(i, end - i));
        i = end;
    }
}

void InkCollector::BeginStroke(const InkSample& sample, CursorState& state) {
    std::vector<std::string> desired;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock, because put_DesiredPacketDescription may replace the list from
        // another thread meanwhile.
        desired = m_desired;
    }
    std::vector<PacketProperty> description;
    for (const std::string& name : desired) {
        // X, Y and timer tick span 0 to LONG's maximum; pressure enters only when the down's
        // sample has it, with that sample's range; unknown names are left out.
        if (name == kPacketPropertyX || name == kPacketPropertyY || name == kPacketPropertyTimerTick) {
            description.push_back({name, 0, kLongMax});
        } else if (name == kPacketPropertyNormalPressure && sample.hasPressure) {
            description.push_back({name, sample.pressureMinimum, sample.pressureMaximum});
        }
    }
    // Stroke ids count up from 1 across every cursor of this collector.
    state.stroke = com::MakeCom<InkStroke>(m_nextStrokeId++, std::move(description));
    if (!state.stroke) return;
    // The stroke joins the ink before CursorDown, so a handler already finds it there.
    m_ink->Add(state.stroke);
    if (m_interests[ICEI_CursorDown].load()) FireWithCursorAndStroke(DISPID_ICECursorDown, state, nullptr, 0);
}

void InkCollector::FireNewPackets(CursorState& state, std::span<const InkSample> packets) {
    // The stroke's description is used even for later packets, so a packet lacking pressure still
    // fills the pressure slot from its pressure field.
    if (!state.stroke || !m_interests[ICEI_NewPackets].load()) return;
    const std::vector<PacketProperty>& description = state.stroke->Description();
    com::SAFEARRAY* data = com::SafeArrayCreateVector(
        com::VT_I4, 0, static_cast<com::ULONG>(description.size() * packets.size()));
    if (data == nullptr) return;
    LONG* values = nullptr;
    com::SafeArrayAccessData(data, reinterpret_cast<void**>(&values));
    for (const InkSample& packet : packets) {
        for (const PacketProperty& property : description) {
            if (property.name == kPacketPropertyX) {
                *values++ = PixelToInk(packet.x);
            } else if (property.name == kPacketPropertyY) {
                *values++ = PixelToInk(packet.y);
            } else if (property.name == kPacketPropertyTimerTick) {
                *values++ = static_cast<LONG>(packet.timeMs & 0x7FFFFFFF);
            } else {
                *values++ = packet.pressure;
            }
        }
    }
    com::SafeArrayUnaccessData(data);
    com::VARIANT extra[2];  // last argument first: the data, then the count
    com::VariantInit(&extra[0]);
    extra[0].vt = com::VT_ARRAY | com::VT_I4;
    extra[0].parray = data;
    com::VariantInit(&extra[1]);
    extra[1].vt = com::VT_I4;
    extra[1].lVal = static_cast<LONG>(packets.size());
    FireWithCursorAndStroke(DISPID_ICENewPackets, state, extra, 2);
    // Clearing frees the array once the handlers have returned; the count needs no clearing.
    com::VariantClear(&extra[0]);
}

void InkCollector::FireWithCursorAndStroke(com::DISPID dispid, CursorState& state, com::VARIANT* extra,
                                           std::size_t extraCount) {
    // Room for two extra arguments plus stroke and cursor; extras come first because DISPPARAMS
    // holds the last argument first.
    com::VARIANT args[4];
    for (std::size_t i = 0; i < extraCount; ++i) args[i] = extra[i];
    com::VariantInit(&args[extraCount]);
    args[extraCount].vt = com::VT_UNKNOWN;
    // The variants borrow the pointers: state holds the references for the call's length, and args
    // are never cleared.
    args[extraCount].punkVal = state.stroke.Get();
    com::VariantInit(&args[extraCount + 1]);
    args[extraCount + 1].vt = com::VT_UNKNOWN;
    args[extraCount + 1].punkVal = state.cursor.Get();
    com::DISPPARAMS params{args, nullptr, static_cast<com::UINT>(extraCount + 2), 0};
    m_events.FireDispatch(dispid, &params);
}

}  // namespace

HRESULT CreateInkCollector(IInkCollector** collector) noexcept {
    if (collector == nullptr) return com::E_POINTER;
    *collector = nullptr;
    // A failure set through SetInkServiceFailure is returned before any collector is made.
    if (const HRESULT failure = g_serviceFailure.load(); com::FAILED(failure)) return failure;
    com::ComPtr<InkCollector> made = com::MakeCom<InkCollector>();
    if (!made || !made->IsUsable()) return com::E_OUTOFMEMORY;
    *collector = made.Detach();
    return com::S_OK;
}

void SetInkServiceFailure(HRESULT failure) noexcept { g_serviceFailure.store(failure); }

bool FeedInkToWindow(win::WindowHandle window, std::span<const InkSample> samples) {
    com::ComPtr<InkCollector> collector = CollectorRegistry::Instance().Find(window);
    // False when the window has no enabled collector or the collector is disabling.
    return collector && collector->Feed(samples);
}

}  // namespace kelm::ink
