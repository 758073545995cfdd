/*
 * Reads and writes the timed action atoms. Each is a full atom of version 1 whose content starts
 * with a start time and a duration in milliseconds, followed by the action's own fields. Each
 * Create checks the header with ReadHead, builds the atom from the read header, and lets
 * ReadFields pull the fields within the atom's byte bound. The writing constructors fill the
 * fields and then call UpdateSize. WriteFields writes the shared base fields first and the type's
 * own fields after them, in the order ReadFields reads them.
 */
#include "recording/trackfile/ZVPT_DataAtom.h"

#include <cmath>

#include "recording/trackfile/ZVPT_BoundedRead.h"
#include "recording/trackfile/ZVPT_Convert.h"
#include "recording/trackfile/ZVPT_FourCC.h"

namespace kelm {

// Writing form: a full atom with version 1 and flags 0.
ZVPT_DataAtom::ZVPT_DataAtom(std::uint32_t type, std::uint64_t startTimeMs, std::uint64_t durationMs)
    : ZVPT_Atom(type, true, 1, 0), m_startTimeMs(startTimeMs), m_durationMs(durationMs) {}

ZVPT_DataAtom::ZVPT_DataAtom(std::uint32_t type, const ZVPT_ReadHeader& header)
    : ZVPT_Atom(type, header.size32, header.size, true, 1, header.flags) {}

bool ZVPT_DataAtom::ReadHead(ZVPT_ByteStream& stream, std::uint32_t size32, std::uint64_t size,
                             std::uint64_t& bytesLeft, std::uint32_t& flags) {
    std::uint64_t header = ZVPT_PlainHeaderBytes(size32);
    // The size must cover the plain header plus the 4-byte version and flags; e.g. an atom in the
    // 64-bit form needs at least 20 bytes.
    if (size < header + 4) return false;
    // bytesLeft starts at the content after the header and shrinks by 4 once the version and flags
    // are read.
    bytesLeft = size - header;
    std::uint32_t version = 0;
    // Any version other than 1 rejects the atom, and the caller gets null.
    return ZVPT_SUCCEEDED(ZVPT_ReadVersionAndFlags(stream, bytesLeft, version, flags)) && version == 1;
}

int ZVPT_DataAtom::ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream) {
    // The duration is read only if the start time was read, keeping the field order fixed.
    int result = ZVPT_ReadBoundedUI64(stream, bytesLeft, m_startTimeMs);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedUI64(stream, bytesLeft, m_durationMs);
    return result;
}

int ZVPT_DataAtom::WriteBaseFields(ZVPT_ByteStream& stream) {
    // Both fields go out in one WriteFully call, start time first, each as 8 big-endian bytes.
    std::uint8_t bytes[kBaseFieldBytes];
    ZVPT_UI64ToBytes(m_startTimeMs, bytes);
    ZVPT_UI64ToBytes(m_durationMs, bytes + 8);
    return stream.WriteFully(bytes, kBaseFieldBytes);
}

// Move

ZVPT_MoveDataAtom::ZVPT_MoveDataAtom(std::uint64_t startTimeMs, std::uint64_t durationMs, std::int32_t x,
                                     std::int32_t y)
    : ZVPT_DataAtom(ZVPT_ATOM_TYPE_ZVPM, startTimeMs, durationMs), m_x(x), m_y(y) {
    // Runs in the body, after m_x and m_y are set in the initializer list.
    UpdateSize();
}

ZVPT_MoveDataAtom::ZVPT_MoveDataAtom(const ZVPT_ReadHeader& header) : ZVPT_DataAtom(ZVPT_ATOM_TYPE_ZVPM, header) {}

std::unique_ptr<ZVPT_MoveDataAtom> ZVPT_MoveDataAtom::Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                             std::uint64_t size) {
    std::uint64_t bytesLeft = 0;
    std::uint32_t flags = 0;
    if (!ReadHead(stream, size32, size, bytesLeft, flags)) return nullptr;
    // The read flags are kept on the atom, while the version is fixed at 1.
    std::unique_ptr<ZVPT_MoveDataAtom> atom(new ZVPT_MoveDataAtom(ZVPT_ReadHeader{size32, size, flags}));
    atom->ReadFields(bytesLeft, stream);
    return atom;
}

int ZVPT_MoveDataAtom::ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream) {
    int result = ZVPT_DataAtom::ReadFields(bytesLeft, stream);
    // x and y are read as the raw bits of a UI32 and reinterpreted as signed, matching how
    // WriteFields stores them.
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedI32(stream, bytesLeft, m_x);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedI32(stream, bytesLeft, m_y);
    return result;
}

