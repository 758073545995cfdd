#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/InkCollectorEvents.h"
#include "input/LockQueue.h"
#include "input/TabletPacketData.h"

namespace kelm {

class TabletPCDriver;

// What the event handler keeps of one ink cursor.
struct CursorSlot {
    bool active = false;      // between the cursor's CursorDown and its Stroke
    std::int32_t phase = 0;   // 1 after CursorDown, 2 once the stroke's first packet was queued
    std::int32_t cursorId = -1;
    std::int32_t pressureIndex = 0;  // positions in the stroke's packets; 0: absent
    std::int32_t timerIndex = 0;
    std::int32_t packetSize = 0;     // values per packet in the stroke's description; 0: unknown
    float pressureMinimum = 0.0f;
    float pressureMaximum = 0.0f;
    float lastX = 0.0f;
    float lastY = 0.0f;
    float lastPressure = 0.0f;
    float lastTiltX = 0.0f;
    float lastTiltY = 0.0f;
    double lastTime = 0.0;
};

// The driver's event sink: on the collector's event thread it turns the
// collector's events into packets, queues them and posts one
// WM_PENCTRL_TABLET_PACKETS per packet to the driver's window.
class CTabletEventHandler final : public InkCollectorEvents {
public:
    static constexpr std::size_t kCursorSlotCount = 10;
    static constexpr std::size_t kMaxBatch = 32;

    CTabletEventHandler() = default;
    ~CTabletEventHandler() override;

    // Remembers the driver and aggregates the free-threaded marshaler.
    com::HRESULT Init(TabletPCDriver* driver);

    void OnCursorDown(ink::IInkCursor* cursor, ink::IInkStrokeDisp* stroke) override;
    void OnNewPackets(ink::IInkCursor* cursor, ink::IInkStrokeDisp* stroke, com::LONG packetCount,
                      com::VARIANT* packetData) override;
    void OnStroke(ink::IInkCursor* cursor, ink::IInkStrokeDisp* stroke, com::VARIANT_BOOL* cancel) override;

    // Takes up to kMaxBatch packets off the queue into `batch`; returns how many.
    std::size_t DequeueBatch(std::array<_TabletPacketData, kMaxBatch>* batch);

private:
    CursorSlot* FindCursorSlot(std::int32_t cursorId);
    CursorSlot* FindCursorSlot(ink::IInkCursor* cursor);
    void ReadPacketMetrics(CursorSlot& slot, ink::IInkStrokeDisp* stroke);
    // Every packet of the event's data, in order; false when the data cannot be read.
    bool ReadPackets(const CursorSlot& slot, com::VARIANT* packetData, std::vector<_TabletPacketData>* packets);
    void EnqueuePacket(const _TabletPacketData& packet);

    TabletPCDriver* m_driver = nullptr;
    LockQueue<_TabletPacketData> m_queue;
    std::array<CursorSlot, kCursorSlotCount> m_cursors{};  // the event thread's
};

}  // namespace kelm
