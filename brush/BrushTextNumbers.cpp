/*
 * Reads and writes the numbers of brush text without depending on the locale. ParseDecimalPrefix
 * finds the longest well-formed prefix, hands it without its sign to std::from_chars, and settles
 * out-of-range results itself. FormatFixed prints through std::to_chars. FormatFixedExact raises
 * the number of decimals until its text parses back to the same float.
 */
#include "brush/BrushTextNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "brush/BrushMath.h"

namespace kelm {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double ParseDecimalPrefix(std::string_view text) {
    std::size_t pos = 0;
    bool negative = false;
    // The sign is read here and applied at the end, because std::from_chars rejects a leading '+'.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t numberStart = pos;
    std::size_t intDigits = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        ++pos;
        ++intDigits;
    }
    std::size_t fracDigits = 0;
    if (pos < text.size() && text[pos] == '.') {
        std::size_t p = pos + 1;
        while (p < text.size() && IsDigit(text[p])) {
            ++p;
            ++fracDigits;
        }
        // The dot is taken as part of the number only if a digit stands on either side of it: "5."
        // takes the dot, while "." alone leaves it unread.
        if (intDigits > 0 || fracDigits > 0) pos = p;
    }
    // Text with no digits, such as "abc", "+" or ".", gives 0.
    if (intDigits == 0 && fracDigits == 0) return 0.0;
    // The exponent counts only when digits follow its letter and sign.
    long long exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t p = pos + 1;
        bool expNegative = false;
        if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
            expNegative = text[p] == '-';
            ++p;
        }
        if (p < text.size() && IsDigit(text[p])) {
            while (p < text.size() && IsDigit(text[p])) {
                // Digits past the cap are still consumed but no longer added, which keeps a very
                // long exponent from overflowing.
                if (exponent < 1000000) exponent = exponent * 10 + (text[p] - '0');
                ++p;
            }
            if (expNegative) exponent = -exponent;
            pos = p;
        }
    }
    const std::string_view number = text.substr(numberStart, pos - numberStart);
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                        std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow or underflow, told apart by the decimal position of the first significant digit.
        const std::string_view digits = number.substr(0, intDigits + (fracDigits > 0 ? 1 + fracDigits : 0));
        long long magnitude = exponent;
        std::size_t i = 0;
        while (i < digits.size() && (digits[i] == '0' || digits[i] == '.')) ++i;
        if (i >= digits.size()) return negative ? -0.0 : 0.0;
        if (i < intDigits) {
            magnitude += static_cast<long long>(intDigits - i);
        } else {
            magnitude -= static_cast<long long>(i - intDigits - 1);
        }
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

std::string FormatFixed(double value, int decimals) {
    // Big enough for the largest double in fixed form, about 309 integer digits, with up to 60
    // decimals. If the text does not fit, the result is "0".
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

std::string FormatFixedExact(float value, int minDecimals) {
    if (!std::isfinite(value)) return FormatFixed(value, minDecimals);
    // 60 decimals hold nine significant digits of the smallest subnormal float.
    for (int decimals = minDecimals; decimals < 60; ++decimals) {
        std::string text = FormatFixed(value, decimals);
        // For example, 0.75f with minDecimals 1 first tries "0.8", which does not read back as
        // 0.75f, and then returns "0.75".
        if (DoubleToFloat(ParseDecimalPrefix(text)) == value) return text;
    }
    return FormatFixed(value, 60);
}

}  // namespace kelm
