/*
 * Holds an image atom's encoded bytes and source text and moves them to and from the stream. A
 * process-wide limit caps the bytes both when read and when set; it is kMaxImageBytes unless a
 * test lowers it. Create accepts only version 1, then ReadFields reads the UI64 count, the image
 * bytes in chunks, and the text in what remains. WriteFields writes the same layout, and
 * GetFieldsSize matches it.
 */
#include "recording/trackfile/ZVPT_ImageAtom.h"

#include <atomic>

#include "recording/trackfile/ZVPT_BoundedRead.h"
#include "recording/trackfile/ZVPT_FourCC.h"
#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

namespace {

// Shared by every atom in the process; atomic so a test can change it while atoms are read
// elsewhere.
std::atomic<std::uint64_t> g_maxImageBytes{ZVPT_ImageAtom::kMaxImageBytes};

}  // namespace

std::uint64_t ZVPT_ImageAtom::GetMaxImageBytes() { return g_maxImageBytes.load(std::memory_order_relaxed); }

void ZVPT_ImageAtom::SetMaxImageBytesForTesting(std::uint64_t n) {
    g_maxImageBytes.store(n != 0 ? n : kMaxImageBytes, std::memory_order_relaxed);
}

ZVPT_ImageAtom::ZVPT_ImageAtom() : ZVPT_Atom(ZVPT_ATOM_TYPE_ZVPI, true, 1, 0) { UpdateSize(); }

ZVPT_ImageAtom::ZVPT_ImageAtom(const ZVPT_ReadHeader& header)
    : ZVPT_Atom(ZVPT_ATOM_TYPE_ZVPI, header.size32, header.size, true, 1, header.flags) {}

std::unique_ptr<ZVPT_ImageAtom> ZVPT_ImageAtom::Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                       std::uint64_t size) {
    std::uint64_t header = ZVPT_PlainHeaderBytes(size32);
    // Four bytes must hold the version and flags.
    if (size < header + 4) return nullptr;
    std::uint64_t bytesLeft = size - header;
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
    if (ZVPT_FAILED(ZVPT_ReadVersionAndFlags(stream, bytesLeft, version, flags)) || version != 1) return nullptr;
    std::unique_ptr<ZVPT_ImageAtom> atom(new ZVPT_ImageAtom(ZVPT_ReadHeader{size32, size, flags}));
    // Too many image bytes to hold: the atom stays in the file unread, as an unknown one.
    if (atom->ReadFields(bytesLeft, stream) == ZVPT_ERROR_OUT_OF_RANGE) return nullptr;
    return atom;
}

int ZVPT_ImageAtom::ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream) {
    std::uint64_t n = 0;
    int result = ZVPT_ReadBoundedUI64(stream, bytesLeft, n);
    if (ZVPT_FAILED(result)) return result;
    // A count of 1000 with 600 bytes left in the atom reads 600 image bytes and leaves no text.
    if (n > bytesLeft) n = bytesLeft;  // a count beyond the atom takes what the atom holds
    if (n > GetMaxImageBytes()) return ZVPT_ERROR_OUT_OF_RANGE;
    // Read in chunks, so memory follows the bytes that arrive rather than the count.
    // A read that fails part-way leaves no image bytes.
    std::uint8_t chunk[16384];
    m_data.SetDataSize(0);
    while (n > 0) {
        // For n = 40000 the reads take 16384, 16384, then 7232 bytes.
        std::uint32_t want = n < sizeof(chunk) ? static_cast<std::uint32_t>(n) : std::uint32_t{sizeof(chunk)};
        result = stream.ReadFully(chunk, want);
        if (ZVPT_SUCCEEDED(result)) result = m_data.AppendData(chunk, want);
        if (ZVPT_FAILED(result)) {
            m_data.SetDataSize(0);
            return result;
        }
        n -= want;
        bytesLeft -= want;
    }
    // Whatever the atom holds past the image bytes is read as its text.
    return ZVPT_ReadBoundedText(stream, bytesLeft, m_text);
}

int ZVPT_ImageAtom::SetData(const std::uint8_t* bytes, std::uint64_t n) {
    if (n > GetMaxImageBytes()) return ZVPT_ERROR_OUT_OF_RANGE;
    int result = m_data.SetData(bytes, n);
    if (ZVPT_SUCCEEDED(result)) NotifySizeChanged();
    return result;
}

void ZVPT_ImageAtom::SetText(std::u16string text) {
    m_text = std::move(text);
    NotifySizeChanged();
}

// 100 image bytes and a text of 5 UTF-16 units give 8 + 100 + 10 = 118.
std::uint64_t ZVPT_ImageAtom::GetFieldsSize() { return 8 + m_data.GetDataSize() + 2 * std::uint64_t{m_text.size()}; }

int ZVPT_ImageAtom::WriteFields(ZVPT_ByteStream& stream) {
    std::uint64_t n = m_data.GetDataSize();
    int result = stream.WriteUI64(n);
    const std::uint8_t* bytes = m_data.GetData();
    while (ZVPT_SUCCEEDED(result) && n > 0) {
        // Pieces of at most 2^30 bytes keep each length within WriteFully's 32-bit count.
        std::uint32_t chunk = n < 0x40000000u ? static_cast<std::uint32_t>(n) : 0x40000000u;
        result = stream.WriteFully(bytes, chunk);
        bytes += chunk;
        n -= chunk;
    }
    if (ZVPT_SUCCEEDED(result)) result = stream.WriteUtf16String(m_text);
    return result;
}

}  // namespace kelm
