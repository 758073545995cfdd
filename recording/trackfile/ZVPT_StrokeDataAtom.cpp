#include "recording/trackfile/ZVPT_StrokeDataAtom.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "recording/trackfile/ZVPT_BoundedRead.h"
#include "recording/trackfile/ZVPT_Convert.h"
#include "recording/trackfile/ZVPT_FourCC.h"

namespace kelm {

namespace {

constexpr std::uint32_t kEntriesPerBatch = 512;
// The first storage of a stroke read from a stream: its whole count up to here,
// beyond it the storage grows with the entries that actually arrive.
constexpr std::uint64_t kFirstReservation = 1 << 16;
constexpr std::uint32_t kWordsPerEntry = 6;
static_assert(sizeof(ZVPT_StrokeDataEntry) == 24 && std::is_trivially_copyable_v<ZVPT_StrokeDataEntry>);

// A stored big-endian word in the machine's order, and back.
inline std::uint32_t SwapToOrFromBig(std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(word);
    return word;
}

// Largest magnitude bits (sign cleared) of a coordinate the system draws (2^24),
// and of any finite float.
constexpr std::uint32_t kMaxCoordinateBits = 0x4B800000u;
constexpr std::uint32_t kMaxFiniteBits = 0x7F7FFFFFu;

// One entry from its 24 stored bytes; false when ZVPT_IsLoadableStrokeEntry
// would refuse it.
bool DecodeEntry(const std::uint8_t* bytes, ZVPT_StrokeDataEntry& entry) {
    std::uint32_t words[kWordsPerEntry];
    std::memcpy(words, bytes, sizeof(words));
    std::uint32_t bad = 0;
    for (std::uint32_t i = 0; i < kWordsPerEntry; ++i) {
        words[i] = SwapToOrFromBig(words[i]);
        const std::uint32_t magnitude = words[i] & 0x7FFFFFFFu;
        bad |= static_cast<std::uint32_t>(magnitude > (i < 2 ? kMaxCoordinateBits : kMaxFiniteBits));
    }
    std::memcpy(&entry, words, sizeof(words));
    return bad == 0;
}

// The vector paths are for little-endian x86 machines, which have SSE2.
#if defined(__SSE2__)
// Reverses the bytes of each 32-bit word.
inline __m128i SwapWords(__m128i v) {
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}

// Two stored entries in the machine's order, as three vectors:
// x y p tx | ty t x y | p tx ty t.
struct EntryPair {
    __m128i v0, v1, v2;
};

// Loads the two entries at `at`; true when DecodeEntry would keep both.
inline bool LoadEntryPair(const std::uint8_t* at, EntryPair& pair) {
    const __m128i limit0 = _mm_set_epi32(kMaxFiniteBits, kMaxFiniteBits, kMaxCoordinateBits, kMaxCoordinateBits);
    const __m128i limit1 = _mm_set_epi32(kMaxCoordinateBits, kMaxCoordinateBits, kMaxFiniteBits, kMaxFiniteBits);
    const __m128i limit2 = _mm_set1_epi32(kMaxFiniteBits);
    const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
    pair.v0 = SwapWords(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    pair.v1 = SwapWords(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)));
    pair.v2 = SwapWords(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 32)));
    // Magnitudes are at most 0x7FFFFFFF, so the signed comparison holds.
    __m128i bad = _mm_or_si128(_mm_cmpgt_epi32(_mm_and_si128(pair.v0, magnitude), limit0),
                               _mm_cmpgt_epi32(_mm_and_si128(pair.v1, magnitude), limit1));
    bad = _mm_or_si128(bad, _mm_cmpgt_epi32(_mm_and_si128(pair.v2, magnitude), limit2));
    return _mm_movemask_epi8(bad) == 0;
}
#endif

