#include "strokes/StrokeRecognizer.h"

#include <gtest/gtest.h>

#include "strokes/CStroke.h"
#include "strokes/StrokeSmoothedSpeed.h"
#include "strokes/StrokeTemplateDBReader.h"
#include "strokes/StrokeTemplateDatabase.h"
#include "tests/strokes/StrokeAnalysis.h"

namespace kelm {
namespace {

using testing::Analyse;
using testing::Polyline;

class StrokeRecognizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStrokeSmoothedSpeed();
        ASSERT_EQ(StrokeTemplateDBReader(&m_set3).Load(3), 0);
        ASSERT_EQ(StrokeTemplateDBReader(&m_set4).Load(4), 0);
    }

    // The template ids that sets 3 and 4 choose for the stroke through the corners.
    std::pair<int, int> Recognised(const std::vector<StrokeSample>& corners) {
        CStroke stroke;
        Analyse(stroke, Polyline(corners, 3.0f), 40);
        const int i3 = StrokeRecognizer(&m_set3).Recognize(stroke);
        const int i4 = StrokeRecognizer(&m_set4).Recognize(stroke);
        return {i3 >= 0 ? m_set3.Templates()[i3].id : i3, i4 >= 0 ? m_set4.Templates()[i4].id : i4};
    }

    StrokeTemplateDatabase m_set3;
    StrokeTemplateDatabase m_set4;
};

TEST_F(StrokeRecognizerTest, SimpleStrokesGetTheTemplatesTheirAttributesImply) {
    const struct {
        const char* name;
        std::vector<StrokeSample> corners;
        int set3, set4;
    } cases[] = {
        // Codes (0), nothing before or after: 1001 by the six attribute bytes
        // in set 3; in set 4 no (0) template has them, the fallback's first row.
        {"right", {{0, 0, 0}, {200, 0, 0}}, 1001, 1001},
        // Codes (2): every (2) template has a lead-in or a trailing part.
        {"down", {{0, 0, 0}, {0, 200, 0}}, 1001, 1001},
        // Down, then a flick up-left: reversing end on side 1, fallback row 5.
        {"hook", {{100, 0, 0}, {100, 200, 0}, {75, 180, 0}}, 1008, 1005},
        // A short lead-in down-right: the four-byte filter finds 1001 in set
        // 3; set 4's 1006 has the turning start itself.
        {"lead-in", {{0, 0, 0}, {20, 20, 0}, {220, 20, 0}}, 1001, 1006},
        // Falling right (code 1): set 4's only (1) template, whatever the attributes.
        {"falling right", {{0, 0, 0}, {150, 150, 0}}, 1001, 11},
        // Right then down, both long: codes (0 2) match nothing.
        {"turn", {{0, 0, 0}, {200, 0, 0}, {200, 200, 0}}, 1001, 1001},
    };
    for (const auto& c : cases) {
        const auto [id3, id4] = Recognised(c.corners);
        EXPECT_EQ(id3, c.set3) << c.name;
        EXPECT_EQ(id4, c.set4) << c.name;
    }
}

TEST_F(StrokeRecognizerTest, TapGoesToTheFirstFallbackRow) {
    CStroke tap;
    Analyse(tap, {{5, 5, 0}}, 40);
    EXPECT_EQ(StrokeRecognizer(&m_set3).Recognize(tap), 2);
    EXPECT_EQ(StrokeRecognizer(&m_set3).LookupFallback(tap), 2);
    EXPECT_EQ(StrokeRecognizer(&m_set4).Recognize(tap), 0);
}

TEST_F(StrokeRecognizerTest, EmptySetGivesNoFallback) {
    StrokeTemplateDatabase empty;
    ASSERT_EQ(StrokeTemplateDBReader(&empty).Load(1), 0);
    CStroke stroke;
    Analyse(stroke, Polyline({{0, 0, 0}, {200, 0, 0}}, 3.0f), 40);
    EXPECT_EQ(StrokeRecognizer(&empty).Recognize(stroke), -3);
}

TEST_F(StrokeRecognizerTest, FallbackToAMissingTemplateIsMinusOne) {
    StrokeTemplateDatabase db;
    TemplateFallbackEntry entry;
    entry.templateId = 4242;
    db.MutableFallbacks().push_back(entry);
    db.BuildIndex();
    CStroke tap;
    Analyse(tap, {{5, 5, 0}}, 40);
    tap.endNone = 1;
    EXPECT_EQ(StrokeRecognizer(&db).Recognize(tap), -1);
}

// A small set for the scoring rules.
class ScoringTest : public ::testing::Test {
protected:
    static StrokeTemplate Template(int id, int startSide, int endSide, std::vector<std::pair<double, int>> segments) {
        StrokeTemplate t;
        t.id = id;
        t.startSide = startSide;
        t.endSide = endSide;
        t.codeSequences = {{0}};
        for (const auto& [path, major] : segments) {
            TemplateSegment s;
            s.pathLength = path;
            s.major = static_cast<std::uint8_t>(major);
            t.segments.push_back(s);
        }
        return t;
    }

