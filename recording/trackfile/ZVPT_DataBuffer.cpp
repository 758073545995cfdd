/*
 * Keeps a run of bytes with a capacity, either in storage it owns or over bytes the caller lent
 * it. SetData and AppendData write in place when the bytes fit and otherwise call Reallocate,
 * which only an owned buffer may reach; a borrowed one answers ZVPT_FAILURE instead. The size
 * never passes the capacity, and owned capacity never passes kMaxCapacity.
 */
#include "recording/trackfile/ZVPT_DataBuffer.h"

#include <cstring>
#include <new>

#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

namespace {

// Beyond any image this system stores; keeps size arithmetic far from wrapping.
constexpr std::uint64_t kMaxCapacity = std::uint64_t{1} << 40;

}  // namespace

// Capacity equals size, so any write that needs more room fails instead of reallocating.
ZVPT_DataBuffer::ZVPT_DataBuffer(std::uint8_t* data, std::uint64_t size)
    : m_owns(false), m_data(data), m_capacity(size), m_size(size) {}

int ZVPT_DataBuffer::Reallocate(std::uint64_t capacity) {
    // Refusing a capacity below the size means no held byte is dropped; a capacity of 0 on an
    // empty buffer frees the storage and leaves the data pointer null.
    if (capacity < m_size) return ZVPT_FAILURE;
    if (capacity > kMaxCapacity) return ZVPT_ERROR_OUT_OF_MEMORY;
    std::unique_ptr<std::uint8_t[]> storage;
    if (capacity > 0) {
        storage.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(capacity)]);
        if (!storage) return ZVPT_ERROR_OUT_OF_MEMORY;
        if (m_size > 0) std::memcpy(storage.get(), m_data, static_cast<std::size_t>(m_size));
    }
    m_storage = std::move(storage);
    m_data = m_storage.get();
    m_capacity = capacity;
    m_owns = true;
    return ZVPT_SUCCESS;
}

int ZVPT_DataBuffer::SetData(const std::uint8_t* bytes, std::uint64_t n) {
    if (n > 0 && bytes == nullptr) return ZVPT_ERROR_INVALID_PARAMETER;
    if (n > m_capacity) {
        if (!m_owns) return ZVPT_FAILURE;
        std::uint64_t keep = m_size;
        m_size = 0;  // the old bytes are replaced, no need to copy them
        // With the size at 0, Reallocate accepts n and copies nothing; on failure the old size
        // comes back and the old storage is untouched.
        int result = Reallocate(n);
        if (ZVPT_FAILED(result)) {
            m_size = keep;
            return result;
        }
    }
    if (n > 0) std::memcpy(m_data, bytes, static_cast<std::size_t>(n));
    m_size = n;
    return ZVPT_SUCCESS;
}

int ZVPT_DataBuffer::AppendData(const std::uint8_t* bytes, std::uint64_t n) {
    if (n == 0) return ZVPT_SUCCESS;
    if (bytes == nullptr) return ZVPT_ERROR_INVALID_PARAMETER;
    // Compared this way, the sum below cannot wrap and stays within kMaxCapacity.
    if (n > kMaxCapacity - m_size) return ZVPT_ERROR_OUT_OF_MEMORY;
    std::uint64_t needed = m_size + n;
    if (needed > m_capacity) {
        if (!m_owns) return ZVPT_FAILURE;
        // Starts at 4096 and doubles: with capacity 4096 and size 4000, appending 200 needs 4200
        // and gets 8192; if doubling passes the limit, exactly the needed size is taken.
        std::uint64_t grown = m_capacity < 4096 ? 4096 : m_capacity * 2;
        if (grown < needed) grown = needed;
        if (grown > kMaxCapacity) grown = needed;
        int result = Reallocate(grown);
        if (ZVPT_FAILED(result)) return result;
    }
    std::memcpy(m_data + m_size, bytes, static_cast<std::size_t>(n));
    m_size = needed;
    return ZVPT_SUCCESS;
}

int ZVPT_DataBuffer::SetDataSize(std::uint64_t size) {
    // Only moves the end mark; the bytes below the capacity are left as they are.
    if (size > m_capacity) return ZVPT_ERROR_INVALID_PARAMETER;
    m_size = size;
    return ZVPT_SUCCESS;
}

}  // namespace kelm
