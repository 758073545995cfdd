/*
 * Turns ink collector events for up to ten cursors into down, move and up packets on the
 * collector's event thread, and hands them to the window's thread through a locked queue.
 * OnCursorDown claims a cursor slot and reads the stroke's packet layout. OnNewPackets decodes
 * each packet's position, pressure and time by that layout, marks the first as a down and keeps
 * the last values. OnStroke frees the slot and queues an up carrying those values. Each queued
 * packet posts one drain message to the driver's window, whose Pump takes packets off in batches
 * through DequeueBatch.
 */
#include "input/CTabletEventHandler.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string_view>

#include "input/InputMessages.h"
#include "input/TabletPCDriver.h"
#include "platform/com/Bstr.h"
#include "platform/com/FreeThreadedMarshaler.h"
#include "platform/com/SafeArray.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"

namespace kelm {

namespace {

// Compares a UTF-16 BSTR to a narrow property name one code unit at a time, so the lengths must
// match and each char is compared with the char16_t at its position.
bool NameIs(com::BSTR name, const char* property) {
    const std::u16string_view text = com::BstrView(name);
    const std::string_view wanted(property);
    return text.size() == wanted.size() && std::equal(text.begin(), text.end(), wanted.begin());
}

// A packet's timer tick holds the low 31 bits of its sample's time on the
// GetTickMs scale. The sample happened before now, so now places it: the
// time of the movement, however late the packet is read.
std::uint64_t TimeOfTimerTick(com::LONG timerTick) {
    const std::uint64_t now = win::GetTickMs();
    // Masking the difference to 31 bits takes the age modulo 2^31, so a tick from before the low
    // bits wrapped still gives a small age: now 0x80000005 and tick 0x7FFFFFFF give 6.
    const std::uint64_t age = (now - static_cast<std::uint32_t>(timerTick)) & 0x7FFFFFFFu;
    // Just after start, when now is smaller than the computed age, the sample is dated now rather
    // than wrapping below zero.
    return age <= now ? now - age : now;
}

}  // namespace

CTabletEventHandler::~CTabletEventHandler() {
    // The base destructor repeats both steps; its Unadvise then finds no connection point and
    // returns S_FALSE.
    Unadvise();
    m_marshaler.Reset();
}

com::HRESULT CTabletEventHandler::Init(TabletPCDriver* driver) {
    m_driver = driver;
    // The marshaler is created with this object as its outer unknown and kept in m_marshaler,
    // through which QueryInterface answers IMarshal.
    return com::CoCreateFreeThreadedMarshaler(static_cast<com::IDispatch*>(this), m_marshaler.ReleaseAndGetAddressOf());
}

CursorSlot* CTabletEventHandler::FindCursorSlot(std::int32_t cursorId) {
    // Prefers the slot already bound to this id, active or not, and otherwise claims the first
    // inactive slot by rebinding its id. The claimed slot becomes active only in OnCursorDown, so
    // null means all ten slots are active under other ids.
    for (CursorSlot& slot : m_cursors) {
        if (slot.cursorId == cursorId) {
            return &slot;
        }
    }
    for (CursorSlot& slot : m_cursors) {
        if (!slot.active) {
            slot.cursorId = cursorId;
            return &slot;
        }
    }
    return nullptr;  // ten other cursors are down
}

CursorSlot* CTabletEventHandler::FindCursorSlot(ink::IInkCursor* cursor) {
    com::LONG id = 0;
    // A cursor whose id cannot be read gets no slot, so its event is dropped.
    if (cursor == nullptr || com::FAILED(cursor->get_Id(&id))) {
        return nullptr;
    }
    return FindCursorSlot(id);
}

void CTabletEventHandler::OnCursorDown(ink::IInkCursor* cursor, ink::IInkStrokeDisp* stroke) {
    CursorSlot* slot = FindCursorSlot(cursor);
    if (slot == nullptr) {
        return;
    }
    slot->active = true;
    // Phase 1 makes the next packet that OnNewPackets decodes a down.
    slot->phase = 1;
    ReadPacketMetrics(*slot, stroke);
}

void CTabletEventHandler::ReadPacketMetrics(CursorSlot& slot, ink::IInkStrokeDisp* stroke) {
    // Each stroke reads its own description: a property this one lacks must
    // not keep an earlier stroke's position (a mouse after a pen).
    slot.pressureIndex = 0;
    slot.timerIndex = 0;
    slot.pressureMinimum = 0.0f;
    slot.pressureMaximum = 0.0f;
    slot.packetSize = 0;
    com::Variant description;
    // A stroke or description that cannot be read leaves packetSize 0, so ReadPackets takes each
    // event's data as one packet.
    if (stroke == nullptr || com::FAILED(stroke->get_PacketDescription(&description)) ||
        (description.vt & com::VT_ARRAY) == 0 || description.parray == nullptr) {
        return;
    }
    com::LONG lower = 0;
    com::LONG upper = -1;
    // If the bound calls fail, lower 0 and upper -1 give a count of 0 and nothing is set.
    com::SafeArrayGetLBound(description.parray, 1, &lower);
    com::SafeArrayGetUBound(description.parray, 1, &upper);
    const std::int64_t count = std::int64_t{upper} - lower + 1;
    // A description of one value cannot hold x and y, and the upper limit keeps the cast to int32
    // in range.
    if (count >= 2 && count <= std::numeric_limits<std::int32_t>::max()) {
        slot.packetSize = static_cast<std::int32_t>(count);
    }
    // With only x and y there is no position left for a timer or pressure.
    if (count < 3) {
        return;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const com::LONG at = static_cast<com::LONG>(lower + i);
        com::Bstr name;
        if (com::FAILED(com::SafeArrayGetElement(description.parray, &at, name.ReleaseAndGetAddressOf()))) {
            continue;
        }
        com::LONG minimum = 0;
        com::LONG maximum = 0;
        com::LONG units = 0;
        float resolution = 0.0f;
        const com::HRESULT metrics =
            stroke->GetPacketDescriptionPropertyMetrics(name.Get(), &minimum, &maximum, &units, &resolution);
        // Positions count from 0 in description order, and 0 means absent, so a property listed
        // first is read as missing. Metrics are asked for every name, but only pressure uses them.
        if (NameIs(name.Get(), ink::kPacketPropertyTimerTick)) {
            slot.timerIndex = static_cast<std::int32_t>(i);
        } else if (NameIs(name.Get(), ink::kPacketPropertyNormalPressure)) {
            // A range that cannot be read, or an empty one, means no pressure
            // rather than a division by zero.
            if (com::SUCCEEDED(metrics) && maximum > minimum) {
                // Example: a range 0..1023 is kept as floats, so ReadPackets maps a raw 512 to
                // about 0.5.
                slot.pressureIndex = static_cast<std::int32_t>(i);
                slot.pressureMinimum = static_cast<float>(minimum);
                slot.pressureMaximum = static_cast<float>(maximum);
            }
        }
    }
}

bool CTabletEventHandler::ReadPackets(const CursorSlot& slot, com::VARIANT* packetData,
                                      std::vector<_TabletPacketData>* packets) {
    // Only a VT_I4 safe array of at least two values, x and y, is decoded.
    if (packetData == nullptr || (packetData->vt & com::VT_ARRAY) == 0 || packetData->parray == nullptr) {
        return false;
    }
    com::SAFEARRAY* array = packetData->parray;
    com::VARTYPE elementType = com::VT_EMPTY;
    com::LONG lower = 0;
    com::LONG upper = -1;
    if (com::FAILED(com::SafeArrayGetVartype(array, &elementType)) || elementType != com::VT_I4 ||
        com::FAILED(com::SafeArrayGetLBound(array, 1, &lower)) || com::FAILED(com::SafeArrayGetUBound(array, 1, &upper))) {
        return false;
    }
    const std::int64_t count = std::int64_t{upper} - lower + 1;
    if (count < 2) {
        return false;
    }
    // Packets lie one after the other, each as long as the stroke's
    // description; without one the data is taken as a single packet.
    const std::int64_t stride = slot.packetSize >= 2 ? slot.packetSize : count;
    // Integer division drops a partial trailing packet: 10 values with a stride of 4 give two
    // packets, and the last two values are ignored.
    const std::int64_t packetCount = count / stride;
    if (packetCount < 1) {
        return false;
    }
    com::LONG* values = nullptr;
    // The data stays locked from here until SafeArrayUnaccessData; each later return unlocks it
    // first.
    if (com::FAILED(com::SafeArrayAccessData(array, reinterpret_cast<void**>(&values))) || values == nullptr) {
        return false;
    }
    try {
        packets->reserve(static_cast<std::size_t>(packetCount));
    } catch (const std::bad_alloc&) {
        com::SafeArrayUnaccessData(array);
        return false;
    }
    // Without a renderer, positions stay in ink space units.
    ink::IInkRenderer* renderer = m_driver != nullptr ? m_driver->GetRenderer() : nullptr;
    // An index at or past the stride would read into the next packet, so such a timer or pressure
    // is ignored.
    const bool timed = slot.timerIndex > 0 && slot.timerIndex < stride;
    for (std::int64_t k = 0; k < packetCount; ++k) {
        const com::LONG* packet = values + k * stride;
        com::LONG x = packet[0];
        com::LONG y = packet[1];
        if (renderer != nullptr) {
            // Converts the position in place, passing 0 as the device context.
            renderer->InkSpaceToPixel(0, &x, &y);
        }
        _TabletPacketData read;
        read.x = static_cast<float>(x);
        read.y = static_cast<float>(y);
        // -1 marks a packet without pressure.
        read.pressure = -1.0f;
        if (slot.pressureIndex > 0 && slot.pressureIndex < stride) {
            // Raw pressure is scaled to 0..1 by the stroke's range: with 0..1023 a raw 1023 gives
            // 1, and values outside the range are clamped.
            const float pressure = (static_cast<float>(packet[slot.pressureIndex]) - slot.pressureMinimum) /
                                   (slot.pressureMaximum - slot.pressureMinimum);
            read.pressure = std::clamp(pressure, 0.0f, 1.0f);
        }
        read.tiltX = 0.0f;
        read.tiltY = 0.0f;
        // Time 0 stands for a description without a timer tick.
        read.time = timed ? static_cast<double>(TimeOfTimerTick(packet[slot.timerIndex])) : 0.0;
        packets->push_back(read);  // room was made above
    }
    com::SafeArrayUnaccessData(array);
    return true;
}

void CTabletEventHandler::OnNewPackets(ink::IInkCursor* cursor, ink::IInkStrokeDisp*, com::LONG,
                                       com::VARIANT* packetData) {
    CursorSlot* slot = FindCursorSlot(cursor);
    if (slot == nullptr) {
        return;
    }
    std::vector<_TabletPacketData> packets;
    if (!ReadPackets(*slot, packetData, &packets)) {
        return;
    }
    // The first packet after OnCursorDown becomes the down and moves the slot to phase 2. Each
    // later packet, and any packet for a slot still in phase 0, is a move.
    for (_TabletPacketData& packet : packets) {
        packet.cursorId = slot->cursorId;
        if (slot->phase == 1) {
            packet.kind = kTabletPacketDown;
            slot->phase = 2;
        } else {
            packet.kind = kTabletPacketMove;
        }
        EnqueuePacket(packet);
        // The last packet's values are kept for the up that OnStroke queues.
        slot->lastX = packet.x;
        slot->lastY = packet.y;
        slot->lastPressure = packet.pressure;
        slot->lastTiltX = packet.tiltX;
        slot->lastTiltY = packet.tiltY;
        slot->lastTime = packet.time;
    }
}

void CTabletEventHandler::OnStroke(ink::IInkCursor* cursor, ink::IInkStrokeDisp*, com::VARIANT_BOOL*) {
    // This runs for every stroke event, before the slot lookup, so DeleteStrokes is called with a
    // null collection even for a cursor that has no slot.
    if (ink::IInkDisp* ink = m_driver != nullptr ? m_driver->GetInk() : nullptr; ink != nullptr) {
        ink->DeleteStrokes(nullptr);
    }
    CursorSlot* slot = FindCursorSlot(cursor);
    if (slot == nullptr) {
        return;
    }
    // Freeing the slot lets FindCursorSlot hand it to another cursor id. Its id stays until then,
    // so the same cursor gets it back first.
    slot->active = false;
    // A stroke that never queued a down has nothing to end: an up would carry
    // an earlier stroke's values.
    const bool hadDown = slot->phase == 2;
    slot->phase = 0;
    if (!hadDown) {
        return;
    }
    _TabletPacketData packet;
    packet.cursorId = slot->cursorId;
    packet.kind = kTabletPacketUp;
    packet.x = slot->lastX;
    packet.y = slot->lastY;
    packet.pressure = slot->lastPressure;
    packet.tiltX = slot->lastTiltX;
    packet.tiltY = slot->lastTiltY;
    packet.time = slot->lastTime;
    EnqueuePacket(packet);
}

void CTabletEventHandler::EnqueuePacket(const _TabletPacketData& packet) {
    // Pushing before posting means the queue already holds the packet when the window's thread
    // handles the message.
    m_queue.Push(packet);
    if (m_driver != nullptr && !m_driver->GetWindow().IsNull()) {
        // A failed post leaves the packet for the next drain.
        win::PostMessage(m_driver->GetWindow(), WM_PENCTRL_TABLET_PACKETS, 0, 0);
    }
}

std::size_t CTabletEventHandler::DequeueBatch(std::array<_TabletPacketData, kMaxBatch>* batch) {
    std::size_t taken = 0;
    // Stops at kMaxBatch or at an empty queue; packets left over wait for a later drain message,
    // since one was posted per packet.
    while (taken < kMaxBatch && m_queue.Pop(&(*batch)[taken])) {
        ++taken;
    }
    return taken;
}

}  // namespace kelm