    void SetUp() override {
        // A stroke: short 10, long 60, short 30 (total 100).
        m_stroke.segments.resize(3);
        const double lengths[] = {10, 60, 30};
        for (int i = 0; i < 3; ++i) {
            m_stroke.segments[i].curveLength = lengths[i];
            m_stroke.segments[i].longFlag = i == 1;
        }
        m_stroke.totalLength = 100.0f;
    }

    int Score(const std::vector<StrokeTemplate>& templates, std::vector<int> candidates) {
        m_db.MutableTemplates() = templates;
        return StrokeRecognizer(&m_db).ScoreCandidates(m_stroke, candidates);
    }

    StrokeTemplateDatabase m_db;
    CStroke m_stroke;
};

TEST_F(ScoringTest, ChoosesAmongTheCandidates) {
    struct Case {
        const char* what;
        int startSide, endSide;
        std::vector<StrokeTemplate> templates;
        std::vector<int> candidates;
        int chosen;
    };
    const std::vector<Case> cases = {
        {"one template with both sides is chosen without scoring", 1, -1,
         {Template(1, 1, 1, {{1, 1}}), Template(2, 1, -1, {{9, 0}, {1, 0}}),
          Template(3, -1, -1, {{1, 0}, {6, 1}, {3, 0}})},
         {0, 1, 2}, 1},
        {"without a sided candidate every candidate is scored: the stroke's proportions win", 0, 0,
         {Template(1, 1, 1, {{1, 1}}), Template(2, 1, -1, {{9, 0}, {1, 1}}),
          Template(3, -1, -1, {{1, 0}, {6, 1}, {3, 0}})},
         {0, 1, 2}, 2},
        {"equal scores go to the earlier candidate", 0, 0,
         {Template(1, 0, 0, {{1, 0}, {6, 1}, {3, 0}}), Template(2, 0, 0, {{1, 0}, {6, 1}, {3, 0}})}, {0, 1}, 0},
        {"equal scores go to the earlier candidate, in the candidates' order", 0, 0,
         {Template(1, 0, 0, {{1, 0}, {6, 1}, {3, 0}}), Template(2, 0, 0, {{1, 0}, {6, 1}, {3, 0}})}, {1, 0}, 1},
    };
    for (const Case& c : cases) {
        m_stroke.startSide = c.startSide;
        m_stroke.endSide = c.endSide;
        EXPECT_EQ(Score(c.templates, c.candidates), c.chosen) << c.what;
    }
}

TEST(StrokeRecognizerDistances, GapPatternExampleAndLengthRatios) {
    StrokeTemplate t;
    for (int major : {1, 0, 1}) {
        TemplateSegment s;
        s.pathLength = major ? 4.0 : 2.0;
        s.major = static_cast<std::uint8_t>(major);
        t.segments.push_back(s);
    }
    // Majors at 0 and 2 of 3: gaps 0, 2, 1.
    const std::vector<int> same = {0, 2, 1};
    EXPECT_DOUBLE_EQ(GapPatternDistance(same, t), 0.0);
    // Template gaps 1, 3 against stroke gaps 1, 2, 3.
    StrokeTemplate u;
    for (int major : {0, 1, 0, 0}) {
        TemplateSegment s;
        s.pathLength = 1.0;
        s.major = static_cast<std::uint8_t>(major);
        u.segments.push_back(s);
    }
    const std::vector<int> g = {1, 2, 3};
    EXPECT_NEAR(GapPatternDistance(g, u), 0.2, 1e-12);
    // The other way round: the template's pattern is the longer one.
    const std::vector<int> shorter = {1, 3};
    StrokeTemplate v;
    for (int major : {0, 1, 0, 1, 0, 0}) {
        TemplateSegment s;
        s.major = static_cast<std::uint8_t>(major);
        v.segments.push_back(s);
    }
    EXPECT_NEAR(GapPatternDistance(shorter, v), 0.2, 1e-12);

    const std::vector<double> ratios = {0.5, 0.1, 0.9};
    EXPECT_NEAR(LengthRatioDistance(ratios, t), 0.1 + 0.3, 1e-12);  // template ratios 0.4, 0.4

    // No majors: no ratios and a single gap of the segment count.
    StrokeTemplate none;
    none.segments.resize(2);
    EXPECT_DOUBLE_EQ(LengthRatioDistance(ratios, none), 0.0);
    const std::vector<int> two = {2};
    EXPECT_DOUBLE_EQ(GapPatternDistance(two, none), 0.0);
    // No segments at all: the single gap 0.
    StrokeTemplate empty;
    EXPECT_DOUBLE_EQ(GapPatternDistance(two, empty), 0.2);
}

}  // namespace
}  // namespace kelm
