/*
 * Keeps a byte stream entirely in a vector, with a cursor that reads, writes and seeks share.
 * Reads copy from the cursor and advance it. Writes overwrite or extend the vector at the cursor.
 * The object counts its own references and deletes itself when Release brings the count to zero.
 */
#include "recording/trackfile/ZVPT_MemoryByteStream.h"

#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

ZVPT_MemoryByteStream::ZVPT_MemoryByteStream(std::span<const std::uint8_t> bytes)
    : m_data(bytes.begin(), bytes.end()) {}

void ZVPT_MemoryByteStream::AddReference() { ++m_referenceCount; }

void ZVPT_MemoryByteStream::Release() {
    if (--m_referenceCount == 0) delete this;
}

int ZVPT_MemoryByteStream::ReadPartial(void* buffer, std::uint32_t n, std::uint32_t& got) {
    got = 0;
    // A zero-byte request succeeds even at the end; any other request with the cursor at or past
    // the size reports EOS with got left at 0.
    if (n == 0) return ZVPT_SUCCESS;
    if (m_position >= m_data.size()) return ZVPT_ERROR_EOS;
    std::uint64_t left = m_data.size() - m_position;
    // Example: 10 bytes with the cursor at 7 and n of 8 gives k = 3, so a short read is a success.
    std::uint32_t k = left < n ? static_cast<std::uint32_t>(left) : n;
    std::memcpy(buffer, m_data.data() + m_position, k);
    m_position += k;
    got = k;
    return ZVPT_SUCCESS;
}

int ZVPT_MemoryByteStream::WritePartial(const void* buffer, std::uint32_t n, std::uint32_t& put) {
    if (n == 0) return ZVPT_SUCCESS;
    put = 0;
    // Example: size 4, cursor 2, writing 5 grows the data to 7. Seek never passes the size, so
    // growth only extends the end.
    std::uint64_t end = m_position + n;
    try {
        if (end > m_data.size()) m_data.resize(end);
    } catch (const std::exception&) {
        // The failure comes before any copy, so put stays 0 and the data is unchanged.
        return ZVPT_ERROR_WRITE;
    }
    std::memcpy(m_data.data() + m_position, buffer, n);
    m_position = end;
    put = n;
    return ZVPT_SUCCESS;
}

bool ZVPT_MemoryByteStream::Reserve(std::uint64_t bytes) {
    try {
        if (bytes > m_data.max_size()) return false;
        m_data.reserve(static_cast<std::size_t>(bytes));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::uint8_t> ZVPT_MemoryByteStream::TakeData() {
    // The cursor goes back to 0 so that later writes start at the beginning.
    m_position = 0;
    return std::move(m_data);
}

int ZVPT_MemoryByteStream::Seek(std::uint64_t position) {
    // Seeking exactly to the size is allowed: a read there reports EOS, and a write appends.
    if (position > m_data.size()) return ZVPT_FAILURE;
    m_position = position;
    return ZVPT_SUCCESS;
}

int ZVPT_MemoryByteStream::Tell(std::uint64_t& position) {
    position = m_position;
    return ZVPT_SUCCESS;
}

int ZVPT_MemoryByteStream::GetSize(std::uint64_t& size) {
    size = m_data.size();
    return ZVPT_SUCCESS;
}

int ZVPT_MemoryByteStream::Flush() { return ZVPT_SUCCESS; }

}  // namespace kelm
