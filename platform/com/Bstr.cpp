/*
 * Implements length-prefixed UTF-16 strings in one malloc block: a 4-byte byte count, the units,
 * then a zero unit. The returned pointer points just past the prefix. PrefixOf and SysFreeString
 * step back 4 bytes from it, so every BSTR handled here must come from SysAllocStringLen.
 */
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>

#include "platform/com/Utf16.h"

namespace kelm::com {

namespace {
// The byte count is a 32-bit field; keep its doubled unit count and the
// terminator within it.
constexpr std::uint64_t kMaxUnits = 0x7FFFFFF0u;

std::uint32_t& PrefixOf(BSTR text) { return *reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - 4); }
}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) noexcept {
    if (length > kMaxUnits) {
        return nullptr;
    }
    const std::size_t units = std::size_t{length};
    // The units sit 4 bytes in, so a block aligned for the prefix aligns them too.
    char* block = static_cast<char*>(std::malloc(4 + units * 2 + 2));
    if (!block) {
        return nullptr;
    }
    BSTR result = reinterpret_cast<BSTR>(block + 4);
    // The prefix holds bytes, not units: a length of 5 stores 10, and SysStringLen halves it back.
    PrefixOf(result) = static_cast<std::uint32_t>(units * 2);
    if (text) {
        std::memcpy(result, text, units * 2);
    } else {
        std::memset(result, 0, units * 2);
    }
    result[units] = 0;
    return result;
}

BSTR SysAllocString(const OLECHAR* text) noexcept {
    if (!text) {
        return nullptr;
    }
    std::size_t length = 0;
    while (text[length] != 0) {
        // Stops counting as soon as the count passes the prefix limit, instead of scanning the
        // whole text first.
        if (++length > kMaxUnits) return nullptr;
    }
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

void SysFreeString(BSTR text) noexcept {
    if (text) {
        std::free(reinterpret_cast<char*>(text) - 4);
    }
}

UINT SysStringByteLen(BSTR text) noexcept { return text ? PrefixOf(text) : 0; }
UINT SysStringLen(BSTR text) noexcept { return SysStringByteLen(text) / 2; }

std::u16string_view BstrView(BSTR text) noexcept {
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

BSTR BstrFromUtf8(std::string_view text) noexcept {
    // Any exception from the conversion or from the string becomes null, since the function is
    // noexcept.
    try {
        const std::u16string units = Utf16FromUtf8(text);
        if (units.size() > kMaxUnits) return nullptr;
        return SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
    } catch (...) {
        return nullptr;
    }
}

std::string Utf8FromBstr(BSTR text) { return Utf8FromUtf16(BstrView(text)); }

// Copies by length, not up to the first zero, so embedded zero units survive the copy.
Bstr::Bstr(const Bstr& other) noexcept
    : m_text(other.m_text ? SysAllocStringLen(other.m_text, SysStringLen(other.m_text)) : nullptr) {}

}  // namespace kelm::com
