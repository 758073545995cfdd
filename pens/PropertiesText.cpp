/*
 * Reads and writes the numbers of the pens' properties text by hand and with charconv, so no
 * locale is involved. The readers share a scanner that skips white space and a sign, then take the
 * longest run they accept. Anything after that run is ignored, and out-of-range values are clamped
 * rather than reported.
 */
#include "pens/PropertiesText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "pens/SafeNumbers.h"

namespace kelm {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips white space and an optional sign; returns the position of the first
// character after them and whether the sign was a minus.
std::size_t SkipSpaceAndSign(std::string_view value, bool* negative) {
    std::size_t i = 0;
    while (i < value.size() && PropertiesText::IsSpace(value[i])) ++i;
    *negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        *negative = value[i] == '-';
        ++i;
    }
    return i;
}

// Reads the digits at i as a magnitude, saturating at limit.
std::uint64_t ReadMagnitude(std::string_view value, std::size_t i, std::uint64_t limit) {
    std::uint64_t magnitude = 0;
    for (; i < value.size() && IsDigit(value[i]); ++i) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(value[i] - '0');
        if (magnitude > limit) magnitude = limit + 1;  // stays small enough never to overflow
    }
    return magnitude;
}

}  // namespace

// Shrinks the text from both ends; a text of only spaces gives an empty view.
std::string_view PropertiesText::Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::int32_t PropertiesText::ReadInt(std::string_view value) {
    bool negative = false;
    const std::size_t i = SkipSpaceAndSign(value, &negative);
    // The negative limit is one larger, so "-2147483648" reads exactly, while "99999999999"
    // saturates to 2147483647.
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    std::uint64_t magnitude = ReadMagnitude(value, i, limit);
    if (magnitude > limit) magnitude = limit;
    // The value is negated in 64 bits, where 2147483648 fits.
    if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    return static_cast<std::int32_t>(magnitude);
}

std::uint32_t PropertiesText::ReadUnsigned(std::string_view value) {
    bool negative = false;
    const std::size_t i = SkipSpaceAndSign(value, &negative);
    const std::uint64_t limit = 0xFFFFFFFFULL;
    const std::uint64_t magnitude = ReadMagnitude(value, i, limit);
    // Saturation ignores the sign: "-99999999999" gives 0xFFFFFFFF.
    if (magnitude > limit) return 0xFFFFFFFFu;
    const auto result = static_cast<std::uint32_t>(magnitude);
    // A negative value wraps modulo 2^32: "-16777216" gives 0xFF000000.
    return negative ? 0u - result : result;
}

double PropertiesText::ReadDouble(std::string_view value) {
    bool negative = false;
    // start lies past the sign because from_chars accepts no leading plus; the sign is put back at
    // the end.
    const std::size_t start = SkipSpaceAndSign(value, &negative);
    std::size_t i = start;
    // Decimal position of the leading significant digit, for telling an
    // overflow from an underflow.
    std::int64_t leadExponent = 0;
    bool seenNonZero = false;
    std::size_t digits = 0;
    std::int64_t intDigits = 0;
    for (; i < value.size() && IsDigit(value[i]); ++i, ++digits) {
        if (seenNonZero) {
            ++intDigits;
        } else if (value[i] != '0') {
            seenNonZero = true;
            intDigits = 1;
        }
    }
    // For "123.4" the leading digit stands at 10^2, so leadExponent is 2; for "0.05" the fraction
    // loop below sets it to -2.
    if (seenNonZero) leadExponent = intDigits - 1;
    if (i < value.size() && value[i] == '.') {
        ++i;
        std::int64_t position = 0;
        for (; i < value.size() && IsDigit(value[i]); ++i, ++digits) {
            ++position;
            if (!seenNonZero && value[i] != '0') {
                seenNonZero = true;
                leadExponent = -position;
            }
        }
    }
    // Text with no digits at all, such as ".", "e5" or "inf", reads as 0.
    if (digits == 0) return 0.0;
    std::int64_t exponent = 0;
    if (i < value.size() && (value[i] == 'e' || value[i] == 'E')) {
        bool expNegative = false;
        std::size_t j = i + 1;
        if (j < value.size() && (value[j] == '+' || value[j] == '-')) {
            expNegative = value[j] == '-';
            ++j;
        }
        // An e with no digits after it is not part of the number, so "1e" and "1e+" read as 1.
        if (j < value.size() && IsDigit(value[j])) {
            for (; j < value.size() && IsDigit(value[j]); ++j) {
                // Growth stops past 10^9, far beyond any double exponent, so the count cannot
                // overflow.
                if (exponent < 1000000000) exponent = exponent * 10 + (value[j] - '0');
            }
            if (expNegative) exponent = -exponent;
            i = j;
        }
    }
    double result = 0.0;
    const char* first = value.data() + start;
    const char* last = value.data() + i;
    // Only the scanned range is parsed, so from_chars never sees characters that the scan
    // rejected.
    const std::from_chars_result parsed = std::from_chars(first, last, result, std::chars_format::general);
    if (parsed.ec == std::errc::result_out_of_range) {
        // An out-of-range result is sorted by the leading digit's power: "1e400" gives 0 + 400 >
        // 0, which becomes infinity, and "0.01e-400" gives -2 - 400, which becomes zero.
        result = seenNonZero && leadExponent + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (parsed.ec != std::errc()) {
        // Any other failure reads as 0.
        result = 0.0;
    }
    return negative ? -result : result;
}

float PropertiesText::ReadFloat(std::string_view value) { return DoubleToFloatSaturating(ReadDouble(value)); }

std::string PropertiesText::FormatInt(std::int32_t value) {
    char buffer[16];
    // 16 characters hold the 11 of "-2147483648".
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string PropertiesText::FormatReal(double value) {
    // Large enough for the widest fixed-point double with three decimals.
    char buffer[400];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    std::string text(buffer, r.ptr);
    // Three decimals give at least five characters for any finite value, so the width-4 padding
    // only changes "inf" and "nan", which become " inf" and " nan".
    if (text.size() < 4) text.insert(0, 4 - text.size(), ' ');
    return text;
}

void PropertiesText::AppendInt(std::string& out, std::string_view key, std::int32_t value) {
    out.append(key);
    out.push_back('=');
    out.append(FormatInt(value));
    out.push_back(';');
}

void PropertiesText::AppendReal(std::string& out, std::string_view key, double value) {
    out.append(key);
    out.push_back('=');
    out.append(FormatReal(value));
    out.push_back(';');
}

}  // namespace kelm
