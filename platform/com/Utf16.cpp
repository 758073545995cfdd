/*
 * Converts between UTF-8 and UTF-16 one code point at a time: DecodeUtf8 reads a code point from
 * UTF-8, Utf16FromUtf8 splits those above U+FFFF into surrogate pairs, and Utf8FromUtf16 joins
 * pairs back and encodes each code point with AppendUtf8. Ill-formed input never stops a
 * conversion; each bad sequence or lone surrogate becomes U+FFFD and the scan goes on.
 */
#include "platform/com/Utf16.h"

namespace kelm::com {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Encodes cp in one to four bytes by its size; its callers pass at most U+10FFFF, the largest
// value a surrogate pair can make, so a four-byte lead stays within 0xF0..0xF4.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
}  // namespace

// Requires pos < text.size(). Example: E2 82 AC gives cp 0x2, then 0x82, then 0x20AC, with pos
// advanced by three.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0 and C1 are left out, as they could only start overlong two-byte forms; F5 and up would go
    // past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
        // As with E0, F0 needs a second byte of at least 0x90 to reject overlong forms; F4 capped
        // at 0x8F keeps results at or below U+10FFFF.
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        ++pos;
        return kReplacement;
    }
    ++pos;
    for (int i = 0; i < extra; ++i) {
        // The first continuation has the lead's narrower range; a byte out of
        // range ends the maximal valid prefix, which becomes one U+FFFD.
        const unsigned char min = i == 0 ? lo : 0x80;
        const unsigned char max = i == 0 ? hi : 0xBF;
        if (pos >= text.size() || byte(pos) < min || byte(pos) > max) {
            // pos stays on the offending byte so the next call decodes it anew: E0 80 yields one
            // U+FFFD for E0 and a second for the 80.
            return kReplacement;
        }
        cp = (cp << 6) | (byte(pos) & 0x3F);
        ++pos;
    }
    return cp;
}

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    // A UTF-8 text never has fewer bytes than its UTF-16 units, so this reserve is enough.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = DecodeUtf8(text, pos);
        if (cp >= 0x10000) {
            // Example: U+1F600 minus 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        char32_t cp = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                cp = kReplacement;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace kelm::com