int ZVPT_MoveDataAtom::WriteFields(ZVPT_ByteStream& stream) {
    int result = WriteBaseFields(stream);
    // The cast keeps the two's complement bits; e.g. -1 goes out as FF FF FF FF.
    if (ZVPT_SUCCEEDED(result)) result = stream.WriteUI32(static_cast<std::uint32_t>(m_x));
    if (ZVPT_SUCCEEDED(result)) result = stream.WriteUI32(static_cast<std::uint32_t>(m_y));
    return result;
}

// Zoom

ZVPT_ZoomDataAtom::ZVPT_ZoomDataAtom(float zoom, std::uint64_t startTimeMs, std::uint64_t durationMs)
    : ZVPT_DataAtom(ZVPT_ATOM_TYPE_ZVPZ, startTimeMs, durationMs), m_zoom(zoom) {
    UpdateSize();
}

ZVPT_ZoomDataAtom::ZVPT_ZoomDataAtom(const ZVPT_ReadHeader& header) : ZVPT_DataAtom(ZVPT_ATOM_TYPE_ZVPZ, header) {}

std::unique_ptr<ZVPT_ZoomDataAtom> ZVPT_ZoomDataAtom::Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                             std::uint64_t size) {
    std::uint64_t bytesLeft = 0;
    std::uint32_t flags = 0;
    if (!ReadHead(stream, size32, size, bytesLeft, flags)) return nullptr;
    std::unique_ptr<ZVPT_ZoomDataAtom> atom(new ZVPT_ZoomDataAtom(ZVPT_ReadHeader{size32, size, flags}));
    atom->ReadFields(bytesLeft, stream);
    // NaN is rejected before clamping, so the fallback passed below is never used; e.g. a stored 0
    // reads as 0.1 and a stored 250 as 100.
    if (std::isnan(atom->m_zoom)) return nullptr;
    atom->m_zoom = ZVPT_ClampZoom(atom->m_zoom, atom->m_zoom);
    return atom;
}

int ZVPT_ZoomDataAtom::ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream) {
    int result = ZVPT_DataAtom::ReadFields(bytesLeft, stream);
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedFloat(stream, bytesLeft, m_zoom);
    return result;
}

int ZVPT_ZoomDataAtom::WriteFields(ZVPT_ByteStream& stream) {
    int result = WriteBaseFields(stream);
    if (ZVPT_SUCCEEDED(result)) result = stream.WriteFloat(m_zoom);
    return result;
}

// Set pen

ZVPT_SetPenDataAtom::ZVPT_SetPenDataAtom(std::uint64_t startTimeMs, std::uint64_t durationMs, std::u16string text)
    : ZVPT_DataAtom(ZVPT_ATOM_TYPE_ZVPO, startTimeMs, durationMs), m_text(std::move(text)) {
    UpdateSize();
}

ZVPT_SetPenDataAtom::ZVPT_SetPenDataAtom(const ZVPT_ReadHeader& header) : ZVPT_DataAtom(ZVPT_ATOM_TYPE_ZVPO, header) {}

std::unique_ptr<ZVPT_SetPenDataAtom> ZVPT_SetPenDataAtom::Create(ZVPT_ByteStream& stream, std::uint32_t size32,
                                                                 std::uint64_t size) {
    std::uint64_t bytesLeft = 0;
    std::uint32_t flags = 0;
    if (!ReadHead(stream, size32, size, bytesLeft, flags)) return nullptr;
    std::unique_ptr<ZVPT_SetPenDataAtom> atom(new ZVPT_SetPenDataAtom(ZVPT_ReadHeader{size32, size, flags}));
    atom->ReadFields(bytesLeft, stream);
    return atom;
}

int ZVPT_SetPenDataAtom::ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream) {
    int result = ZVPT_DataAtom::ReadFields(bytesLeft, stream);
    // The text takes every byte left in the atom, so it must remain the last field.
    if (ZVPT_SUCCEEDED(result)) result = ZVPT_ReadBoundedText(stream, bytesLeft, m_text);
    return result;
}

int ZVPT_SetPenDataAtom::WriteFields(ZVPT_ByteStream& stream) {
    int result = WriteBaseFields(stream);
    // Written with neither length nor terminator; a reader finds its end from the atom size.
    if (ZVPT_SUCCEEDED(result)) result = stream.WriteUtf16String(m_text);
    return result;
}

}  // namespace kelm
