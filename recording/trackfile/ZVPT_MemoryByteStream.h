#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recording/trackfile/ZVPT_ByteStream.h"

namespace kelm {

// A stream over bytes in memory: reads, writes (growing at the end) and seeks
// within its data. Create it with new (reference count 1) and Release it.
class ZVPT_MemoryByteStream : public ZVPT_ByteStream {
public:
    ZVPT_MemoryByteStream() = default;
    explicit ZVPT_MemoryByteStream(std::span<const std::uint8_t> bytes);

    void AddReference() override;
    void Release() override;
    int ReadPartial(void* buffer, std::uint32_t n, std::uint32_t& got) override;
    int WritePartial(const void* buffer, std::uint32_t n, std::uint32_t& put) override;
    // Positions up to the current size; beyond it fails.
    int Seek(std::uint64_t position) override;
    int Tell(std::uint64_t& position) override;
    // The current size, which grows with writes.
    int GetSize(std::uint64_t& size) override;
    int Flush() override;

    const std::vector<std::uint8_t>& GetData() const { return m_data; }
    // Room for the bytes a writer is about to write, so the data is not moved
    // while it grows; false when there is no memory for it.
    bool Reserve(std::uint64_t bytes);
    // Hands the data over, leaving the stream empty.
    std::vector<std::uint8_t> TakeData();

protected:
    ~ZVPT_MemoryByteStream() override = default;

private:
    int m_referenceCount = 1;
    std::vector<std::uint8_t> m_data;
    std::uint64_t m_position = 0;
};

}  // namespace kelm
