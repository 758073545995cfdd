#include <gtest/gtest.h>

#include <cstring>
#include <istream>
#include <vector>

#include "strokes/SelectTemplateTable.h"
#include "strokes/StrokeTemplateDBReader.h"
#include "strokes/StrokeTemplateDatabase.h"
#include "strokes/TemplateDataByteArrayBuffer.h"

namespace kelm {
namespace {

std::vector<std::uint8_t> Set3Prefix(std::size_t n) {
    const auto set = *SelectTemplateTable(3);
    return std::vector<std::uint8_t>(set.begin(), set.begin() + static_cast<std::ptrdiff_t>(std::min(n, set.size())));
}

void AppendInt(std::vector<std::uint8_t>& out, std::int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

TEST(TemplateDataByteArrayBuffer, StreamReadsEveryByteThenEndOfFile) {
    const std::uint8_t bytes[] = {0x00, 0x7F, 0x80, 0xFF};
    TemplateDataByteArrayBuffer buffer(bytes, sizeof bytes);
    std::istream in(&buffer);
    EXPECT_EQ(in.peek(), 0x00);
    EXPECT_EQ(in.get(), 0x00);
    char two[2];
    in.read(two, 2);
    EXPECT_EQ(in.gcount(), 2);
    EXPECT_EQ(static_cast<unsigned char>(two[1]), 0x80);
    EXPECT_EQ(in.get(), 0xFF);  // a high byte is not taken for end of file
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    EXPECT_TRUE(in.eof());
}

TEST(TemplateDataByteArrayBuffer, PartialReadCopiesWhatIsLeft) {
    const std::uint8_t bytes[] = {1, 2, 3};
    TemplateDataByteArrayBuffer buffer(bytes, sizeof bytes);
    std::istream in(&buffer);
    char four[4] = {9, 9, 9, 9};
    in.read(four, 4);
    EXPECT_EQ(in.gcount(), 3);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(four[2], 3);
    EXPECT_EQ(four[3], 9);
}

TEST(TemplateDataByteArrayBuffer, EmptyBufferIsAtEndOfFile) {
    TemplateDataByteArrayBuffer buffer(nullptr, 0);
    std::istream in(&buffer);
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}

// Cut at every interesting place of set 3: the loader keeps what was
// complete, appends the record cut short and invents nothing after the end.
TEST(StrokeTemplateDBReader, TruncatedSetLoadsWhatWasComplete) {
    struct Case {
        std::size_t length;
        int roots, groups, fallbacks, templates;
    };
    // Header: 4 magic, 4 root, 4 + 40 groups, 4 + 350 fallbacks, 4 count.
    const Case cases[] = {
        {0, -1, 0, 0, 0},     // nothing: root id stays -1
        {4, -1, 0, 0, 0},     // magic only
        {6, -1, 0, 0, 0},     // half a root id: its low bytes are copied
        {8, 1001, 0, 0, 0},   // root id, no groups
        {12, 1001, 0, 0, 0},  // group count, no group
        {17, 1001, 1, 0, 0},  // first group cut short
        {52, 1001, 4, 0, 0},  // all groups
        {75, 1001, 4, 2, 0},  // second fallback cut short
        {410, 1001, 4, 25, 0},
        {411, 1001, 4, 25, 1},  // the first template's first byte
        {2000, 1001, 4, 25, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<std::uint8_t> bytes = Set3Prefix(c.length);
        StrokeTemplateDatabase db;
        EXPECT_EQ(StrokeTemplateDBReader(&db).LoadBytes(bytes), 0);
        if (c.length == 6) {
            // 0xFFFF from the initial -1 above the two bytes read (1001 = 0x03E9).
            EXPECT_EQ(db.GetRootId(), static_cast<std::int32_t>(0xFFFF03E9u));
        } else {
            EXPECT_EQ(db.GetRootId(), c.roots);
        }
        EXPECT_EQ(static_cast<int>(db.Groups().size()), c.groups);
        EXPECT_EQ(static_cast<int>(db.Fallbacks().size()), c.fallbacks);
        EXPECT_EQ(db.GetTemplateCount(), c.templates);
    }
}

TEST(StrokeTemplateDBReader, RecordCutShortKeepsItsUnreadFieldsAtInitialValues) {
    // The first group is 6, 0, 1, 0: cut after its key and first flag.
    const std::vector<std::uint8_t> bytes = Set3Prefix(12 + 5);
    StrokeTemplateDatabase db;
    StrokeTemplateDBReader(&db).LoadBytes(bytes);
    ASSERT_EQ(db.Groups().size(), 1u);
    EXPECT_EQ(db.Groups()[0].key, 6);
    EXPECT_EQ(db.Groups()[0].flag1, 0);
    EXPECT_EQ(db.Groups()[0].flag2, 0);
    EXPECT_EQ(db.Groups()[0].value, 0);

    // A template cut inside its first body profile keeps the points read.
    const std::vector<std::uint8_t> cut = Set3Prefix(410 + 22 + 4 + 24 + 4 + 24 + 1 + 1 + 4 + 32 * 3 + 5);
    StrokeTemplateDatabase db2;
    StrokeTemplateDBReader(&db2).LoadBytes(cut);
    ASSERT_EQ(db2.GetTemplateCount(), 1);
    const StrokeTemplate& t = db2.Templates()[0];
    EXPECT_EQ(t.id, 1);
    ASSERT_EQ(t.segments.size(), 1u);
    EXPECT_EQ(t.segments[0].body.size(), 4u);
    EXPECT_TRUE(t.segments[0].head.empty());
    EXPECT_EQ(t.segments[0].headLength, 0.0);
    // The fallback entries still resolve where they can.
    EXPECT_EQ(db2.GetRootIndex(), -1);
}

TEST(StrokeTemplateDBReader, HugeCountsNeverOutgrowTheData) {
    std::vector<std::uint8_t> bytes = {'Z', 'V', 'S', 'T'};
    AppendInt(bytes, 1001);
    AppendInt(bytes, 0x7FFFFFFF);  // groups
    AppendInt(bytes, 5);
    bytes.push_back(1);
    StrokeTemplateDatabase db;
    EXPECT_EQ(StrokeTemplateDBReader(&db).LoadBytes(bytes), 0);
    EXPECT_EQ(db.Groups().size(), 1u);
    EXPECT_TRUE(db.Fallbacks().empty());
    EXPECT_EQ(db.GetTemplateCount(), 0);

    // A template whose sequence and point counts are huge.
    std::vector<std::uint8_t> tpl = {'Z', 'V', 'S', 'T'};
    AppendInt(tpl, 7);
    AppendInt(tpl, 0);
    AppendInt(tpl, 0);
    AppendInt(tpl, 1);                                // one template
    for (int i = 0; i < 22; ++i) tpl.push_back(0);    // its fixed fields
    AppendInt(tpl, -5);                               // negative sequence count: none
    AppendInt(tpl, 1);                                // one segment
    for (int i = 0; i < 26; ++i) tpl.push_back(0);    // angle, lengths, code, major
    AppendInt(tpl, 0x40000000);                       // body point count
    for (int i = 0; i < 40; ++i) tpl.push_back(0x3F);
    StrokeTemplateDatabase db2;
    StrokeTemplateDBReader(&db2).LoadBytes(tpl);
    ASSERT_EQ(db2.GetTemplateCount(), 1);
    ASSERT_EQ(db2.Templates()[0].segments.size(), 1u);
    EXPECT_EQ(db2.Templates()[0].segments[0].body.size(), 2u);
    EXPECT_TRUE(db2.Templates()[0].codeSequences.empty());
}

TEST(StrokeTemplateDBReader, EmptyCodeSequencesAreDropped) {
    std::vector<std::uint8_t> bytes = {'Z', 'V', 'S', 'T'};
    AppendInt(bytes, 1);
    AppendInt(bytes, 0);
    AppendInt(bytes, 0);
    AppendInt(bytes, 1);
    AppendInt(bytes, 1);  // id
    AppendInt(bytes, -1);
    for (int i = 0; i < 14; ++i) bytes.push_back(0);
    AppendInt(bytes, 3);  // sequences: (), (4), ()
    AppendInt(bytes, 0);
    AppendInt(bytes, 1);
    AppendInt(bytes, 4);
    AppendInt(bytes, 0);
    AppendInt(bytes, 0);  // no segments
    StrokeTemplateDatabase db;
    StrokeTemplateDBReader(&db).LoadBytes(bytes);
    ASSERT_EQ(db.GetTemplateCount(), 1);
    ASSERT_EQ(db.Templates()[0].codeSequences.size(), 1u);
    EXPECT_EQ(db.Templates()[0].codeSequences[0], std::vector<std::int32_t>{4});
    EXPECT_EQ(db.GetRootIndex(), 0);
    EXPECT_TRUE(db.FindByCodes(std::vector<std::int32_t>{}).empty());
}

}  // namespace
}  // namespace kelm
