#include "recording/trackfile/ZVPT_StrokeDataAtom.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "recording/trackfile/ZVPT_BoundedRead.h"
#include "recording/trackfile/ZVPT_FourCC.h"

namespace kelm {

namespace {

constexpr float kMaxCoordinate = 16777216.0f;
constexpr std::uint32_t kEntriesPerBatch = 1024;

float FloatAt(const std::uint8_t* bytes) { return std::bit_cast<float>(ZVPT_BytesToUI32(bytes)); }

void PutFloat(float value, std::uint8_t* bytes) { ZVPT_UI32ToBytes(std::bit_cast<std::uint32_t>(value), bytes); }

}  // namespace

bool ZVPT_IsLoadableStrokeEntry(const ZVPT_StrokeDataEntry& entry) {
    return std::isfinite(entry.pressure) && std::isfinite(entry.tiltX) && std::isfinite(entry.tiltY) &&
           std::isfinite(entry.timeMs) && std::fabs(entry.x) <= kMaxCoordinate &&
           std::fabs(entry.y) <= kMaxCoordinate;  // false for NaN too
}

ZVPT_StrokeDataAtom::ZVPT_StrokeDataAtom(std::uint64_t startTimeMs, std::uint64_t durationMs)
    : ZVPT_DataAtom(ZVPT_ATOM_TYPE_ZVPK, startTimeMs, durationMs) {
    UpdateSize();
}

ZVPT_StrokeDataAtom::ZVPT_StrokeDataAtom(const ZVPT_ReadHeader& header)
    : ZVPT_DataAtom(ZVPT_ATOM_TYPE_ZVPK, header) {}

std::unique_ptr<ZVPT_StrokeDataAtom> ZVPT_StrokeDataAtom::Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                                 std::uint64_t size) {
    std::uint64_t bytesLeft = 0;
    std::uint32_t flags = 0;
    if (!ReadHead(stream, size32, size, kBaseFieldBytes + 8, bytesLeft, flags)) return nullptr;
    std::unique_ptr<ZVPT_StrokeDataAtom> atom(new ZVPT_StrokeDataAtom(ZVPT_ReadHeader{size32, size, flags}));
    atom->ReadFields(bytesLeft, stream);
    return atom;
}

int ZVPT_StrokeDataAtom::ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream) {
    int result = ZVPT_DataAtom::ReadFields(bytesLeft, stream);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedUI32(stream, bytesLeft, m_cursorId);
    std::uint32_t count = 0;
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedUI32(stream, bytesLeft, count);
    if (ZVPT_FAILED(result)) return result;

    std::uint64_t remaining = std::min<std::uint64_t>(count, bytesLeft / kEntryBytes);
    // Storage for the entries the atom can hold, never for the count alone.
    m_entries.SetItemCount(0);
    m_entries.EnsureCapacity(std::min<std::uint64_t>(remaining, kEntriesPerBatch));
    std::uint8_t batch[kEntriesPerBatch * kEntryBytes];
    while (remaining > 0) {
        std::uint32_t n = remaining < kEntriesPerBatch ? static_cast<std::uint32_t>(remaining) : kEntriesPerBatch;
        result = stream.ReadFully(batch, n * static_cast<std::uint32_t>(kEntryBytes));
        if (ZVPT_FAILED(result)) return result;
        bytesLeft -= n * kEntryBytes;
        remaining -= n;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* at = batch + i * kEntryBytes;
            ZVPT_StrokeDataEntry entry{FloatAt(at),      FloatAt(at + 4),  FloatAt(at + 8),
                                       FloatAt(at + 12), FloatAt(at + 16), FloatAt(at + 20)};
            if (!ZVPT_IsLoadableStrokeEntry(entry)) continue;
            result = m_entries.Append(entry);
            if (ZVPT_FAILED(result)) return result;
        }
    }
    return ZVPT_SUCCESS;
}

int ZVPT_StrokeDataAtom::AppendEntry(const ZVPT_StrokeDataEntry& entry) {
    int result = m_entries.Append(entry);
    if (ZVPT_SUCCEEDED(result)) NotifySizeChanged();
    return result;
}

std::uint64_t ZVPT_StrokeDataAtom::GetFieldsSize() {
    return kBaseFieldBytes + 8 + kEntryBytes * m_entries.GetItemCount();
}

int ZVPT_StrokeDataAtom::WriteFields(ZVPT_ByteStream& stream) {
    std::uint8_t head[kBaseFieldBytes + 8];
    ZVPT_UI64ToBytes(GetStartTime(), head);
    ZVPT_UI64ToBytes(GetDuration(), head + 8);
    ZVPT_UI32ToBytes(m_cursorId, head + 16);
    std::uint64_t count = m_entries.GetItemCount();
    if (count > 0xFFFFFFFFu) return ZVPT_ERROR_INVALID_PARAMETER;
    ZVPT_UI32ToBytes(static_cast<std::uint32_t>(count), head + 20);
    int result = stream.WriteFully(head, sizeof(head));

    // Entries go out a batch at a time: a stream call per float would dominate saving.
    std::uint8_t batch[kEntriesPerBatch * kEntryBytes];
    for (std::uint64_t first = 0; ZVPT_SUCCEEDED(result) && first < count; first += kEntriesPerBatch) {
        std::uint64_t n = std::min<std::uint64_t>(kEntriesPerBatch, count - first);
        for (std::uint64_t i = 0; i < n; ++i) {
            const ZVPT_StrokeDataEntry& entry = m_entries[first + i];
            std::uint8_t* at = batch + i * kEntryBytes;
            PutFloat(entry.x, at);
            PutFloat(entry.y, at + 4);
            PutFloat(entry.pressure, at + 8);
            PutFloat(entry.tiltX, at + 12);
            PutFloat(entry.tiltY, at + 16);
            PutFloat(entry.timeMs, at + 20);
        }
        result = stream.WriteFully(batch, static_cast<std::uint32_t>(n * kEntryBytes));
    }
    return result;
}

}  // namespace kelm
