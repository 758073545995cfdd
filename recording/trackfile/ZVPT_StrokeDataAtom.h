#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "recording/StrokePoint.h"
#include "recording/trackfile/ZVPT_Array.h"
#include "recording/trackfile/ZVPT_DataAtom.h"

namespace kelm {

// How a stroke atom read from a stream keeps its points.
enum class ZVPT_StrokeReadForm : std::uint8_t {
    // As the file stores them, for code that inspects or writes the atoms.
    kEntries,
    // As a stroke action holds them, for a load that rebuilds a history and
    // hands the points over without copying them.
    kHistoryPoints,
};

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
    static std::unique_ptr<ZVPT_StrokeDataAtom> Create(
        ZVPT_ByteStream& stream, std::uint32_t size32, std::uint64_t size,
        ZVPT_StrokeReadForm form = ZVPT_StrokeReadForm::kEntries);

    // An atom read in the history form has no entries and refuses to be written
    // (ZVPT_ERROR_INVALID_PARAMETER): its times are no longer the file's.
    int WriteFields(ZVPT_ByteStream& stream) override;
    std::uint64_t GetFieldsSize() override;
    int ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream) override;

    std::uint32_t GetCursorId() const { return m_cursorId; }
    void SetCursorId(std::uint32_t cursorId) { m_cursorId = cursorId; }
    ZVPT_StrokeReadForm GetReadForm() const { return m_readForm; }
    // Empty for an atom read in the history form.
    const ZVPT_Array<ZVPT_StrokeDataEntry>& GetEntries() const { return m_entries; }
    // The points of an atom read in the history form: the entries that can be
    // drawn, stamped as the recorder stamps them on a stroke that starts at the
    // low 32 bits of the start time. Empty in the entries form; a loader takes
    // them from here.
    std::vector<StrokePoint>& GetHistoryPoints() { return m_historyPoints; }
    // Appends an entry and brings the size up to date; cheapest before the atom
    // joins a parent, whose size then follows too.
    int AppendEntry(const ZVPT_StrokeDataEntry& entry);
    // The same for many entries, with one size update.
    int AppendEntries(std::span<const ZVPT_StrokeDataEntry> entries);
    int ReserveEntries(std::uint64_t count) { return m_entries.EnsureCapacity(count); }

private:
    ZVPT_StrokeDataAtom(const ZVPT_ReadHeader& header, ZVPT_StrokeReadForm form);

    int ReadHistoryPoints(ZVPT_ByteStream& stream, std::uint64_t& bytesLeft, std::uint64_t count);

    std::uint32_t m_cursorId = 0;
    ZVPT_StrokeReadForm m_readForm = ZVPT_StrokeReadForm::kEntries;
    ZVPT_Array<ZVPT_StrokeDataEntry> m_entries;
    std::vector<StrokePoint> m_historyPoints;
};

}  // namespace kelm
