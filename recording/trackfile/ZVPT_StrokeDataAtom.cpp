#include "recording/trackfile/ZVPT_StrokeDataAtom.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "recording/trackfile/ZVPT_BoundedRead.h"
#include "recording/trackfile/ZVPT_FourCC.h"

namespace kelm {

namespace {

constexpr std::uint32_t kEntriesPerBatch = 512;
constexpr std::uint32_t kWordsPerEntry = 6;
static_assert(sizeof(ZVPT_StrokeDataEntry) == 24 && std::is_trivially_copyable_v<ZVPT_StrokeDataEntry>);

// Swaps the 32-bit words of the bytes between big-endian and the machine's order.
void FromBigEndian(void* bytes, std::uint32_t words) {
    if constexpr (std::endian::native == std::endian::little) {
        auto* at = static_cast<std::uint8_t*>(bytes);
        for (std::uint32_t i = 0; i < words; ++i, at += 4) {
            std::uint32_t word;
            std::memcpy(&word, at, 4);
            word = __builtin_bswap32(word);
            std::memcpy(at, &word, 4);
        }
    }
}

}  // namespace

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
    // The fixed fields in one read: start time, duration, cursor id, count.
    std::uint8_t head[kBaseFieldBytes + 8];
    if (bytesLeft < sizeof(head)) return ZVPT_ERROR_EOS;
    int result = stream.ReadFully(head, sizeof(head));
    if (ZVPT_FAILED(result)) return result;
    bytesLeft -= sizeof(head);
    SetStartTime(ZVPT_BytesToUI64(head));
    SetDuration(ZVPT_BytesToUI64(head + 8));
    m_cursorId = ZVPT_BytesToUI32(head + 16);
    const std::uint32_t count = ZVPT_BytesToUI32(head + 20);

    std::uint64_t remaining = std::min<std::uint64_t>(count, bytesLeft / kEntryBytes);
    // Storage grows with the entries that arrive, never with the count alone.
    m_entries.SetItemCount(0);
    while (remaining > 0) {
        std::uint32_t n = remaining < kEntriesPerBatch ? static_cast<std::uint32_t>(remaining) : kEntriesPerBatch;
        ZVPT_StrokeDataEntry* batch = m_entries.PrepareAppend(n);
        if (batch == nullptr) return ZVPT_ERROR_OUT_OF_MEMORY;
        result = stream.ReadFully(batch, n * static_cast<std::uint32_t>(kEntryBytes));
        if (ZVPT_FAILED(result)) return result;
        bytesLeft -= n * kEntryBytes;
        remaining -= n;
        FromBigEndian(batch, n * kWordsPerEntry);
        // Points no view can draw are dropped here, where they enter.
        std::uint32_t loadable = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (ZVPT_IsLoadableStrokeEntry(batch[i])) batch[loadable++] = batch[i];
        }
        m_entries.CommitAppend(loadable);
    }
    return ZVPT_SUCCESS;
}

int ZVPT_StrokeDataAtom::AppendEntry(const ZVPT_StrokeDataEntry& entry) {
    int result = m_entries.Append(entry);
    if (ZVPT_SUCCEEDED(result)) NotifySizeChanged();
    return result;
}

int ZVPT_StrokeDataAtom::AppendEntries(std::span<const ZVPT_StrokeDataEntry> entries) {
    int result = m_entries.Append(entries.data(), entries.size());
    if (ZVPT_FAILED(result)) return result;
    NotifySizeChanged();
    return ZVPT_SUCCESS;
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
    std::uint8_t bytes[kEntriesPerBatch * kEntryBytes];
    for (std::uint64_t first = 0; ZVPT_SUCCEEDED(result) && first < count; first += kEntriesPerBatch) {
        std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kEntriesPerBatch, count - first));
        std::memcpy(bytes, m_entries.GetItems() + first, n * kEntryBytes);
        FromBigEndian(bytes, n * kWordsPerEntry);  // the same swap both ways
        result = stream.WriteFully(bytes, n * static_cast<std::uint32_t>(kEntryBytes));
    }
    return result;
}

}  // namespace kelm
