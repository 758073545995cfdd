#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "recording/trackfile/ZVPT_MemoryByteStream.h"
#include "recording/trackfile/ZVPT_Result.h"
#include "tests/platform/io/PathKinds.h"

namespace kelm::test {

using Bytes = std::vector<std::uint8_t>;

// Big-endian bytes written by hand, independent of the code under test.
class ByteWriter {
public:
    ByteWriter& U8(std::uint8_t v) {
        m_bytes.push_back(v);
        return *this;
    }
    ByteWriter& U24(std::uint32_t v) { return U8(v >> 16).U8(v >> 8).U8(v); }
    ByteWriter& U32(std::uint32_t v) { return U8(v >> 24).U8(v >> 16).U8(v >> 8).U8(v); }
    ByteWriter& U64(std::uint64_t v) { return U32(static_cast<std::uint32_t>(v >> 32)).U32(static_cast<std::uint32_t>(v)); }
    ByteWriter& F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
    ByteWriter& Type(const char (&code)[5]) { return U8(code[0]).U8(code[1]).U8(code[2]).U8(code[3]); }
    ByteWriter& Utf16(const std::u16string& text) {
        for (char16_t unit : text) U8(static_cast<std::uint8_t>(unit)).U8(static_cast<std::uint8_t>(unit >> 8));
        return *this;
    }
    ByteWriter& Raw(const Bytes& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // An atom: 32-bit size, type, then the payload (version and flags included for full atoms).
    ByteWriter& Atom(const char (&code)[5], const Bytes& payload) {
        return U32(static_cast<std::uint32_t>(8 + payload.size())).Type(code).Raw(payload);
    }
    // A full atom of version 1, flags 0.
    ByteWriter& FullAtom(const char (&code)[5], const Bytes& fields, std::uint8_t version = 1) {
        return U32(static_cast<std::uint32_t>(12 + fields.size())).Type(code).U8(version).U24(0).Raw(fields);
    }
    Bytes Take() { return std::move(m_bytes); }
    const Bytes& Get() const { return m_bytes; }

private:
    Bytes m_bytes;
};

struct StreamReleaser {
    void operator()(ZVPT_ByteStream* stream) const { stream->Release(); }
};
template <typename T>
using StreamPtr = std::unique_ptr<T, StreamReleaser>;

inline StreamPtr<ZVPT_MemoryByteStream> MemoryStream(std::span<const std::uint8_t> bytes = {}) {
    return StreamPtr<ZVPT_MemoryByteStream>(new ZVPT_MemoryByteStream(bytes));
}

// A memory stream whose writes fail once `limit` bytes have been written in total,
// and whose flush can be made to fail.
class FailingStream : public ZVPT_MemoryByteStream {
public:
    explicit FailingStream(std::uint64_t limit, bool failFlush = false) : m_limit(limit), m_failFlush(failFlush) {}
    int WritePartial(const void* buffer, std::uint32_t n, std::uint32_t& put) override {
        if (n == 0) return ZVPT_SUCCESS;
        put = 0;
        if (m_written >= m_limit) return ZVPT_ERROR_WRITE;
        std::uint32_t allowed = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, m_limit - m_written));
        int result = ZVPT_MemoryByteStream::WritePartial(buffer, allowed, put);
        m_written += put;
        return result;
    }
    int Flush() override { return m_failFlush ? ZVPT_ERROR_WRITE : ZVPT_SUCCESS; }

private:
    std::uint64_t m_limit;
    bool m_failFlush;
    std::uint64_t m_written = 0;
};

// A memory stream that counts the bytes read from it and can hand out at most
// `chunk` bytes per partial read.
class CountingStream : public ZVPT_MemoryByteStream {
public:
    explicit CountingStream(std::span<const std::uint8_t> bytes, std::uint32_t chunk = 0xFFFFFFFFu)
        : ZVPT_MemoryByteStream(bytes), m_chunk(chunk) {}
    int ReadPartial(void* buffer, std::uint32_t n, std::uint32_t& got) override {
        int result = ZVPT_MemoryByteStream::ReadPartial(buffer, std::min(n, m_chunk), got);
        m_bytesRead += got;
        m_reads.push_back(got);
        return result;
    }
    std::uint64_t BytesRead() const { return m_bytesRead; }
    const std::vector<std::uint32_t>& Reads() const { return m_reads; }

private:
    std::uint32_t m_chunk;
    std::uint64_t m_bytesRead = 0;
    std::vector<std::uint32_t> m_reads;
};

inline std::string Hex(std::span<const std::uint8_t> bytes) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out.push_back(' ');
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

// Files and folders of the test's own, and children that run as another user.
using io::test::ReadBytes;
using io::test::RunInChild;
using io::test::TempDir;
using io::test::UnprivilegedUid;
using io::test::WriteBytes;

std::filesystem::path DataPath(const std::string& name);

}  // namespace kelm::test
