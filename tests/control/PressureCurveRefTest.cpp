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

TEST(PressureCurveRef, ReadsCurveTexts) {
    struct Case {
        std::string text;
        Points points;
        std::string printed;
    };
    const Case cases[] = {
        {"(0 0), (0.5 0.8), (1 1)", {{0, 0}, {0.5f, 0.8f}, {1, 1}}, "(0.000 0.000), (0.500 0.800), (1.000 1.000)"},
        {"0.2 0.3, 0.9 1", {{0.2f, 0.3f}, {0.9f, 1}}, "(0.200 0.300), (0.900 1.000)"},
        {"", {}, ""},
        {",,,", {}, ""},
        {"((0 0)), (1 1))", {{0, 0}, {1, 1}}, "(0.000 0.000), (1.000 1.000)"},
        {",(0 0),,(1 1),", {{0, 0}, {1, 1}}, "(0.000 0.000), (1.000 1.000)"},
        {" \t(0   0) ,\n(1 1)\r\n", {{0, 0}, {1, 1}}, "(0.000 0.000), (1.000 1.000)"},
        {"(+.5 -0), (5. 1e-1), (2E0 1e-50)",
         {{0.5f, -0.0f}, {5, 0.1f}, {2, 0}},
         "(0.500 -0.000), (5.000 0.100), (2.000 0.000)"},
    };
    for (const Case& c : cases) {
        PressureCurveTable table = Bent();
        PressureCurveRef ref(&table);
        EXPECT_TRUE(ref.FromText(c.text)) << c.text;
        EXPECT_EQ(PointsOf(table), c.points) << c.text;
        EXPECT_EQ(ref.ToText(), c.printed) << c.text;
    }
}

TEST(PressureCurveRef, RefusesMalformedTextsAndChangesNothing) {
    const std::string seventeen = CurveText(17);
    const std::string cases[] = {
        // Three numbers in a point.
        "(0 0 1), (1 1)",
        // White space alone between commas, e.g. a trailing ", ".
        "(0 0), (1 1), ",
        "(0 0), \t, (1 1)",
        // One point; more than 16.
        "(0.3 0.4)",
        seventeen,
        CurveText(20),
        // One number or none in a point.
        "(0.5), (1 1)",
        "(), (1 1)",
        // Pieces that are not wholly a finite float.
        "(nan 0), (1 1)",
        "(0 inf), (1 1)",
        "(-infinity 0), (1 1)",
        "(0.5abc 0), (1 1)",
        "(0x1p0 0), (1 1)",
        "(1e 0), (1 1)",
        "(. 0), (1 1)",
        "(+-1 0), (1 1)",
        "(+ 0), (1 1)",
        "(1e39 0), (1 1)",
        "(1e400 0), (1 1)",
        "(0\t0), (1 1)",
        // A decimal comma splits a point in two.
        "(0,5 0), (1 1)",
        std::string("(0 0), (1\0 1)", 13),
    };
    for (const std::string& text : cases) {
        PressureCurveTable table = Bent();
        EXPECT_FALSE(PressureCurveRef(&table).FromText(text)) << text;
        ExpectUnchanged(table, text);
    }
    EXPECT_FALSE(PressureCurveRef().FromText("(0 0), (1 1)"));
}

TEST(PressureCurveRef, AcceptsNoneOrTwoToSixteenPoints) {
    for (const int n : {0, 1, 2, 16, 17}) {
        PressureCurveTable table = Bent();
        PressureCurveRef ref(&table);
        const std::string text = CurveText(n);
        const bool accepted = n == 0 || (n >= 2 && n <= 16);
        EXPECT_EQ(ref.FromText(text), accepted) << n;
        if (accepted) {
            EXPECT_EQ(table.count, n);
            EXPECT_EQ(ref.ToText(), text);
        } else {
            ExpectUnchanged(table, text);
        }
    }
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