// Stored entries to the machine's, dropping those no view can draw; out has room
// for n. Returns how many were kept.
std::uint32_t DecodeEntries(const std::uint8_t* bytes, std::uint32_t n, ZVPT_StrokeDataEntry* out) {
    std::uint32_t kept = 0;
    std::uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= n; i += 2) {
        const std::uint8_t* at = bytes + std::size_t{i} * ZVPT_StrokeDataAtom::kEntryBytes;
        EntryPair pair;
        if (LoadEntryPair(at, pair)) {
            auto* to = reinterpret_cast<__m128i*>(out + kept);
            _mm_storeu_si128(to, pair.v0);
            _mm_storeu_si128(to + 1, pair.v1);
            _mm_storeu_si128(to + 2, pair.v2);
            kept += 2;
        } else {
            kept += DecodeEntry(at, out[kept]) ? 1 : 0;
            kept += DecodeEntry(at + ZVPT_StrokeDataAtom::kEntryBytes, out[kept]) ? 1 : 0;
        }
    }
#endif
    for (; i < n; ++i) {
        // Written in place whether kept or not: the next entry overwrites a dropped one.
        kept += DecodeEntry(bytes + std::size_t{i} * ZVPT_StrokeDataAtom::kEntryBytes, out[kept]) ? 1 : 0;
    }
    return kept;
}

inline StrokePoint PointOf(const ZVPT_StrokeDataEntry& e, std::uint32_t timeBase) {
    return {e.x, e.y, e.pressure, e.tiltX, e.tiltY, StrokeTimeOf(timeBase, ZVPT_FloatToUI64(e.timeMs))};
}

// Stored entries straight to the points of a stroke on the time line of the
// base, dropping the same entries as DecodeEntries; out has room for n.
// Returns how many were kept.
std::uint32_t DecodePoints(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t timeBase, StrokePoint* out) {
    std::uint32_t kept = 0;
    std::uint32_t i = 0;
    ZVPT_StrokeDataEntry entry;
#if defined(__SSE2__)
    // A point is two halves: x y p tx, then tiltY, padding and the 64-bit time,
    // whose high half is 0 on a stroke's time line.
    static_assert(sizeof(StrokePoint) == 32 && offsetof(StrokePoint, tiltX) == 12 &&
                  offsetof(StrokePoint, tiltY) == 16 && offsetof(StrokePoint, time) == 24);
    const __m128i base = _mm_set1_epi32(static_cast<int>(timeBase));
    const __m128i timeLanes = _mm_set_epi32(-1, 0, -1, 0);
    // Times from +0 to below 2^31 (sign clear, bits below those of 2^31)
    // convert in the vector; any other goes the scalar way, which saturates.
    const __m128i timeLimit = _mm_set1_epi32(0x4F000000 - 1);
    for (; i + 2 <= n; i += 2) {
        const std::uint8_t* at = bytes + std::size_t{i} * ZVPT_StrokeDataAtom::kEntryBytes;
        EntryPair pair;
        if (LoadEntryPair(at, pair)) {
            // ty0 t0 ty1 t1
            const __m128i tails = _mm_castps_si128(
                _mm_shuffle_ps(_mm_castsi128_ps(pair.v1), _mm_castsi128_ps(pair.v2), _MM_SHUFFLE(3, 2, 1, 0)));
            const __m128i outside =
                _mm_and_si128(timeLanes, _mm_or_si128(_mm_cmplt_epi32(tails, _mm_setzero_si128()),
                                                      _mm_cmpgt_epi32(tails, timeLimit)));
            if (_mm_movemask_epi8(outside) == 0) {
                const __m128i stamped = _mm_add_epi32(_mm_cvttps_epi32(_mm_castsi128_ps(tails)), base);
                const __m128i merged =
                    _mm_or_si128(_mm_and_si128(timeLanes, stamped), _mm_andnot_si128(timeLanes, tails));
                auto* to = reinterpret_cast<std::uint8_t*>(out + kept);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to), pair.v0);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_unpacklo_epi32(merged, _mm_setzero_si128()));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32),
                                 _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(pair.v1),
                                                                 _mm_castsi128_ps(pair.v2), _MM_SHUFFLE(1, 0, 3, 2))));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48), _mm_unpackhi_epi32(merged, _mm_setzero_si128()));
                kept += 2;
                continue;
            }
        }
        for (const std::uint8_t* one : {at, at + ZVPT_StrokeDataAtom::kEntryBytes}) {
            if (DecodeEntry(one, entry)) out[kept++] = PointOf(entry, timeBase);
        }
    }
