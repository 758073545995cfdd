/*
 * Builds the typed field reads and writes of ZVPT_ByteStream on top of its partial read and write
 * primitives. ReadFully and WriteFully loop until all n bytes have moved, and each fixed-size
 * field goes through them as big-endian bytes. Texts travel as UTF-16LE units in 4 KiB chunks.
 * CopyTo pipes a byte range to another stream through a 64 KiB heap buffer.
 */
#include "recording/trackfile/ZVPT_ByteStream.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

namespace {

constexpr std::uint32_t kCopyChunk = 65536;

}  // namespace

int ZVPT_ByteStream::ReadFully(void* buffer, std::uint32_t n) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (n > 0) {
        std::uint32_t got = 0;
        int result = ReadPartial(bytes, n, got);
        if (ZVPT_FAILED(result)) return result;
        // A success that moves nothing would loop forever, so it ends the read as an error.
        if (got == 0) return ZVPT_ERROR_NOTHING_TRANSFERRED;
        if (got > n) return ZVPT_ERROR_READ;  // a stream that claims more than it was asked for
        bytes += got;
        n -= got;
    }
    return ZVPT_SUCCESS;
}

int ZVPT_ByteStream::WriteFully(const void* buffer, std::uint32_t n) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    while (n > 0) {
        std::uint32_t put = 0;
        int result = WritePartial(bytes, n, put);
        if (ZVPT_FAILED(result)) return result;
        // Same guard as for reads: a write that moves nothing would otherwise spin.
        if (put == 0) return ZVPT_ERROR_NOTHING_TRANSFERRED;
        if (put > n) return ZVPT_ERROR_WRITE;
        bytes += put;
        n -= put;
    }
    return ZVPT_SUCCESS;
}

int ZVPT_ByteStream::WriteUI64(std::uint64_t value) {
    std::uint8_t bytes[8];
    ZVPT_UI64ToBytes(value, bytes);
    return WriteFully(bytes, 8);
}

int ZVPT_ByteStream::WriteUI32(std::uint32_t value) {
    std::uint8_t bytes[4];
    ZVPT_UI32ToBytes(value, bytes);
    return WriteFully(bytes, 4);
}

// Keeps the low 24 bits, high byte first; e.g. 0x123456 goes out as 12 34 56.
int ZVPT_ByteStream::WriteUI24(std::uint32_t value) {
    std::uint8_t bytes[3] = {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value)};
    return WriteFully(bytes, 3);
}

int ZVPT_ByteStream::WriteUI08(std::uint8_t value) { return WriteFully(&value, 1); }

// The float's bits go out unchanged as a big-endian UI32.
int ZVPT_ByteStream::WriteFloat(float value) { return WriteUI32(std::bit_cast<std::uint32_t>(value)); }

int ZVPT_ByteStream::ReadUI64(std::uint64_t& value) {
    std::uint8_t bytes[8];
    int result = ReadFully(bytes, 8);
    value = ZVPT_SUCCEEDED(result) ? ZVPT_BytesToUI64(bytes) : 0;
    return result;
}

int ZVPT_ByteStream::ReadUI32(std::uint32_t& value) {
    std::uint8_t bytes[4];
    int result = ReadFully(bytes, 4);
    value = ZVPT_SUCCEEDED(result) ? ZVPT_BytesToUI32(bytes) : 0;
    return result;
}

int ZVPT_ByteStream::ReadFloat(float& value) {
    std::uint32_t bits = 0;
    int result = ReadUI32(bits);
    // ReadUI32 leaves bits at 0 on failure, so value is then 0.0f.
    value = std::bit_cast<float>(bits);
    return result;
}

int ZVPT_ByteStream::ReadUtf16String(std::u16string& out, std::uint64_t n) {
    if (n == 0) return ZVPT_ERROR_INVALID_PARAMETER;
    // The chunk is even, so a unit never straddles two chunks; only the last
    // chunk may end in an odd byte, which is ignored.
    std::uint8_t chunk[4096];
    static_assert(sizeof(chunk) % 2 == 0);
    std::u16string text;
    bool terminated = false;
    while (n > 0) {
        // want is at most 4096, so the cast to 32 bits never truncates.
        std::uint32_t want = n < sizeof(chunk) ? static_cast<std::uint32_t>(n) : std::uint32_t{sizeof(chunk)};
        int result = ReadFully(chunk, want);
        if (ZVPT_FAILED(result)) return result;
        // All n bytes are consumed even after the terminator, so the stream ends up past the whole
        // field.
        n -= want;
        for (std::uint32_t i = 0; !terminated && i + 1 < want; i += 2) {
            // Low byte first; e.g. n = 5 with bytes 41 00 42 00 7A gives units 0x0041 and 0x0042,
            // and the fifth byte is dropped because i + 1 < 5 fails at i = 4.
            char16_t unit = static_cast<char16_t>(chunk[i] | (chunk[i + 1] << 8));
            if (unit == 0) {
                terminated = true;
            } else {
                text.push_back(unit);
            }
        }
    }
    out = std::move(text);
    return ZVPT_SUCCESS;
}

int ZVPT_ByteStream::WriteUtf16String(const std::u16string& text) {
    std::uint8_t chunk[4096];
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t used = 0;
        // Each unit fills two bytes and 4096 is even, so a chunk never fills up in the middle of a
        // unit.
        for (; i < text.size() && used < sizeof(chunk); ++i) {
            chunk[used++] = static_cast<std::uint8_t>(text[i]);
            chunk[used++] = static_cast<std::uint8_t>(text[i] >> 8);
        }
        int result = WriteFully(chunk, used);
        if (ZVPT_FAILED(result)) return result;
    }
    return ZVPT_SUCCESS;
}

int ZVPT_ByteStream::ReadInPlace(std::uint32_t, const std::uint8_t*& data) {
    // data is cleared so that a caller never keeps a stale pointer after the failure.
    data = nullptr;
    return ZVPT_FAILURE;
}

int ZVPT_ByteStream::CopyTo(ZVPT_ByteStream& target, std::uint64_t n) {
    if (n == 0) return ZVPT_SUCCESS;
    // nothrow turns an allocation failure into a result code instead of an exception.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kCopyChunk]);
    if (!buffer) return ZVPT_ERROR_OUT_OF_MEMORY;
    while (n > 0) {
        std::uint32_t chunk = n < kCopyChunk ? static_cast<std::uint32_t>(n) : kCopyChunk;
        std::uint32_t got = 0;
        // Each pass writes exactly what was read, so a short partial read only makes the loop run
        // longer.
        int result = ReadPartial(buffer.get(), chunk, got);
        if (ZVPT_FAILED(result)) return result;
        // A read of nothing, or of more than was asked, ends the copy before n reaches 0.
        if (got == 0 || got > chunk) return ZVPT_ERROR_NOTHING_TRANSFERRED;
        result = target.WriteFully(buffer.get(), got);
        if (ZVPT_FAILED(result)) return result;
        n -= got;
    }
    return ZVPT_SUCCESS;
}

}  // namespace kelm
