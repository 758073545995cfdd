#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>

namespace kelm {

// A read-only stream buffer over bytes in memory. The whole array is the get
// area from the start: a buffer that only answered underflow would leave the
// get pointers null, and the stream's reads would dereference them.
class TemplateDataByteArrayBuffer : public std::streambuf {
public:
    TemplateDataByteArrayBuffer(const std::uint8_t* data, std::size_t size);

protected:
    int_type underflow() override;
};

}  // namespace kelm
