#pragma once

#include <cstdint>
#include <string>

#include "recording/trackfile/ZVPT_ByteStream.h"
#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

// Field reads of one atom that never pass its end: bytesLeft is what remains of
// the atom and shrinks with every field read. A field that does not fit gives
// ZVPT_ERROR_EOS and a zero value, without touching the stream.

inline int ZVPT_ReadBoundedUI64(ZVPT_ByteStream& stream, std::uint64_t& bytesLeft, std::uint64_t& value) {
    value = 0;
    if (bytesLeft < 8) return ZVPT_ERROR_EOS;
    int result = stream.ReadUI64(value);
    if (ZVPT_SUCCEEDED(result)) bytesLeft -= 8;
    return result;
}

inline int ZVPT_ReadBoundedUI32(ZVPT_ByteStream& stream, std::uint64_t& bytesLeft, std::uint32_t& value) {
    value = 0;
    if (bytesLeft < 4) return ZVPT_ERROR_EOS;
    int result = stream.ReadUI32(value);
    if (ZVPT_SUCCEEDED(result)) bytesLeft -= 4;
    return result;
}

inline int ZVPT_ReadBoundedI32(ZVPT_ByteStream& stream, std::uint64_t& bytesLeft, std::int32_t& value) {
    std::uint32_t bits = 0;
    int result = ZVPT_ReadBoundedUI32(stream, bytesLeft, bits);
    value = static_cast<std::int32_t>(bits);
    return result;
}

inline int ZVPT_ReadBoundedFloat(ZVPT_ByteStream& stream, std::uint64_t& bytesLeft, float& value) {
    value = 0.0f;
    if (bytesLeft < 4) return ZVPT_ERROR_EOS;
    int result = stream.ReadFloat(value);
    if (ZVPT_SUCCEEDED(result)) bytesLeft -= 4;
    return result;
}

// The rest of the atom as a text; no bytes left gives the empty text.
inline int ZVPT_ReadBoundedText(ZVPT_ByteStream& stream, std::uint64_t& bytesLeft, std::u16string& text) {
    text.clear();
    if (bytesLeft == 0) return ZVPT_SUCCESS;
    int result = stream.ReadUtf16String(text, bytesLeft);
    if (ZVPT_SUCCEEDED(result)) bytesLeft = 0;
    return result;
}

// Version (top 8 bits) and flags (low 24 bits) of a full atom, read as one UI32.
inline int ZVPT_ReadVersionAndFlags(ZVPT_ByteStream& stream, std::uint64_t& bytesLeft, std::uint32_t& version,
                                    std::uint32_t& flags) {
    std::uint32_t both = 0;
    int result = ZVPT_ReadBoundedUI32(stream, bytesLeft, both);
    version = both >> 24;
    flags = both & 0xFFFFFFu;
    return result;
}

// Bytes after the plain header: 8, or 16 in the 64-bit form.
inline std::uint64_t ZVPT_PlainHeaderBytes(std::uint32_t size32) { return size32 == 1 ? 16 : 8; }

}  // namespace kelm
