/*
 * Sets up an ink collector on the control's window, with the event handler as its sink, and
 * delivers queued pen packets to the listener on the window's thread. Attach configures the
 * collector step by step and enables it last. The handler then queues packets on the collector's
 * thread and posts drain messages, and each Pump takes one batch and calls the listener's down,
 * move or up for each packet. The destructor disables the collector before it unadvises and
 * releases it.
 */
#include "input/TabletPCDriver.h"

#include "input/InputMessages.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/ink/InkCollector.h"
#include "platform/win/Messages.h"
#include "view/TouchListener.h"

namespace kelm {

namespace {

// The packet properties the driver asks for, in this order.
constexpr const char* kDesiredProperties[] = {ink::kPacketPropertyX, ink::kPacketPropertyY,
                                              ink::kPacketPropertyTimerTick, ink::kPacketPropertyNormalPressure};

// X and Y come first, which ReadPackets relies on when it reads positions 0 and 1; the handler
// finds the timer and pressure by name in each stroke's actual description.
com::HRESULT PutDesiredPacketDescription(ink::IInkCollector& collector) {
    com::Variant description;
    description.parray = com::SafeArrayCreateVector(com::VT_BSTR, 0, std::size(kDesiredProperties));
    if (description.parray == nullptr) {
        return com::E_OUTOFMEMORY;
    }
    description.vt = com::VT_ARRAY | com::VT_BSTR;
    for (com::LONG i = 0; i < static_cast<com::LONG>(std::size(kDesiredProperties)); ++i) {
        com::Bstr name = com::Bstr::Adopt(com::BstrFromUtf8(kDesiredProperties[i]));
        // A failed conversion ends the description with E_OUTOFMEMORY before the collector is told
        // of it.
        if (name.Get() == nullptr) {
            return com::E_OUTOFMEMORY;
        }
        const com::HRESULT hr = com::SafeArrayPutElement(description.parray, &i, name.Get());
        if (com::FAILED(hr)) {
            return hr;
        }
    }
    return collector.put_DesiredPacketDescription(description);
}

}  // namespace

TabletPCDriver::TabletPCDriver() = default;

TabletPCDriver::~TabletPCDriver() {
    if (m_collector) {
        // Disabling joins the event delivery: after it no event runs, so the
        // sink, the queue and this driver may go.
        m_collector->put_Enabled(com::VARIANT_FALSE);
        m_handler.Unadvise();
        m_collector.Reset();
    }
    m_ink.Reset();
    m_renderer.Reset();
}

com::HRESULT TabletPCDriver::Attach(win::WindowHandle window, TouchListener* listener) {
    m_window = window;
    m_listener = listener;
    com::HRESULT hr = m_handler.Init(this);
    if (com::FAILED(hr)) {
        return hr;
    }
    hr = ink::CreateInkCollector(m_collector.ReleaseAndGetAddressOf());
    if (com::FAILED(hr)) {
        return hr;
    }
    // Each interest from CursorDown through CursorButtonUp, in enum order, is turned on; a single
    // refusal ends Attach.
    for (int interest = ink::ICEI_CursorDown; interest <= ink::ICEI_CursorButtonUp; ++interest) {
        hr = m_collector->SetEventInterest(static_cast<ink::InkCollectorEventInterest>(interest), com::VARIANT_TRUE);
        if (com::FAILED(hr)) {
            return hr;
        }
    }
    hr = PutDesiredPacketDescription(*m_collector);
    if (com::FAILED(hr)) {
        return hr;
    }
    // The sink is advised, and the ink and renderer it reads are fetched, while the collector is
    // still disabled, so all is in place before events start.
    hr = m_handler.Advise(m_collector.Get());
    if (com::FAILED(hr)) {
        return hr;
    }
    hr = m_collector->get_Ink(m_ink.ReleaseAndGetAddressOf());
    if (com::FAILED(hr)) {
        return hr;
    }
    hr = m_collector->get_Renderer(m_renderer.ReleaseAndGetAddressOf());
    if (com::FAILED(hr)) {
        return hr;
    }
    // With automatic redraw and dynamic rendering off, the collector draws no ink into the window.
    hr = m_collector->put_AutoRedraw(com::VARIANT_FALSE);
    if (com::FAILED(hr)) {
        return hr;
    }
    hr = m_collector->put_DynamicRendering(com::VARIANT_FALSE);
    if (com::FAILED(hr)) {
        return hr;
    }
    hr = m_collector->put_hWnd(window);
    if (com::FAILED(hr)) {
        return hr;
    }
    // Enabling comes last, so events start only once the window, sink and description are set.
    return m_collector->put_Enabled(com::VARIANT_TRUE);
}

void TabletPCDriver::Pump() {
    // A nested call, from a listener that pumps messages, only counts itself; the running call
    // reposts a drain message for it.
    if (m_pumping) {
        ++m_skippedPumps;
        return;
    }
    std::array<_TabletPacketData, CTabletEventHandler::kMaxBatch> batch;
    // Packets are taken off even when there is no listener, so they are dropped rather than left
    // queued.
    const std::size_t count = m_handler.DequeueBatch(&batch);
    TouchListener* listener = m_listener;
    if (listener == nullptr) {
        return;
    }
    // The weak copy outlives the driver: if a listener destroys the driver, m_alive goes with it
    // and alive expires.
    const std::weak_ptr<const bool> alive = m_alive;
    m_pumping = true;
    for (std::size_t i = 0; i < count; ++i) {
        const _TabletPacketData& packet = batch[i];
        const double timeMs = packet.time;
        switch (packet.kind) {
            case kTabletPacketDown:
                listener->OnTouchDown(packet.cursorId, packet.x, packet.y, packet.pressure, packet.tiltX, packet.tiltY,
                                      timeMs, nullptr);
                break;
            case kTabletPacketMove:
                listener->OnTouchMove(packet.cursorId, packet.x, packet.y, packet.pressure, packet.tiltX, packet.tiltY,
                                      timeMs, nullptr);
                break;
            case kTabletPacketUp:
                listener->OnTouchUp(packet.cursorId, packet.x, packet.y, packet.pressure, packet.tiltX, packet.tiltY,
                                    timeMs, nullptr);
                break;
            // An unknown kind is skipped without the liveness check, since no listener ran for it.
            default:
                continue;
        }
        if (alive.expired()) {
            return;  // the listener ended the driver: nothing of it may be touched
        }
    }
    m_pumping = false;
    // Each skipped call took no packets while the queue may still hold some, so each gets its
    // drain message posted again.
    for (; m_skippedPumps > 0; --m_skippedPumps) {
        win::PostMessage(m_window, WM_PENCTRL_TABLET_PACKETS, 0, 0);
    }
}

}  // namespace kelm
