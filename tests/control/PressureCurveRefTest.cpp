#include "control/PressureCurveRef.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/control/CommaLocale.h"

namespace kelm {
namespace {

using Points = std::vector<std::pair<float, float>>;

Points PointsOf(const PressureCurveTable& table) {
    Points points;
    for (int i = 0; i < table.count; ++i) points.emplace_back(table.x[i], table.y[i]);
    return points;
}

// A curve that every refused text must leave exactly as it is.
PressureCurveTable Bent() {
    PressureCurveTable table;
    table.count = 3;
    const float xs[] = {0.0f, 0.25f, 1.0f};
    const float ys[] = {0.1f, 0.7f, 0.9f};
    for (int i = 0; i < 3; ++i) {
        table.x[i] = xs[i];
        table.y[i] = ys[i];
    }
    table.x[15] = 7.0f;
    return table;
}

void ExpectUnchanged(const PressureCurveTable& table, const std::string& text) {
    const PressureCurveTable before = Bent();
    EXPECT_EQ(table.count, before.count) << text;
    for (int i = 0; i < PressureCurveTable::kMaxPoints; ++i) {
        EXPECT_EQ(table.x[i], before.x[i]) << text << " at " << i;
        EXPECT_EQ(table.y[i], before.y[i]) << text << " at " << i;
    }
}

// n points (i / 16, i / 32) printed as the control prints them.
std::string CurveText(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        char point[64];
        std::snprintf(point, sizeof point, i == 0 ? "(%4.3f %4.3f)" : ", (%4.3f %4.3f)", i / 16.0, i / 32.0);
        text += point;
    }
    return text;
}

TEST(PressureCurveRef, PrintsThreeDecimalsPerCoordinate) {
    PressureCurveTable table = Bent();
    PressureCurveRef ref(&table);
    EXPECT_EQ(ref.ToText(), "(0.000 0.100), (0.250 0.700), (1.000 0.900)");
    table.count = 0;
    EXPECT_EQ(ref.ToText(), "");
    table.count = 2;
    table.x[1] = -12.3456f;
    table.y[1] = 1234.5f;
    EXPECT_EQ(ref.ToText(), "(0.000 0.100), (-12.346 1234.500)");
    EXPECT_EQ(PressureCurveRef().ToText(), "");
}

// What each text does to a curve: read (and how the curve then prints) or
// refused as malformed (and the curve left bit for bit as it was).
TEST(PressureCurveRef, ReadsOrRefusesCurveTexts) {
    struct Case {
        std::string text;
        bool accepted;
        std::string printed;  // after reading, when accepted
    };
    const std::string kTwo = "(0.000 0.000), (1.000 1.000)";
    const Case cases[] = {
        {"(0 0), (0.5 0.8), (1 1)", true, "(0.000 0.000), (0.500 0.800), (1.000 1.000)"},
        {"0.2 0.3, 0.9 1", true, "(0.200 0.300), (0.900 1.000)"},
        {"(0 0 1), (1 1)", false, ""},
        // A trailing ", " would add a point (0, 0); one point, or more than
        // 16, would report success and keep the old count.
        {"(0 0), (1 1), ", false, ""},
        {"(0.3 0.4)", false, ""},
        {CurveText(20), false, ""},
        // 0, 1, 2, 16 and 17 points.
        {"", true, ""},
        {CurveText(1), false, ""},
        {CurveText(2), true, CurveText(2)},
        {CurveText(16), true, CurveText(16)},
        {CurveText(17), false, ""},
        // Looser forms the reader has always taken.
        {",,,", true, ""},
        {"((0 0)), (1 1))", true, kTwo},
        {",(0 0),,(1 1),", true, kTwo},
        {" \t(0   0) ,\n(1 1)\r\n", true, kTwo},
        {"(+.5 -0), (5. 1e-1), (2E0 1e-50)", true, "(0.500 -0.000), (5.000 0.100), (2.000 0.000)"},
        // White space alone between commas.
        {"(0 0), \t, (1 1)", false, ""},
        // One number or none in a point.
        {"(0.5), (1 1)", false, ""},
        {"(), (1 1)", false, ""},
        // Pieces that are not wholly a finite float.
        {"(nan 0), (1 1)", false, ""},
        {"(0 inf), (1 1)", false, ""},
        {"(-infinity 0), (1 1)", false, ""},
        {"(0.5abc 0), (1 1)", false, ""},
        {"(0x1p0 0), (1 1)", false, ""},
        {"(1e 0), (1 1)", false, ""},
        {"(. 0), (1 1)", false, ""},
        {"(+-1 0), (1 1)", false, ""},
        {"(+ 0), (1 1)", false, ""},
        {"(1e39 0), (1 1)", false, ""},
        {"(1e400 0), (1 1)", false, ""},
        {"(0\t0), (1 1)", false, ""},
        // A decimal comma splits a point in two.
        {"(0,5 0), (1 1)", false, ""},
        {std::string("(0 0), (1\0 1)", 13), false, ""},
    };
    for (const Case& c : cases) {
        PressureCurveTable table = Bent();
        PressureCurveRef ref(&table);
        EXPECT_EQ(ref.FromText(c.text), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(ref.ToText(), c.printed) << c.text;
        } else {
            ExpectUnchanged(table, c.text);
        }
    }
    EXPECT_FALSE(PressureCurveRef().FromText(kTwo));
}

TEST(PressureCurveRef, KeepsTheValuesItReads) {
    PressureCurveTable table = Bent();
    EXPECT_TRUE(PressureCurveRef(&table).FromText("(0 0), (0.5 0.8), (1 1)"));
    EXPECT_EQ(PointsOf(table), (Points{{0, 0}, {0.5f, 0.8f}, {1, 1}}));
    EXPECT_TRUE(PressureCurveRef(&table).FromText(""));
    EXPECT_EQ(table.count, 0);
}

TEST(PressureCurveRef, NumbersIgnoreTheProcessLocale) {
    test::CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma can be had";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%4.3f", 0.5);
    ASSERT_STREQ(probe, "0,500");

    PressureCurveTable table = Bent();
    PressureCurveRef ref(&table);
    EXPECT_EQ(ref.ToText(), "(0.000 0.100), (0.250 0.700), (1.000 0.900)");
    EXPECT_TRUE(ref.FromText("(0.125 0.5), (1 0.75)"));
    EXPECT_EQ(PointsOf(table), (Points{{0.125f, 0.5f}, {1, 0.75f}}));
}

}  // namespace
}  // namespace kelm
