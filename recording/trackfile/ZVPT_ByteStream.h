#pragma once

#include <cstdint>
#include <string>

namespace kelm {

class KELM_Referenceable {
public:
    virtual ~KELM_Referenceable() = default;
    virtual void AddReference() = 0;
    // Deletes the object when the last reference goes.
    virtual void Release() = 0;
};

// A reference-counted byte stream with 64-bit positions. Every operation returns a
// result code (ZVPT_Result.h). Fields travel big-endian, texts as UTF-16LE units.
class ZVPT_ByteStream : public KELM_Referenceable {
public:
    // Reads up to n bytes; a success always moves at least one byte.
    virtual int ReadPartial(void* buffer, std::uint32_t n, std::uint32_t& got) = 0;
    virtual int WritePartial(const void* buffer, std::uint32_t n, std::uint32_t& put) = 0;
    virtual int Seek(std::uint64_t position) = 0;
    virtual int Tell(std::uint64_t& position) = 0;
    virtual int GetSize(std::uint64_t& size) = 0;
    // Copies the next n bytes of this stream into target, 64 KiB at a time.
    virtual int CopyTo(ZVPT_ByteStream& target, std::uint64_t n);
    virtual int Flush() = 0;
    // The next n bytes where the stream holds them in memory of its own: data
    // points at them until the next operation on the stream, and the position
    // moves past them. ZVPT_FAILURE, with nothing moved, where the stream cannot
    // lend them (the base never can); ReadFully then reads them.
    virtual int ReadInPlace(std::uint32_t n, const std::uint8_t*& data);

    int ReadFully(void* buffer, std::uint32_t n);
    int WriteFully(const void* buffer, std::uint32_t n);

    int WriteUI64(std::uint64_t value);
    int WriteUI32(std::uint32_t value);
    int WriteUI24(std::uint32_t value);
    int WriteUI08(std::uint8_t value);
    int WriteFloat(float value);

    // On failure the output is 0.
    int ReadUI64(std::uint64_t& value);
    int ReadUI32(std::uint32_t& value);
    int ReadFloat(float& value);

    // Reads n bytes as UTF-16LE units up to the first 0 unit (an odd last byte is
    // ignored). Memory grows with the bytes actually read, never with n alone.
    // n = 0 gives ZVPT_ERROR_INVALID_PARAMETER; any failure leaves out unchanged.
    int ReadUtf16String(std::u16string& out, std::uint64_t n);
    // The units as UTF-16LE, with neither length nor terminator.
    int WriteUtf16String(const std::u16string& text);
};

// Big-endian conversions for readers and writers that fill their own buffers.
inline std::uint32_t ZVPT_BytesToUI32(const std::uint8_t bytes[4]) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

inline std::uint64_t ZVPT_BytesToUI64(const std::uint8_t bytes[8]) {
    return (std::uint64_t{ZVPT_BytesToUI32(bytes)} << 32) | ZVPT_BytesToUI32(bytes + 4);
}

inline void ZVPT_UI32ToBytes(std::uint32_t value, std::uint8_t bytes[4]) {
    bytes[0] = static_cast<std::uint8_t>(value >> 24);
    bytes[1] = static_cast<std::uint8_t>(value >> 16);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    bytes[3] = static_cast<std::uint8_t>(value);
}

inline void ZVPT_UI64ToBytes(std::uint64_t value, std::uint8_t bytes[8]) {
    ZVPT_UI32ToBytes(static_cast<std::uint32_t>(value >> 32), bytes);
    ZVPT_UI32ToBytes(static_cast<std::uint32_t>(value), bytes + 4);
}

// Releases a stream reference when it goes out of scope.
class ZVPT_StreamReleaser {
public:
    explicit ZVPT_StreamReleaser(ZVPT_ByteStream* stream) : m_stream(stream) {}
    ~ZVPT_StreamReleaser() {
        if (m_stream != nullptr) m_stream->Release();
    }
    ZVPT_StreamReleaser(const ZVPT_StreamReleaser&) = delete;
    ZVPT_StreamReleaser& operator=(const ZVPT_StreamReleaser&) = delete;

private:
    ZVPT_ByteStream* m_stream;
};

}  // namespace kelm
