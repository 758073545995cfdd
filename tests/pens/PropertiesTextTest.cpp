/*
 * Tests the text helpers used by the properties classes. They split "key=value;" text into trimmed
 * pairs, read integers, unsigned colours and reals with saturation instead of failure, and print
 * integers and reals exactly as printf does in the C locale, whatever the process locale is.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "pens/PropertiesText.h"

namespace kelm {
namespace {

// Flattens every pair to "[key|value]", so each split can be compared against a single expected
// string.
std::string Items(std::string_view text) {
    std::string out;
    PropertiesText::ForEachItem(text, [&](std::string_view key, std::string_view value) {
        out += "[";
        out += key;
        out += "|";
        out += value;
        out += "]";
    });
    return out;
}

TEST(PropertiesText, SplitsTrimmedItemsAtTheirFirstEqualsSign) {
    struct Case {
        const char* text;
        const char* items;
    };
    // Items split at ";", and each item is trimmed at its ends, including tabs and CR/LF. The key
    // ends at the first "=", so "W=1=2" has the value "1=2". Items with an empty key or no "=" are
    // dropped, and duplicates are all passed through in order.
    const Case cases[] = {
        {"", ""},
        {";;;", ""},
        {"no pairs here", ""},
        {"W=18;L=6;", "[W|18][L|6]"},
        {"W=18;L=6", "[W|18][L|6]"},          // the last pair needs no ";"
        {" W=20 ; L=7 ", "[W|20][L|7]"},
        {"\tW=20\r\n;", "[W|20]"},
        {"W =20", "[W |20]"},                  // a blank before "=" stays in the key
        {"W= 20", "[W| 20]"},                  // the number reader skips it
        {"=5;W;X=1", "[X|1]"},                 // empty key and no "=" are skipped
        {"W=", "[W|]"},
        {"W=1=2", "[W|1=2]"},
        {";;C=-1;;", "[C|-1]"},
        {"W=20;W=30", "[W|20][W|30]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Items(c.text), c.items) << '"' << c.text << '"';
}

TEST(PropertiesText, ReadsIntegersLikeADecimalReaderThatSaturates) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Leading whitespace and one sign are accepted, then decimal digits up to the first non-digit.
    // "0x1F" stops after the 0 and "3.9" gives 3, while no digits at all gives 0. The result
    // clamps to the int32 range.
    const Case cases[] = {
        {"20", 20},          {" -7", -7},          {"+5", 5},
        {"\t42", 42},        {"12abc", 12},        {"abc", 0},
        {"", 0},             {"- 5", 0},           {"0x1F", 0},
        {"2147483647", 2147483647},                {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},          {"-2147483649", -2147483647 - 1},
        {"99999999999999999999999999", 2147483647}, {"3.9", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(PropertiesText::ReadInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(PropertiesText, ReadsColoursAsUnsignedWithNegativeNumbersWrapping) {
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    // A negative value within the int32 range wraps to its two's-complement pattern, so -805306368
    // gives 0xD0000000. Magnitudes beyond 32 bits give 0xFFFFFFFF for either sign.
    const Case cases[] = {
        {"-805306368", 0xD0000000u}, {"-2147483648", 0x80000000u}, {"-16777216", 0xFF000000u},
        {"-1", 0xFFFFFFFFu},         {"4294967295", 0xFFFFFFFFu},  {"4294967296", 0xFFFFFFFFu},
        {"-4294967297", 0xFFFFFFFFu}, {"255", 255u},               {" +16", 16u},
        {"x", 0u},                    {"-0", 0u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PropertiesText::ReadUnsigned(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(PropertiesText, ReadsDecimalReals) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double value;
    };
    // Only decimal notation is read, with no nan, inf or hex. An exponent without digits is
    // ignored, and a comma ends the number. Overflow gives ±infinity and underflow gives 0.
    // "0.0000001e400" is 1e393, so it overflows, and "12345678901234567890e-360" is about
    // 1.2e-341, below the smallest double, so it gives 0.
    const Case cases[] = {
        {"0.600", 0.6},   {"12.5", 12.5},    {" -3.25x", -3.25}, {"1e3", 1000.0}, {"2.5E-1", 0.25},
        {"1e", 1.0},      {"1e+", 1.0},      {".5", 0.5},        {"5.", 5.0},     {".", 0.0},
        {"", 0.0},        {"abc", 0.0},      {"nan", 0.0},       {"inf", 0.0},    {"0x10", 0.0},
        {"1,5", 1.0},     {"1e999", inf},    {"-1e999", -inf},   {"1e-999", 0.0}, {"0e999", 0.0},
        {"0.0000001e400", inf},               {"12345678901234567890e-360", 0.0},
        {"1e99999999999999999999", inf},
    };
    for (const Case& c : cases) EXPECT_EQ(PropertiesText::ReadDouble(c.text), c.value) << '"' << c.text << '"';
    // ReadFloat clamps to ±float max instead of returning infinity, even when the double itself is
    // infinite.
    EXPECT_EQ(PropertiesText::ReadFloat("1e300"), std::numeric_limits<float>::max());
    EXPECT_EQ(PropertiesText::ReadFloat("-1e999"), -std::numeric_limits<float>::max());
    const float biggest = std::numeric_limits<float>::max();
    EXPECT_EQ(PropertiesText::ReadFloat(PropertiesText::FormatReal(biggest)), biggest);
    EXPECT_EQ(PropertiesText::ReadFloat("0.3"), 0.3f);
}

TEST(PropertiesText, PrintsNumbersAsPrintfDoesInTheCLocale) {
    for (std::int32_t v : {0, 18, -805306368, 2147483647, -2147483647 - 1}) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%d", v);
        EXPECT_EQ(PropertiesText::FormatInt(v), expected);
    }
    // The list includes -0.0, a value that rounds up at the third decimal (99.9995), infinities
    // and NaN, so the C library's own spellings must match too.
    const double values[] = {0.0,    0.6f,  -0.0,  2.0,     12.5,  -0.0005, 0.0005, 1e10, 3.4e38,
                             -1e-9,  99.9995, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (double v : values) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%4.3f", v);
        EXPECT_EQ(PropertiesText::FormatReal(v), expected) << v;
    }
    std::string text;
    PropertiesText::AppendInt(text, "W", 18);
    PropertiesText::AppendReal(text, "S", 0.6f);
    EXPECT_EQ(text, "W=18;S=0.600;");
}

TEST(PropertiesText, RealsRoundTripToThreeDecimals) {
    // With three decimals, the reread value can differ from the original by at most half of 0.001.
    for (float v : {0.6f, 0.3f, 1.0f, 12.5f, -3.1416f, 1234.5678f}) {
        EXPECT_NEAR(PropertiesText::ReadFloat(PropertiesText::FormatReal(v)), v, 0.0005f) << v;
    }
}

TEST(PropertiesText, IgnoresTheProcessLocale) {
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : commaLocales) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    // The test needs a locale whose decimal separator is a comma, and skips itself if none is
    // installed.
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::string printed = PropertiesText::FormatReal(0.6);
    const double read = PropertiesText::ReadDouble("12.5");
    // The C locale is restored before the checks, so the comma locale never outlives this test.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(printed, "0.600");
    EXPECT_EQ(read, 12.5);
}

}  // namespace
}  // namespace kelm
