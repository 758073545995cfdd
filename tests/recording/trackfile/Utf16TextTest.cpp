#include "recording/trackfile/Utf16Text.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(Utf16Text, ConvertsEveryPlaneBothWays) {
    const std::string utf8 = "A\xC3\xA9\xE7\x94\xBB\xF0\x9F\x98\x80";  // A, e-acute, a CJK sign, an emoji
    const std::u16string utf16 = u"A\u00E9\u753B\U0001F600";
    EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
    EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
    EXPECT_EQ(Utf8ToUtf16(""), u"");
}

TEST(Utf16Text, InvalidSequencesBecomeReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"\xFF", u"\uFFFD"},                     // no lead byte
        {"\xC3", u"\uFFFD"},                     // cut short
        {"\xC3(", u"\uFFFD("},                   // continuation missing
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);

    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'x'}), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace kelm
