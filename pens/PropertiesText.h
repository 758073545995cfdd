#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelm {

// The key=value text of the pens' properties: items separated by ";", each
// trimmed of white space; the key is everything before the item's first "="
// (kept as it is, so "W =5" names the key "W "), the value everything after
// it. Numbers read and print the same in every locale.
class PropertiesText {
public:
    // Calls visit(key, value) for every item that has a key, in text order:
    // empty items, items without "=" and items starting with "=" are skipped.
    template <typename Visit>
    static void ForEachItem(std::string_view text, Visit&& visit) {
        std::size_t begin = 0;
        while (begin <= text.size()) {
            std::size_t end = text.find(';', begin);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view item = Trim(text.substr(begin, end - begin));
            const std::size_t eq = item.find('=');
            if (eq != std::string_view::npos && eq != 0) visit(item.substr(0, eq), item.substr(eq + 1));
            begin = end + 1;
        }
    }

    // A signed decimal integer: leading white space and a sign accepted,
    // reading stops at the first non-digit, no digits read as 0, values beyond
    // 32 bits saturate.
    static std::int32_t ReadInt(std::string_view value);
    // An unsigned decimal integer with the same rules; a leading minus sign
    // negates modulo 2^32 (so what "%d" prints for a colour reads back as that
    // colour); magnitudes beyond 32 bits saturate at 0xFFFFFFFF.
    static std::uint32_t ReadUnsigned(std::string_view value);
    // A decimal real: leading white space, a sign, digits with an optional
    // full stop and exponent; reading stops at the first other character;
    // nothing readable gives 0; beyond the double range gives an infinity.
    static double ReadDouble(std::string_view value);
    // ReadDouble stored as float; beyond the float range it saturates at the
    // largest float, so that whatever is stored prints and reads back.
    static float ReadFloat(std::string_view value);

    // "%d".
    static std::string FormatInt(std::int32_t value);
    // "%4.3f".
    static std::string FormatReal(double value);
    // Appends key=%d; or key=%4.3f; to out.
    static void AppendInt(std::string& out, std::string_view key, std::int32_t value);
    static void AppendReal(std::string& out, std::string_view key, double value);

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    static std::string_view Trim(std::string_view text);
};

}  // namespace kelm
