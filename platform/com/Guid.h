/*
 * Defines a plain GUID value with equality and field-by-field ordering, a compile-time parser for
 * its braced text form, and the formatting and hashing defined in Guid.cpp. ParseGuid reads the
 * text into 16 bytes in order, builds Data1 to Data3 from the first eight with the first byte most
 * significant, and copies the rest into Data4. MakeGuid runs the parser in a consteval context, so
 * a malformed literal stops compilation.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelm::com {

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
            return false;
        }
        for (int i = 0; i < 8; ++i) {
            if (a.Data4[i] != b.Data4[i]) {
                return false;
            }
        }
        return true;
    }
    // Compares Data1, Data2 and Data3 as numbers, then Data4 byte by byte, giving a strict order
    // usable as a std::map key.
    friend constexpr bool operator<(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
        if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
        if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
        for (int i = 0; i < 8; ++i) {
            if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
        }
        return false;
    }
};

using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

constexpr GUID GUID_NULL{};
constexpr IID IID_NULL{};

namespace detail {
// Returns -1 for any character that is not a hex digit; ParseGuid rejects on that.
constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace detail

// Reads the text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits in
// either case, braces required); nothing for any other text.
constexpr std::optional<GUID> ParseGuid(std::string_view text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') {
        return std::nullopt;
    }
    std::uint8_t bytes[16] = {};
    int n = 0;
    // Stops before the closing brace; counting the opening brace as 0, the dashes sit at 9, 14, 19
    // and 24.
    for (std::size_t i = 1; i + 1 < text.size();) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = detail::HexValue(text[i]);
        const int lo = detail::HexValue(text[i + 1]);
        // The n >= 16 check keeps bytes from overflowing before the final count is tested.
        if (hi < 0 || lo < 0 || n >= 16) return std::nullopt;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    if (n != 16) return std::nullopt;
    GUID g;
    // "{01020304-..." gives Data1 0x01020304.
    g.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
              bytes[3];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    return g;
}

// A GUID written in source as its text form; a malformed text does not compile.
consteval GUID MakeGuid(std::string_view text) {
    const std::optional<GUID> g = ParseGuid(text);
    // A throw reached in consteval evaluation is not a constant expression, so compilation fails.
    if (!g) throw "malformed GUID text";
    return *g;
}

// "{...}" with upper-case hex digits, as the registry writes class ids.
std::string GuidToString(const GUID& guid);

struct GuidHash {
    std::size_t operator()(const GUID& g) const noexcept;
};

}  // namespace kelm::com
