/*
 * Checks the numeric text helpers behind brush settings: reading the decimal prefix of a string,
 * fixed-point printing, shortest exact printing of a float, and checked or saturating conversions.
 * Parsing and printing are tested together, so every float written by FormatFixedExact must read
 * back as the same float.
 */
#include "brush/BrushTextNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "brush/BrushMath.h"

namespace kelm {
namespace {

TEST(BrushTextNumbers, ParsesTheDecimalPrefix) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double expected;
    };
    // ParseDecimalPrefix takes an optional sign, then digits with at most one point, then an
    // exponent only when digits follow it. It gives 0 when no digit is read. It accepts no leading
    // blank, nan, inf or hex prefix. It overflows to a signed infinity and underflows to zero.
    const Case cases[] = {
        {"1.5", 1.5},       {"-2", -2.0},      {"+3", 3.0},         {".5", 0.5},          {"5.", 5.0},
        {"1e3", 1000.0},    {"2.5E-1", 0.25},  {"1e", 1.0},         {"1e+", 1.0},         {"1e-x", 1.0},
        {"1.5abc", 1.5},    {"12 34", 12.0},   {"abc", 0.0},        {"", 0.0},            {"-", 0.0},
        {".", 0.0},         {"-.e5", 0.0},     {"nan", 0.0},        {"inf", 0.0},         {"infinity", 0.0},
        {"0x10", 0.0},      {"00012", 12.0},   {"1e400", inf},      {"-1e400", -inf},     {"1e-400", 0.0},
        {"0.0001e-320", 0.0}, {"123456789012345678901234567890e300", inf}, {"1e99999999999999999999", inf},
        {" 1", 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDecimalPrefix(c.text), c.expected) << c.text;
    EXPECT_TRUE(std::signbit(ParseDecimalPrefix("-0")));
}

// Twenty thousand seeded random floats, half wide and half in the unit range, are compared with
// printf at two and six decimals. The fixed cases cover negative zero, infinity and a large value
// printed in full.
TEST(BrushTextNumbers, FixedFormatMatchesPrintf) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> wide(-1000.0f, 1000.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    char expected[128];
    for (int i = 0; i < 20000; ++i) {
        const float v = i % 2 == 0 ? wide(gen) : unit(gen);
        for (int decimals : {2, 6}) {
            std::snprintf(expected, sizeof expected, "%0.*f", decimals, static_cast<double>(v));
            ASSERT_EQ(FormatFixed(v, decimals), expected) << v;
        }
    }
    EXPECT_EQ(FormatFixed(-0.0, 2), "-0.00");
    EXPECT_EQ(FormatFixed(std::numeric_limits<double>::infinity(), 2), "inf");
    EXPECT_EQ(FormatFixed(1e30, 2), "1000000000000000019884624838656.00");
}

// FormatFixedExact starts at the given number of decimals and adds more only when needed to read
// back the same float, so 2/3 needs seven.
TEST(BrushTextNumbers, ExactFormatReadsBackTheSameFloatWithFewestDecimals) {
    EXPECT_EQ(FormatFixedExact(0.5f, 2), "0.50");
    EXPECT_EQ(FormatFixedExact(1.0f, 2), "1.00");
    EXPECT_EQ(FormatFixedExact(0.1f, 2), "0.10");
    EXPECT_EQ(FormatFixedExact(2.0f / 3.0f, 2), "0.6666667");
    EXPECT_EQ(FormatFixedExact(std::numeric_limits<float>::infinity(), 2), "inf");
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> unit(-0.5f, 1.5f);
    for (int i = 0; i < 20000; ++i) {
        const float v = unit(gen);
        const std::string text = FormatFixedExact(v, 2);
        ASSERT_EQ(DoubleToFloat(ParseDecimalPrefix(text)), v) << text;
        // Counts the digits after the point; when more than two were used, one digit fewer must
        // fail to read back the same float, which proves the count is the fewest.
        const int decimals = static_cast<int>(text.size() - text.find('.') - 1);
        if (decimals > 2) {
            ASSERT_NE(DoubleToFloat(ParseDecimalPrefix(FormatFixed(v, decimals - 1))), v) << text;
        }
    }
    const float tiny = std::numeric_limits<float>::denorm_min();
    EXPECT_EQ(DoubleToFloat(ParseDecimalPrefix(FormatFixedExact(tiny, 2))), tiny);
}

// ClampNaNSafe sends NaN to the lower bound. TruncToInt reports failure and leaves its output
// untouched for NaN or out-of-range input. gfx::TruncToInt saturates and turns NaN into 0.
// DoubleToFloat turns overflow into a signed infinity but keeps the largest float exact.
TEST(BrushMath, ConversionsAreSafeForEveryFloat) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ClampNaNSafe(nan, 0.2f, 80.0f), 0.2f);
    EXPECT_EQ(ClampNaNSafe(1e30f, 0.2f, 80.0f), 80.0f);
    int out = 7;
    EXPECT_FALSE(TruncToInt(nan, &out));
    EXPECT_FALSE(TruncToInt(3e9, &out));
    EXPECT_EQ(out, 7);
    EXPECT_TRUE(TruncToInt(-2.7, &out));
    EXPECT_EQ(out, -2);
    EXPECT_EQ(gfx::TruncToInt(nan), 0);
    EXPECT_EQ(gfx::TruncToInt(1e20), std::numeric_limits<int>::max());
    EXPECT_EQ(gfx::TruncToInt(-1e20), std::numeric_limits<int>::min());
    EXPECT_EQ(DoubleToFloat(1e39), std::numeric_limits<float>::infinity());
    EXPECT_EQ(DoubleToFloat(-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(DoubleToFloat(3.4028235e38), std::numeric_limits<float>::max());
}

}  // namespace
}  // namespace kelm
