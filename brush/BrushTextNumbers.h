#pragma once

#include <string>
#include <string_view>

namespace kelm {

// Numbers of the brush text, independent of the process locale.

// The decimal number at the start of the text: optional sign, digits with an
// optional fraction, an optional exponent. Reading stops at the first
// character that does not fit; no number at all gives 0. Magnitudes beyond
// the double range give +-infinity, below it 0.
double ParseDecimalPrefix(std::string_view text);

// As printf's "%0.Nf" in the C locale.
std::string FormatFixed(double value, int decimals);

// The fewest decimals, at least minDecimals, whose text reads back through
// ParseDecimalPrefix as exactly this float; non-finite values as FormatFixed.
std::string FormatFixedExact(float value, int minDecimals);

}  // namespace kelm