#endif
    for (; i < n; ++i) {
        if (DecodeEntry(bytes + std::size_t{i} * ZVPT_StrokeDataAtom::kEntryBytes, entry)) {
            out[kept++] = PointOf(entry, timeBase);
        }
    }
    return kept;
}

// The next n bytes of the stream: lent where the stream holds them, else read
// into the buffer.
int ReadBatch(ZVPT_ByteStream& stream, std::uint32_t n, std::uint8_t* buffer, const std::uint8_t*& bytes) {
    if (ZVPT_SUCCEEDED(stream.ReadInPlace(n, bytes))) return ZVPT_SUCCESS;
    bytes = buffer;
    return stream.ReadFully(buffer, n);
}

// Entries to their stored bytes, big-endian.
void EncodeEntries(const ZVPT_StrokeDataEntry* entries, std::uint32_t n, std::uint8_t* bytes) {
    const auto* from = reinterpret_cast<const std::uint8_t*>(entries);
    std::size_t total = std::size_t{n} * ZVPT_StrokeDataAtom::kEntryBytes;
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= total; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), SwapWords(v));
    }
#endif
    for (; i < total; i += 4) {
        std::uint32_t word;
        std::memcpy(&word, from + i, 4);
        word = SwapToOrFromBig(word);
        std::memcpy(bytes + i, &word, 4);
    }
}

}  // namespace

ZVPT_StrokeDataAtom::ZVPT_StrokeDataAtom(std::uint64_t startTimeMs, std::uint64_t durationMs)
    : ZVPT_DataAtom(ZVPT_ATOM_TYPE_ZVPK, startTimeMs, durationMs) {
    UpdateSize();
}

ZVPT_StrokeDataAtom::ZVPT_StrokeDataAtom(const ZVPT_ReadHeader& header, ZVPT_StrokeReadForm form)
    : ZVPT_DataAtom(ZVPT_ATOM_TYPE_ZVPK, header), m_readForm(form) {}

std::unique_ptr<ZVPT_StrokeDataAtom> ZVPT_StrokeDataAtom::Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                                 std::uint64_t size, ZVPT_StrokeReadForm form) {
    std::uint64_t bytesLeft = 0;
    std::uint32_t flags = 0;
    if (!ReadHead(stream, size32, size, bytesLeft, flags)) return nullptr;
    std::unique_ptr<ZVPT_StrokeDataAtom> atom(new ZVPT_StrokeDataAtom(ZVPT_ReadHeader{size32, size, flags}, form));
    atom->ReadFields(bytesLeft, stream);
    return atom;
}

