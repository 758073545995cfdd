#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>

#include "recording/trackfile/ZVPT_Array.h"
#include "recording/trackfile/ZVPT_DataAtom.h"

namespace kelm {

// One stroke point as stored: six floats, 24 bytes.
struct ZVPT_StrokeDataEntry {
    float x;  // canvas pixels
    float y;
    float pressure;  // raw, -1 when the device reported none
    float tiltX;
    float tiltY;
    float timeMs;  // nearest float to the point's time
};

// A stored point the system can draw: every value finite and the position within
// +-2^24 canvas pixels, where floats still hold whole pixels.
inline bool ZVPT_IsLoadableStrokeEntry(const ZVPT_StrokeDataEntry& entry) {
    constexpr float kMaxCoordinate = 16777216.0f;
    return std::isfinite(entry.pressure) && std::isfinite(entry.tiltX) && std::isfinite(entry.tiltY) &&
           std::isfinite(entry.timeMs) && std::fabs(entry.x) <= kMaxCoordinate &&
           std::fabs(entry.y) <= kMaxCoordinate;  // false for NaN too
}

// 'zvpk', a stroke: cursor id (UI32), count (UI32), count entries; size 36 + 24 x count.
class ZVPT_StrokeDataAtom final : public ZVPT_DataAtom {
public:
    static constexpr std::uint64_t kEntryBytes = 24;

    // No entries; the builder sets the cursor id and appends them.
    ZVPT_StrokeDataAtom(std::uint64_t startTimeMs, std::uint64_t durationMs);
    // The count is capped by what the atom holds; storage for it is taken at once
    // up to a first step and beyond that grows with the entries actually read.
    // Entries that cannot be drawn are dropped; a short atom keeps the fields it holds.
    static std::unique_ptr<ZVPT_StrokeDataAtom> Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                       std::uint64_t size);

    int WriteFields(ZVPT_ByteStream& stream) override;
    std::uint64_t GetFieldsSize() override;
    int ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream) override;

    std::uint32_t GetCursorId() const { return m_cursorId; }
    void SetCursorId(std::uint32_t cursorId) { m_cursorId = cursorId; }
    const ZVPT_Array<ZVPT_StrokeDataEntry>& GetEntries() const { return m_entries; }
    // Appends an entry and brings the size up to date; cheapest before the atom
    // joins a parent, whose size then follows too.
    int AppendEntry(const ZVPT_StrokeDataEntry& entry);
    // The same for many entries, with one size update.
    int AppendEntries(std::span<const ZVPT_StrokeDataEntry> entries);
    int ReserveEntries(std::uint64_t count) { return m_entries.EnsureCapacity(count); }

private:
    explicit ZVPT_StrokeDataAtom(const ZVPT_ReadHeader& header);

    std::uint32_t m_cursorId = 0;
    ZVPT_Array<ZVPT_StrokeDataEntry> m_entries;
};

}  // namespace kelm
