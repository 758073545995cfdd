/*
 * Formats a GUID as braced upper-case hex text and hashes it for unordered containers.
 */
#include "platform/com/Guid.h"

#include <cstring>

namespace kelm::com {

std::string GuidToString(const GUID& guid) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    // 38 characters: two braces, 32 hex digits and four dashes.
    text.reserve(38);
    // Writes the most significant digit first: Data2 0x1A2 with 4 digits gives "01A2".
    auto put = [&](std::uint64_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
            text.push_back(kHex[(value >> shift) & 0xF]);
        }
    };
    text.push_back('{');
    put(guid.Data1, 8);
    text.push_back('-');
    put(guid.Data2, 4);
    text.push_back('-');
    put(guid.Data3, 4);
    text.push_back('-');
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    text.push_back('-');
    for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
    text.push_back('}');
    return text;
}

std::size_t GuidHash::operator()(const GUID& g) const noexcept {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    // The first eight bytes hold Data1 to Data3 and the last eight hold Data4; only the first half
    // is multiplied before the two halves are combined.
    std::memcpy(&a, &g, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
    return static_cast<std::size_t>(a * 0x9E3779B97F4A7C15ull ^ b);
}

}  // namespace kelm::com