int ZVPT_StrokeDataAtom::ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream) {
    // The fixed fields in one read: start time, duration, cursor id, count.
    std::uint8_t head[kBaseFieldBytes + 8];
    if (bytesLeft < sizeof(head)) {
        // A short atom keeps the fields it holds; the others stay 0.
        int result = ZVPT_DataAtom::ReadFields(bytesLeft, stream);
        if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedUI32(stream, bytesLeft, m_cursorId);
        return ZVPT_SUCCEEDED(result) ? ZVPT_ERROR_EOS : result;
    }
    int result = stream.ReadFully(head, sizeof(head));
    if (ZVPT_FAILED(result)) return result;
    bytesLeft -= sizeof(head);
    SetStartTime(ZVPT_BytesToUI64(head));
    SetDuration(ZVPT_BytesToUI64(head + 8));
    m_cursorId = ZVPT_BytesToUI32(head + 16);
    const std::uint32_t count = ZVPT_BytesToUI32(head + 20);

    // Never more entries than the atom holds, whatever the count claims.
    std::uint64_t remaining = std::min<std::uint64_t>(count, bytesLeft / kEntryBytes);
    m_entries.SetItemCount(0);
    m_historyPoints.clear();
    if (m_readForm == ZVPT_StrokeReadForm::kHistoryPoints) return ReadHistoryPoints(stream, bytesLeft, remaining);
    result = m_entries.EnsureCapacity(std::min(remaining, kFirstReservation));
    if (ZVPT_FAILED(result)) return result;
    // A batch at a time, from the stream's own memory or through a buffer that
    // stays in the processor's cache, converted straight into the entries.
    std::uint8_t buffer[kEntriesPerBatch * kEntryBytes];
    while (remaining > 0) {
        std::uint32_t n = remaining < kEntriesPerBatch ? static_cast<std::uint32_t>(remaining) : kEntriesPerBatch;
        const std::uint8_t* bytes = nullptr;
        result = ReadBatch(stream, n * static_cast<std::uint32_t>(kEntryBytes), buffer, bytes);
        if (ZVPT_FAILED(result)) return result;
        bytesLeft -= n * kEntryBytes;
        remaining -= n;
        ZVPT_StrokeDataEntry* batch = m_entries.PrepareAppend(n);
        if (batch == nullptr) return ZVPT_ERROR_OUT_OF_MEMORY;
        // Points no view can draw are dropped here, where they enter.
        m_entries.CommitAppend(DecodeEntries(bytes, n, batch));
    }
    return ZVPT_SUCCESS;
}

int ZVPT_StrokeDataAtom::ReadHistoryPoints(ZVPT_ByteStream& stream, std::uint64_t& bytesLeft,
                                           std::uint64_t count) {
    // The same batches as the entries form, so that a read failure keeps the
    // same points; each goes from the stored bytes into the points, which a
    // loader then takes as they are.
    std::uint8_t buffer[kEntriesPerBatch * kEntryBytes];
    // Bytes whose lifetime creates the points in them implicitly: decoded there,
    // each point is written once, with no value to clear first.
    alignas(StrokePoint) unsigned char decoded[kEntriesPerBatch * sizeof(StrokePoint)];
    StrokePoint* points = std::launder(reinterpret_cast<StrokePoint*>(decoded));
    std::uint32_t timeBase = 0;
    bool timed = false;
    try {
        m_historyPoints.reserve(static_cast<std::size_t>(std::min(count, kFirstReservation)));
        while (count > 0) {
            std::uint32_t n = count < kEntriesPerBatch ? static_cast<std::uint32_t>(count) : kEntriesPerBatch;
            const std::uint8_t* bytes = nullptr;
            int result = ReadBatch(stream, n * static_cast<std::uint32_t>(kEntryBytes), buffer, bytes);
            if (ZVPT_FAILED(result)) return result;
            bytesLeft -= n * kEntryBytes;
            count -= n;
            // The first point kept fixes the time line.
            ZVPT_StrokeDataEntry first;
            for (std::uint32_t i = 0; i < n && !timed; ++i) {
                if (DecodeEntry(bytes + std::size_t{i} * kEntryBytes, first)) {
                    timeBase = StrokeTimeBase(GetStartTime(), ZVPT_FloatToUI64(first.timeMs));
                    timed = true;
                }
            }
            m_historyPoints.insert(m_historyPoints.end(), points, points + DecodePoints(bytes, n, timeBase, points));
        }
    } catch (const std::bad_alloc&) {
        return ZVPT_ERROR_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return ZVPT_ERROR_OUT_OF_MEMORY;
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
    return kBaseFieldBytes + 8 + kEntryBytes * (m_entries.GetItemCount() + m_historyPoints.size());
}

int ZVPT_StrokeDataAtom::WriteFields(ZVPT_ByteStream& stream) {
    if (m_readForm == ZVPT_StrokeReadForm::kHistoryPoints) return ZVPT_ERROR_INVALID_PARAMETER;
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
        EncodeEntries(m_entries.GetItems() + first, n, bytes);
        result = stream.WriteFully(bytes, n * static_cast<std::uint32_t>(kEntryBytes));
    }
    return result;
}

}  // namespace kelm
