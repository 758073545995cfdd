#include "strokes/TemplateDataByteArrayBuffer.h"

namespace kelm {

TemplateDataByteArrayBuffer::TemplateDataByteArrayBuffer(const std::uint8_t* data, std::size_t size) {
    // The get area is never written through: the buffer has no put area and
    // putting back is only allowed for the byte already there.
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(begin, begin, begin + (data ? size : 0));
}

TemplateDataByteArrayBuffer::int_type TemplateDataByteArrayBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    return traits_type::eof();
}

}  // namespace kelm
