#pragma once

#include <cstdint>
#include <memory>

namespace kelm {

// Bytes with a capacity, owned or borrowed.
class ZVPT_DataBuffer {
public:
    ZVPT_DataBuffer() = default;
    // A borrowed buffer over the caller's bytes, which must outlive it.
    ZVPT_DataBuffer(std::uint8_t* data, std::uint64_t size);
    ZVPT_DataBuffer(const ZVPT_DataBuffer&) = delete;
    ZVPT_DataBuffer& operator=(const ZVPT_DataBuffer&) = delete;
    virtual ~ZVPT_DataBuffer() = default;

    bool IsOwned() const { return m_owns; }
    const std::uint8_t* GetData() const { return m_data; }
    std::uint8_t* UseData() { return m_data; }
    std::uint64_t GetDataSize() const { return m_size; }
    std::uint64_t GetCapacity() const { return m_capacity; }

    // New owned storage of that capacity holding the current bytes;
    // ZVPT_FAILURE below the current size, ZVPT_ERROR_OUT_OF_MEMORY without memory.
    int Reallocate(std::uint64_t capacity);
    // Copies n bytes in, growing an owned buffer as needed; on failure the buffer
    // is left as it was.
    int SetData(const std::uint8_t* bytes, std::uint64_t n);
    // Appends n bytes, growing an owned buffer geometrically.
    int AppendData(const std::uint8_t* bytes, std::uint64_t n);
    // At most the capacity.
    int SetDataSize(std::uint64_t size);

private:
    bool m_owns = true;
    std::unique_ptr<std::uint8_t[]> m_storage;  // set when owned
    std::uint8_t* m_data = nullptr;
    std::uint64_t m_capacity = 0;
    std::uint64_t m_size = 0;
};

}  // namespace kelm
