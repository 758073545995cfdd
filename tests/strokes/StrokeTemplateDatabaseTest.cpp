// Conformance of the two built-in template sets, read through the real reader.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "strokes/SelectTemplateTable.h"
#include "strokes/StrokeTemplateDBReader.h"
#include "strokes/StrokeTemplateDatabase.h"

namespace kelm {
namespace {

// One expected row per loaded template, compared field by field in ExpectTemplates. The sequences
// are the code sequences in load order. The segments value is the segment count, and majors is the
// sum of every segment's major value rather than a flag.
struct ExpectedTemplate {
    int id, group, startReverse, startTurn, startSide, endReverse, endTurn, endFlag3, endNone, endSide;
    std::vector<std::vector<int>> sequences;
    int segments, majors;
};

// Rows must keep the load order of set 3, because ExpectTemplates compares by position. 1001 sits
// at position 2, which is the root index the set 3 case expects. The 16 rows give 66 segments and
// 34 majors in total, the same totals PointTotalsAsStoredAndAsLoaded expects.
const std::vector<ExpectedTemplate> kSet3 = {
    {1, 6, 0, 0, 0, 0, 0, 0, 1, 0, {{1, 0}, {0, 0}}, 3, 2},
    {2, 6, 1, 1, 1, 0, 0, 0, 1, 0, {{1, 0}, {0, 0}}, 6, 2},
    {1001, 1, 0, 0, 0, 0, 0, 0, 1, 0, {{0}, {7}}, 3, 3},
    {1002, 2, 0, 0, 0, 0, 1, 0, 0, -1, {{2}}, 4, 3},
    {1006, 7, 0, 1, -1, 0, 0, 0, 1, 0, {{7}}, 4, 3},
    {1007, 1, 0, 1, -1, 0, 1, 0, 0, -1, {{0}, {7}}, 3, 1},
    {1008, 1, 0, 1, -1, 0, 1, 0, 0, 1, {{0}, {7}}, 5, 3},
    {1011, 2, 0, 1, 1, 0, 0, 0, 1, 0, {{2}}, 4, 3},
    {1012, 2, 0, 1, 1, 0, 1, 0, 0, -1, {{2}}, 3, 1},
    {1013, 2, 0, 1, 1, 0, 1, 0, 0, 1, {{2}}, 3, 1},
    {1016, 7, 1, 0, -1, 0, 0, 0, 1, 0, {{7}}, 5, 3},
    {1017, 1, 1, 0, -1, 0, 1, 0, 0, -1, {{0}, {7}}, 4, 1},
    {1018, 1, 1, 0, -1, 0, 1, 0, 0, 1, {{0}, {7}}, 6, 3},
    {1021, 2, 1, 0, 1, 0, 0, 0, 1, 0, {{2}}, 5, 3},
    {1022, 2, 1, 0, 1, 0, 1, 0, 0, -1, {{2}}, 4, 1},
    {1023, 2, 1, 0, 1, 0, 1, 0, 0, 1, {{2}}, 4, 1},
};

// The 29 rows of set 4 in load order: ids 1001 to 1025 first, so the root template 1001 is at
// position 0, then 10, 11, 14 and 15.
const std::vector<ExpectedTemplate> kSet4 = {
    {1001, 2, 0, 1, 0, 0, 0, 0, 1, 0, {{2}}, 3, 3},
    {1002, 3, 0, 0, 0, 0, 1, 0, 0, -1, {{3}}, 5, 3},
    {1003, 1, 0, 0, 0, 0, 1, 0, 0, 1, {{0}, {7}}, 5, 3},
    {1004, 3, 0, 1, 0, 1, 0, 0, 0, -1, {{3}}, 4, 3},
    {1005, 1, 0, 0, 0, 1, 0, 0, 0, 1, {{0}, {7}}, 6, 3},
    {1006, 7, 0, 1, -1, 0, 0, 0, 1, 0, {{0}, {7}, {6}}, 4, 3},
    {1007, 1, 0, 1, -1, 0, 1, 0, 0, -1, {{0}, {7}}, 5, 3},
    {1008, 1, 0, 1, -1, 0, 1, 0, 0, 1, {{0}, {7}}, 5, 3},
    {1009, 1, 0, 1, -1, 1, 0, 0, 0, -1, {{0}, {7}}, 6, 3},
    {1010, 1, 0, 1, -1, 1, 0, 0, 0, 1, {{0}, {7}}, 6, 3},
    {1011, 2, 0, 1, 1, 0, 0, 0, 1, 0, {{2}}, 4, 3},
    {1012, 2, 0, 1, 1, 0, 1, 0, 0, -1, {{2}}, 5, 3},
    {1013, 2, 0, 1, 1, 0, 1, 0, 0, 1, {{2}}, 5, 3},
    {1014, 2, 0, 1, 1, 1, 0, 0, 0, -1, {{2}}, 6, 3},
    {1015, 2, 0, 1, 1, 1, 0, 0, 0, 1, {{2}}, 6, 3},
    {1016, 7, 1, 0, -1, 0, 0, 0, 1, 0, {{7}, {6}}, 5, 3},
    {1017, 1, 1, 0, -1, 0, 1, 0, 0, -1, {{0}, {7}}, 6, 3},
    {1018, 1, 1, 0, -1, 0, 1, 0, 0, 1, {{0}, {7}}, 6, 3},
    {1019, 1, 1, 0, -1, 1, 0, 0, 0, -1, {{0}, {7}}, 7, 3},
    {1020, 1, 1, 0, -1, 1, 0, 0, 0, 1, {{0}, {7}}, 7, 3},
    {1021, 3, 1, 0, 1, 0, 0, 0, 1, 0, {{3}}, 5, 3},
    {1022, 2, 1, 0, 1, 0, 1, 0, 0, -1, {{2}}, 6, 3},
    {1023, 2, 1, 0, 1, 0, 1, 0, 0, 1, {{2}}, 6, 3},
    {1024, 2, 1, 0, 1, 1, 0, 0, 0, -1, {{2}}, 7, 3},
    {1025, 2, 1, 0, 1, 1, 0, 0, 0, 1, {{2}}, 7, 3},
    {10, 4, 0, 1, 1, 1, 0, 0, 0, -1, {{3}}, 4, 1},
    {11, 4, 0, 0, 0, 1, 0, 0, 0, 1, {{1}}, 3, 1},
    {14, 6, 1, 0, -1, 0, 0, 0, 1, 0, {{1, 0}, {0, 0}}, 5, 2},
    {15, 6, 0, 0, 0, 0, 0, 0, 1, 0, {{1, 0}, {0, 0}}, 3, 2},
};

// startReverse, startSide, endReverse, endSide, id in set 3, id in set 4.
const int kFallbacks[25][6] = {
    {0, 0, 0, 0, 1001, 1001},   {0, 0, 0, -1, 1002, 1002},  {0, 0, 0, 1, 1008, 1003},
    {0, 0, 1, -1, 1002, 1004},  {0, 0, 1, 1, 1008, 1005},   {0, -1, 0, 0, 1006, 1006},
    {0, -1, 0, -1, 1007, 1007}, {0, -1, 0, 1, 1008, 1008},  {0, -1, 1, -1, 1007, 1009},
    {0, -1, 1, 1, 1008, 1010},  {0, 1, 0, 0, 1011, 1011},   {0, 1, 0, -1, 1012, 1012},
    {0, 1, 0, 1, 1013, 1013},   {0, 1, 1, -1, 1012, 1014},  {0, 1, 1, 1, 1013, 1015},
    {1, -1, 0, 0, 1016, 1016},  {1, -1, 0, -1, 1017, 1017}, {1, -1, 0, 1, 1018, 1018},
    {1, -1, 1, -1, 1017, 1019}, {1, -1, 1, 1, 1018, 1020},  {1, 1, 0, 0, 1021, 1021},
    {1, 1, 0, -1, 1022, 1022},  {1, 1, 0, 1, 1023, 1023},   {1, 1, 1, -1, 1022, 1024},
    {1, 1, 1, 1, 1023, 1025},
};

// Loads a set through the reader into a fresh database and returns it by value. It uses EXPECT
// rather than ASSERT, since a fatal assertion cannot return from a function that yields a value,
// so a failed load is reported and the test goes on.
StrokeTemplateDatabase Loaded(int setId) {
    StrokeTemplateDatabase db;
    EXPECT_EQ(StrokeTemplateDBReader(&db).Load(setId), 0);
    return db;
}

// Linear search over the templates that returns the first position holding the id, or -1 when none
// does. The tests use it to build expected fallback positions and FindByCodes results.
int IndexOf(const StrokeTemplateDatabase& db, int id) {
    for (int i = 0; i < db.GetTemplateCount(); ++i) {
        if (db.Templates()[i].id == id) return i;
    }
    return -1;
}


// The count is asserted first so that the loop below never indexes Templates() past its end. Each
// row is then checked against the template at the same position.
void ExpectTemplates(const StrokeTemplateDatabase& db, const std::vector<ExpectedTemplate>& expected) {
    ASSERT_EQ(db.GetTemplateCount(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedTemplate& e = expected[i];
        const StrokeTemplate& t = db.Templates()[i];
        SCOPED_TRACE("template " + std::to_string(e.id));
        EXPECT_EQ(t.id, e.id);
        EXPECT_EQ(t.groupKey, e.group);
        EXPECT_EQ(t.startReverse, e.startReverse);
        EXPECT_EQ(t.startTurn, e.startTurn);
        EXPECT_EQ(t.startSide, e.startSide);
        EXPECT_EQ(t.endReverse, e.endReverse);
        EXPECT_EQ(t.endTurn, e.endTurn);
        EXPECT_EQ(t.endFlag3, e.endFlag3);
        EXPECT_EQ(t.endNone, e.endNone);
        EXPECT_EQ(t.endSide, e.endSide);
        // A fatal check here keeps t.codeSequences[s] in range for the loop that follows.
        ASSERT_EQ(t.codeSequences.size(), e.sequences.size());
        for (std::size_t s = 0; s < e.sequences.size(); ++s) {
            EXPECT_EQ(t.codeSequences[s], std::vector<std::int32_t>(e.sequences[s].begin(), e.sequences[s].end()));
        }
        EXPECT_EQ(static_cast<int>(t.segments.size()), e.segments);
        // Sums major over the segments. For set 3 template 1001 (3 segments, majors 3), every
        // segment contributes 1.
        int majors = 0;
        for (const TemplateSegment& s : t.segments) majors += s.major;
        EXPECT_EQ(majors, e.majors);
    }
}

// The column is setId + 1, which is 4 for set 3 and 5 for set 4, picking that set's template id
// from kFallbacks.
void ExpectFallbacks(const StrokeTemplateDatabase& db, int column) {
    ASSERT_EQ(db.Fallbacks().size(), 25u);
    for (int r = 0; r < 25; ++r) {
        const TemplateFallbackEntry& f = db.Fallbacks()[r];
        SCOPED_TRACE("row " + std::to_string(r + 1));
        EXPECT_EQ(f.startReverse, kFallbacks[r][0]);
        EXPECT_EQ(f.startSide, kFallbacks[r][1]);
        EXPECT_EQ(f.endReverse, kFallbacks[r][2]);
        EXPECT_EQ(f.endSide, kFallbacks[r][3]);
        EXPECT_EQ(f.templateId, kFallbacks[r][column]);
        // The position must equal the first index of the id. The EXPECT_GE below rules out the
        // case where both sides are -1, so every one of the 25 rows has to resolve to a real
        // template.
        EXPECT_EQ(f.templatePosition, IndexOf(db, kFallbacks[r][column]));
        EXPECT_GE(f.templatePosition, 0);
    }
}

// Running sums over all segments of all templates. It is filled both from loaded databases and
// from the raw byte walk.
struct Totals {
    int body = 0, head = 0, tail = 0, segments = 0, majors = 0;
};

// Counts the profile points after loading, so heads and tails are counted as left by the reader's
// trimming.
Totals Count(const StrokeTemplateDatabase& db) {
    Totals t;
    for (const StrokeTemplate& tpl : db.Templates()) {
        for (const TemplateSegment& s : tpl.segments) {
            t.body += static_cast<int>(s.body.size());
            t.head += static_cast<int>(s.head.size());
            t.tail += static_cast<int>(s.tail.size());
            t.segments += 1;
            t.majors += s.major;
        }
    }
    return t;
}

TEST(StrokeTemplateDatabase, SetTablesHaveTheirStoredSizes) {
    ASSERT_TRUE(SelectTemplateTable(3));
    ASSERT_TRUE(SelectTemplateTable(4));
    // Byte sizes of the two real tables; any change to the stored data shows up here first.
    EXPECT_EQ(SelectTemplateTable(3)->size(), 282414u);
    EXPECT_EQ(SelectTemplateTable(4)->size(), 507124u);
    // Ids 1 and 2 each yield a one-byte table holding 0, which Load accepts as an empty set (see
    // EmptySetAfterARealOneKeepsOnlyTheRootId).
    for (int id : {1, 2}) {
        const auto table = SelectTemplateTable(id);
        ASSERT_TRUE(table);
        ASSERT_EQ(table->size(), 1u);
        EXPECT_EQ((*table)[0], 0);
    }
    // The two one-byte tables are distinct storage, not one shared array.
    EXPECT_NE(SelectTemplateTable(1)->data(), SelectTemplateTable(2)->data());
    // Unknown ids give an empty result, which is what makes Load return -1 for them.
    for (int id : {5, 0, -1, 1000}) EXPECT_FALSE(SelectTemplateTable(id)) << id;
    const auto set3 = *SelectTemplateTable(3);
    // The first four bytes of set 3 are the magic that the byte walk below skips.
    EXPECT_EQ(std::string(set3.begin(), set3.begin() + 4), "ZVST");
}

TEST(StrokeTemplateDatabase, RealSetsLoadTheirTemplatesGroupsAndFallbacks) {
    struct Case {
        int setId;
        // Position of the template whose id equals the root id 1001: 2 in set 3 and 0 in set 4,
        // matching the order of kSet3 and kSet4.
        int rootIndex;
        std::vector<std::vector<int>> groups;  // key, first flag, second flag, value
        const std::vector<ExpectedTemplate>* templates;
    };
    const Case cases[] = {
        {3, 2, {{6, 0, 1, 0}, {1, 0, 1, 0}, {2, 0, 0, 0}, {7, 0, 1, 0}}, &kSet3},
        {4, 0, {{2, 0, 1, 0}, {3, 0, 0, 0}, {1, 0, 0, 0}, {7, 0, 1, 0}, {4, 0, 0, 0}, {6, 0, 1, 0}}, &kSet4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setId);
        const StrokeTemplateDatabase db = Loaded(c.setId);
        EXPECT_EQ(db.GetRootId(), 1001);
        EXPECT_EQ(db.GetRootIndex(), c.rootIndex);
        ASSERT_EQ(db.Groups().size(), c.groups.size());
        for (std::size_t i = 0; i < c.groups.size(); ++i) {
            EXPECT_EQ(db.Groups()[i].key, c.groups[i][0]);
            EXPECT_EQ(db.Groups()[i].flag1, c.groups[i][1]);
            EXPECT_EQ(db.Groups()[i].flag2, c.groups[i][2]);
            EXPECT_EQ(db.Groups()[i].value, c.groups[i][3]);
        }
        ExpectTemplates(db, *c.templates);
        // Column 4 of kFallbacks for set 3 and column 5 for set 4.
        ExpectFallbacks(db, c.setId + 1);
    }
}

// Walks the stored bytes on its own, without the reader, summing the point
// counts as stored (before any trimming); false unless the walk ends exactly
// at the last byte.
bool StoredTotals(std::span<const std::uint8_t> bytes, Totals* totals) {
    std::size_t pos = 0;
    // Returns the offset before advancing, with no bounds check. A walk that overruns leaves pos
    // past the end, which stops the loops and fails the final comparison.
    auto take = [&](std::size_t n) {
        const std::size_t at = pos;
        pos += n;
        return at;
    };
    // Little-endian signed 32-bit read, so bytes E9 03 00 00 give 1001. It returns -1 without
    // moving pos when fewer than four bytes remain.
    auto readInt = [&]() -> std::int64_t {
        if (pos + 4 > bytes.size()) return -1;
        const std::size_t at = take(4);
        return static_cast<std::int32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                         (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
    };
    // Skips the four-byte magic and the four-byte root id.
    take(8);
    // Each group takes 10 bytes and each fallback 14. For set 3 that is 4 + 4 + 4 + 40 + 4 + 350 +
    // 4 = 410 bytes before the first template.
    take(10 * static_cast<std::size_t>(readInt()));
    take(14 * static_cast<std::size_t>(readInt()));
    const std::int64_t templates = readInt();
    for (std::int64_t t = 0; t < templates && pos <= bytes.size(); ++t) {
        // The 22 fixed bytes of a template come before its code-sequence count. Each sequence is a
        // count followed by four bytes per code.
        take(22);
        const std::int64_t sequences = readInt();
        for (std::int64_t s = 0; s < sequences; ++s) take(4 * static_cast<std::size_t>(readInt()));
        const std::int64_t segments = readInt();
        for (std::int64_t g = 0; g < segments && pos <= bytes.size(); ++g) {
            totals->segments += 1;
            // Skips the 24 bytes that precede the code byte, then the code byte itself; the next
            // byte is the major value that is summed.
            take(24);
            take(1);
            totals->majors += bytes[take(1)];
            const std::int64_t body = readInt();
            totals->body += static_cast<int>(body);
            // Each stored point takes 32 bytes. The point counts are summed as stored, before any
            // trimming the reader does.
            take(32 * static_cast<std::size_t>(body));
            // Eight bytes sit before each head count and eight more before each tail count; they
            // are skipped, not read.
            take(8);
            const std::int64_t head = readInt();
            totals->head += static_cast<int>(head);
            take(32 * static_cast<std::size_t>(head));
            take(8);
            const std::int64_t tail = readInt();
            totals->tail += static_cast<int>(tail);
            take(32 * static_cast<std::size_t>(tail));
        }
    }
    // True only if the walk consumed every byte exactly, which also checks the layout assumed
    // above against the whole table.
    return pos == bytes.size();
}

// The point totals as stored, and as loaded: loading trims one zero-width
// point from each of two heads and two tails of set 3 and nothing from set 4.
TEST(StrokeTemplateDatabase, PointTotalsAsStoredAndAsLoaded) {
    struct Case {
        int setId;
        Totals stored;
        int headsTrimmed;
        int tailsTrimmed;
    };
    // Set 3 stores 1028 head and 1080 tail points. After loading, 1026 and 1078 remain, since two
    // of each are trimmed.
    const Case cases[] = {
        {3, {6572, 1028, 1080, 66, 34}, 2, 2},
        {4, {10916, 2302, 2321, 152, 81}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setId);
        Totals stored;
        ASSERT_TRUE(StoredTotals(*SelectTemplateTable(c.setId), &stored));
        const Totals loaded = Count(Loaded(c.setId));
        // Segments, majors and body points must agree between the stored bytes and the loaded
        // database, because trimming touches only heads and tails.
        for (const Totals& t : {stored, loaded}) {
            EXPECT_EQ(t.segments, c.stored.segments);
            EXPECT_EQ(t.majors, c.stored.majors);
            EXPECT_EQ(t.body, c.stored.body);
        }
        EXPECT_EQ(stored.head, c.stored.head);
        EXPECT_EQ(stored.tail, c.stored.tail);
        EXPECT_EQ(loaded.head + c.headsTrimmed, c.stored.head);
        EXPECT_EQ(loaded.tail + c.tailsTrimmed, c.stored.tail);
    }
}

// Spacing and bounds of every profile, in both sets.
TEST(StrokeTemplateDatabase, ProfilesFollowTheLayoutRulesAndBounds) {
    for (int setId : {3, 4}) {
        const StrokeTemplateDatabase db = Loaded(setId);
        for (const StrokeTemplate& tpl : db.Templates()) {
            for (std::size_t k = 0; k < tpl.segments.size(); ++k) {
                const TemplateSegment& s = tpl.segments[k];
                SCOPED_TRACE("set " + std::to_string(setId) + " template " + std::to_string(tpl.id) + " segment " +
                             std::to_string(k));
                // The straight length is positive and never exceeds the path length. Major and
                // minor segments have separate path-length ranges.
                EXPECT_GT(s.straightLength, 0.0);
                EXPECT_LE(s.straightLength, s.pathLength);
                if (s.major) {
                    EXPECT_GE(s.pathLength, 0.6);
                    EXPECT_LE(s.pathLength, 9.4);
                } else {
                    EXPECT_GE(s.pathLength, 0.15);
                    EXPECT_LE(s.pathLength, 0.8);
                }
                // Head: from -headLength in steps of 0.025 up to -0.025.
                const int headCount = static_cast<int>(std::lround(s.headLength / 0.025));
                EXPECT_EQ(static_cast<int>(s.head.size()), headCount);
                for (std::size_t i = 0; i < s.head.size(); ++i) {
                    EXPECT_NEAR(s.head[i].t, -s.headLength + 0.025 * static_cast<double>(i), 1e-9);
                }
                // The size check comes first, so front() is reached only when the count is right
                // and nonzero. The first head point must have some positive width, because loading
                // trims zero-width points from the front.
                ASSERT_FALSE(s.head.empty());
                EXPECT_TRUE(s.head.front().w1 > 0.0 || s.head.front().w2 > 0.0);
                EXPECT_GE(s.headLength, 0.1 - 1e-9);
                EXPECT_LE(s.headLength, 0.8 + 1e-9);
                // Tail: 0 to tailLength in steps of 0.025.
                ASSERT_FALSE(s.tail.empty());
                // The tail includes t = 0, so it has one point more than its steps: a tailLength
                // of 0.4 gives 17 points.
                EXPECT_EQ(static_cast<int>(s.tail.size()), static_cast<int>(std::lround(s.tailLength / 0.025)) + 1);
                for (std::size_t i = 0; i < s.tail.size(); ++i) {
                    EXPECT_NEAR(s.tail[i].t, 0.025 * static_cast<double>(i), 1e-9);
                }
                EXPECT_TRUE(s.tail.back().w1 > 0.0 || s.tail.back().w2 > 0.0);
                EXPECT_GE(s.tailLength, 0.05 - 1e-9);
                EXPECT_LE(s.tailLength, 0.8 + 1e-9);
                // Body: every 0.025 of path, as a fraction rounded to thousandths.
                const int bodyCount = static_cast<int>(std::floor(std::round(s.pathLength * 1000.0) / 25.0)) + 1;
                ASSERT_EQ(static_cast<int>(s.body.size()), bodyCount);
                for (std::size_t i = 0; i < s.body.size(); ++i) {
                    // Body t is the travelled distance as a fraction of the path, rounded to three
                    // places. For point 85 of a 4.227 path: 2.125 / 4.227 = 0.50272, which rounds
                    // to 0.503.
                    const double exact = 0.025 * static_cast<double>(i) / s.pathLength;
                    EXPECT_NEAR(s.body[i].t, std::round(exact * 1000.0) / 1000.0, 1e-9);
                }
                EXPECT_LE(s.body.back().t, 1.0);
                // The same width and c bounds apply to every point of the head, body and tail.
                for (const auto* profile : {&s.head, &s.body, &s.tail}) {
                    for (const ProfilePoint& p : *profile) {
                        EXPECT_GE(p.w1, 0.0);
                        EXPECT_LE(p.w1, 1.16);
                        EXPECT_GE(p.w2, 0.0);
                        EXPECT_LE(p.w2, 1.16);
                        EXPECT_GE(p.c, 0.0);
                        EXPECT_LE(p.c, 0.075);
                    }
                }
            }
        }
    }
}

// True when v is a whole multiple of 0.025, tested as v * 40 being an integer within 1e-9. For
// example, 0.45 gives 18 (true), while 0.0464 gives 1.856 (false).
bool OnWholeStep(double v) { return std::fabs(v * 40.0 - std::round(v * 40.0)) < 1e-9; }

TEST(StrokeTemplateDatabase, ProfilesSitMostlyOnWholeStepsAndChangeSmoothly) {
    for (int setId : {3, 4}) {
        const StrokeTemplateDatabase db = Loaded(setId);
        int points = 0, onSteps = 0;
        for (const StrokeTemplate& tpl : db.Templates()) {
            for (const TemplateSegment& s : tpl.segments) {
                for (const auto* profile : {&s.head, &s.body, &s.tail}) {
                    for (const ProfilePoint& p : *profile) {
                        ++points;
                        // A point counts only when all three of its values are on whole steps; the
                        // bool adds 0 or 1.
                        onSteps += OnWholeStep(p.w1) && OnWholeStep(p.w2) && OnWholeStep(p.c);
                    }
                }
                // A swell or a taper along a body moves by less than one step
                // of 0.025 W from point to point: whole steps would draw its
                // edge as a staircase.
                for (std::size_t i = 1; i < s.body.size(); ++i) {
                    // A fatal check stops at the first jump, so one faulty body does not produce a
                    // failure for every later point.
                    ASSERT_LT(std::fabs(s.body[i].w1 - s.body[i - 1].w1), 0.025 - 1e-9)
                        << "set " << setId << " template " << tpl.id << " point " << i;
                    ASSERT_LT(std::fabs(s.body[i].w2 - s.body[i - 1].w2), 0.025 - 1e-9)
                        << "set " << setId << " template " << tpl.id << " point " << i;
                }
            }
        }
        // At least two thirds of the points must be on steps. Multiplying both sides avoids a
        // division and works in integers.
        EXPECT_GE(onSteps * 3, points * 2) << "set " << setId;
    }
}

TEST(StrokeTemplateDatabase, FinalFlicksTaperFromAVisibleRootToAPoint) {
    for (int setId : {3, 4}) {
        const StrokeTemplateDatabase db = Loaded(setId);
        for (const StrokeTemplate& tpl : db.Templates()) {
            // Only the last segment is checked, and only when its major value is 0.
            const TemplateSegment& flick = tpl.segments.back();
            if (flick.major) continue;
            SCOPED_TRACE("set " + std::to_string(setId) + " template " + std::to_string(tpl.id));
            ASSERT_FALSE(flick.body.empty());
            EXPECT_GE(flick.body.front().w1, 0.15);
            // Still clearly wide where the written stroke ends...
            EXPECT_GE(flick.body.back().w1, 0.08);
            EXPECT_GE(flick.tail.front().w1, 0.08);
            // ...and drawn out to a fine point past it.
            for (std::size_t i = 1; i < flick.tail.size(); ++i) {
                EXPECT_LE(flick.tail[i].w1, flick.tail[i - 1].w1);
                EXPECT_LE(flick.tail[i].w2, flick.tail[i - 1].w2);
            }
            EXPECT_LT(flick.tail.back().w1, 0.05);
            EXPECT_LT(flick.tail.back().w2, 0.05);
        }
    }
}

TEST(StrokeTemplateDatabase, PinnedSegmentOfSetThreeTemplate1001) {
    const StrokeTemplateDatabase db = Loaded(3);
    // Position 2 of set 3 is template 1001 (see kSet3), and index 1 is its second segment.
    const TemplateSegment& s = db.Templates()[2].segments[1];
    EXPECT_DOUBLE_EQ(s.angle, 359.322);
    EXPECT_DOUBLE_EQ(s.straightLength, 4.225);
    EXPECT_DOUBLE_EQ(s.pathLength, 4.227);
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.major, 1);
    ASSERT_EQ(s.body.size(), 170u);
    auto expectPoint = [](const ProfilePoint& p, double t, double w1, double w2, double c) {
        EXPECT_DOUBLE_EQ(p.t, t);
        EXPECT_DOUBLE_EQ(p.w1, w1);
        EXPECT_DOUBLE_EQ(p.w2, w2);
        EXPECT_DOUBLE_EQ(p.c, c);
    };
    expectPoint(s.body.front(), 0.0, 0.45, 0.45, 0.075);
    // Point 85 lands at 0.503, as worked out in the body rule of
    // ProfilesFollowTheLayoutRulesAndBounds.
    expectPoint(s.body[85], 0.503, 0.45, 0.45, 0.075);
    expectPoint(s.body.back(), 1.0, 0.45, 0.45, 0.075);
    for (const ProfilePoint& p : s.body) {
        EXPECT_DOUBLE_EQ(p.w1, 0.45);
        EXPECT_DOUBLE_EQ(p.w2, 0.45);
        EXPECT_DOUBLE_EQ(p.c, 0.075);
    }
    // A length of 0.4 gives 16 head points (-0.4 to -0.025) and 17 tail points (0 to 0.4), by the
    // rules checked above.
    EXPECT_DOUBLE_EQ(s.headLength, 0.4);
    ASSERT_EQ(s.head.size(), 16u);
    expectPoint(s.head.front(), -0.4, 0.023, 0.023, 0.075);
    expectPoint(s.head.back(), -0.025, 0.425, 0.45, 0.075);
    EXPECT_DOUBLE_EQ(s.tailLength, 0.4);
    ASSERT_EQ(s.tail.size(), 17u);
    expectPoint(s.tail.front(), 0.0, 0.45, 0.45, 0.075);
    expectPoint(s.tail.back(), 0.4, 0.074, 0.074, 0.075);
}

TEST(StrokeTemplateDatabase, LoadingTrimsTheZeroWidthEndsOfSetThree) {
    const StrokeTemplateDatabase db = Loaded(3);
    // Position 4 of set 3 is 1006; the next line asserts this before its values are trusted.
    const TemplateSegment& head1006 = db.Templates()[4].segments.front();
    ASSERT_EQ(db.Templates()[4].id, 1006);
    // After trimming, the head of 1006 is 0.25 long with 0.25 / 0.025 = 10 points, starting at t =
    // -0.25. Its first width, 0.0464, is off the 0.025 grid.
    EXPECT_NEAR(head1006.headLength, 0.25, 1e-12);
    ASSERT_EQ(head1006.head.size(), 10u);
    EXPECT_DOUBLE_EQ(head1006.head.front().t, -0.25);
    EXPECT_DOUBLE_EQ(head1006.head.front().w1, 0.0464);
    EXPECT_DOUBLE_EQ(head1006.head.front().w2, 0.0464);
    EXPECT_DOUBLE_EQ(head1006.head.front().c, 0.025);
    // The stored tails of 1006 and 1016 end in a zero-width point, dropped
    // with its length; the stored bytes still hold it.
    for (int id : {1006, 1016}) {
        const StrokeTemplate& tpl = db.Templates()[IndexOf(db, id)];
        const TemplateSegment& last = tpl.segments.back();
        // After the zero-width point is dropped, tailLength again equals 0.025 times the step
        // count. The last point left has some width.
        EXPECT_NEAR(last.tailLength, 0.025 * static_cast<double>(last.tail.size() - 1), 1e-12) << id;
        EXPECT_TRUE(last.tail.back().w1 > 0.0 || last.tail.back().w2 > 0.0) << id;
    }
}

TEST(StrokeTemplateDatabase, TrimmingLeavesSetFourAsStored) {
    // Reading set 4 without trimming and with it gives the same profiles.
    StrokeTemplateDatabase db = Loaded(4);
    const Totals before = Count(db);
    // Trimming a database that the reader has already trimmed leaves set 4 unchanged. The counts
    // stay at the stored totals of 2302 and 2321 from PointTotalsAsStoredAndAsLoaded.
    db.TrimProfiles();
    const Totals after = Count(db);
    EXPECT_EQ(before.head, after.head);
    EXPECT_EQ(before.tail, after.tail);
    EXPECT_EQ(after.head, 2302);
    EXPECT_EQ(after.tail, 2321);
}

TEST(StrokeTemplateDatabase, FindByCodesListsMatchingTemplatesInOrder) {
    const StrokeTemplateDatabase set3 = Loaded(3);
    using Codes = std::vector<std::int32_t>;
    // Returns the positions, in template order, of templates that have a code sequence equal to
    // the query. In set 3, {0} matches 1001, 1007, 1008, 1017 and 1018, at positions 2, 5, 6, 11
    // and 12.
    EXPECT_EQ(set3.FindByCodes(Codes{0}), (std::vector<int>{2, 5, 6, 11, 12}));
    EXPECT_EQ(set3.FindByCodes(Codes{1, 0}), (std::vector<int>{0, 1}));
    EXPECT_EQ(set3.FindByCodes(Codes{0, 0}), (std::vector<int>{0, 1}));
    EXPECT_TRUE(set3.FindByCodes(Codes{5}).empty());
    // Matching is on whole sequences, so the empty query and the longer {0, 0, 0} match nothing,
    // even though {0, 0} exists.
    EXPECT_TRUE(set3.FindByCodes(Codes{}).empty());
    EXPECT_TRUE(set3.FindByCodes(Codes{0, 0, 0}).empty());

    const StrokeTemplateDatabase set4 = Loaded(4);
    std::vector<int> sevens;
    // These are the templates of set 4 that hold a {7} sequence, in load order. 1006 and 1016 also
    // hold {6}, which is checked below.
    for (int id : {1003, 1005, 1006, 1007, 1008, 1009, 1010, 1016, 1017, 1018, 1019, 1020}) {
        sevens.push_back(IndexOf(set4, id));
    }
    EXPECT_EQ(set4.FindByCodes(Codes{7}), sevens);
    EXPECT_EQ(set4.FindByCodes(Codes{6}), (std::vector<int>{IndexOf(set4, 1006), IndexOf(set4, 1016)}));
}

TEST(StrokeTemplateDatabase, EmptySetAfterARealOneKeepsOnlyTheRootId) {
    StrokeTemplateDatabase db;
    StrokeTemplateDBReader reader(&db);
    ASSERT_EQ(reader.Load(3), 0);
    // Loading the one-byte set 1 clears the templates, groups, fallbacks and root index. The root
    // id still reads 1001, left over from set 3.
    ASSERT_EQ(reader.Load(1), 0);
    EXPECT_EQ(db.GetTemplateCount(), 0);
    EXPECT_TRUE(db.Groups().empty());
    EXPECT_TRUE(db.Fallbacks().empty());
    EXPECT_EQ(db.GetRootIndex(), -1);
    EXPECT_EQ(db.GetRootId(), 1001);
    ASSERT_EQ(reader.Load(2), 0);
    EXPECT_EQ(db.GetTemplateCount(), 0);
}

TEST(StrokeTemplateDatabase, UnknownSetIdsChangeNothing) {
    StrokeTemplateDatabase db;
    StrokeTemplateDBReader reader(&db);
    // Before any load, the root id and root index both start at -1.
    EXPECT_EQ(reader.Load(5), -1);
    EXPECT_EQ(db.GetRootId(), -1);
    EXPECT_EQ(db.GetRootIndex(), -1);
    ASSERT_EQ(reader.Load(3), 0);
    // After set 3 is loaded, each unknown id returns -1 and leaves its 16 templates, root index 2
    // and 25 fallbacks in place.
    for (int id : {5, 0, -1}) {
        EXPECT_EQ(reader.Load(id), -1) << id;
        EXPECT_EQ(db.GetTemplateCount(), 16);
        EXPECT_EQ(db.GetRootIndex(), 2);
        EXPECT_EQ(db.Fallbacks().size(), 25u);
    }
}

TEST(StrokeTemplateDatabase, AHeadWithoutWidthBecomesEmptyAndKeepsItsLength) {
    StrokeTemplateDatabase db;
    StrokeTemplate tpl;
    TemplateSegment seg;
    seg.headLength = 0.1;
    // Every head point has zero width, so the whole head goes, yet headLength stays 0.1. The
    // tail's last point has zero width and is dropped, taking 0.05 down to 0.025. The middle tail
    // point is kept because its w2 is 0.1.
    seg.head = {{-0.1, 0, 0, 0.05}, {-0.075, 0, 0, 0.05}, {-0.05, 0, 0, 0.05}, {-0.025, 0, 0, 0.05}};
    seg.tailLength = 0.05;
    seg.tail = {{0, 0.2, 0.2, 0.05}, {0.025, 0, 0.1, 0.05}, {0.05, 0, 0, 0.05}};
    tpl.segments.push_back(seg);
    db.MutableTemplates().push_back(tpl);
    db.TrimProfiles();
    const TemplateSegment& s = db.Templates()[0].segments[0];
    EXPECT_TRUE(s.head.empty());
    EXPECT_DOUBLE_EQ(s.headLength, 0.1);
    ASSERT_EQ(s.tail.size(), 2u);
    EXPECT_DOUBLE_EQ(s.tailLength, 0.025);
}

TEST(StrokeTemplateDatabase, WidthsThatAreNotNumbersAreNeverTrimmed) {
    // Such a point has no positive width, so trimming drops it before a head;
    // yet it has no width of 0 or less either, so a tail ends at it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    StrokeTemplateDatabase db;
    StrokeTemplate tpl;
    TemplateSegment seg;
    seg.headLength = 0.075;
    // Head: the zero point at -0.075 and the NaN point at -0.05 are both dropped, leaving the
    // point at -0.025, so headLength goes from 0.075 to 0.025. Tail: the zero points at 0.075 and
    // 0.05 are dropped, and the NaN point at 0.025 stops the trim, leaving two points and a length
    // of 0.025.
    seg.head = {{-0.075, 0, 0, 0.05}, {-0.05, nan, nan, 0.05}, {-0.025, 0.2, 0.2, 0.05}};
    seg.tailLength = 0.075;
    seg.tail = {{0, 0.2, 0.2, 0.05}, {0.025, nan, 0, 0.05}, {0.05, 0, 0, 0.05}, {0.075, 0, 0, 0.05}};
    tpl.segments.push_back(seg);
    db.MutableTemplates().push_back(tpl);
    db.TrimProfiles();
    const TemplateSegment& s = db.Templates()[0].segments[0];
    ASSERT_EQ(s.head.size(), 1u);
    EXPECT_DOUBLE_EQ(s.headLength, 0.025);
    ASSERT_EQ(s.tail.size(), 2u);
    EXPECT_TRUE(std::isnan(s.tail.back().w1));
    EXPECT_DOUBLE_EQ(s.tailLength, 0.025);
}

TEST(StrokeTemplateDatabase, LaterTemplateWithTheRootIdWins) {
    StrokeTemplateDatabase db;
    // The root id is set before BuildIndex, which resolves both the root index and the fallback
    // positions from the current templates.
    db.MutableRootId() = 7;
    for (int id : {7, 3, 7}) {
        StrokeTemplate t;
        t.id = id;
        db.MutableTemplates().push_back(t);
    }
    TemplateFallbackEntry missing;
    missing.templateId = 99;
    TemplateFallbackEntry three;
    three.templateId = 3;
    db.MutableFallbacks() = {missing, three};
    db.BuildIndex();
    // The root index is the last template with id 7 (position 2, not 0). A fallback whose id
    // matches no template gets -1, and id 3 resolves to position 1.
    EXPECT_EQ(db.GetRootIndex(), 2);
    EXPECT_EQ(db.Fallbacks()[0].templatePosition, -1);
    EXPECT_EQ(db.Fallbacks()[1].templatePosition, 1);
}

}  // namespace
}  // namespace kelm
