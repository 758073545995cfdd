/*
 * Checks how a brush mapping turns input values into a setting value, and how the mapping set
 * derives speed coefficients from the two speed gamma settings. A mapping gives its base value
 * when no curve is in use, and otherwise adds one piecewise-linear curve value per input in use.
 * SetCurve fills a curve in place, and Inputs builds the input vector that the evaluations read.
 */
#include "brush/BrushMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

#include "brush/BrushMappingSet.h"

namespace kelm {
namespace {

// Raises curvesInUse only when the curve was empty before, so refilling a curve keeps the count
// right. The point list must fit the curve's arrays, because nothing here checks its length.
void SetCurve(BrushMapping& m, int input, std::initializer_list<std::pair<float, float>> points) {
    InputCurve& c = m.curves[input];
    if (c.count == 0) ++m.curvesInUse;
    c.count = 0;
    for (auto [x, y] : points) {
        c.x[c.count] = x;
        c.y[c.count] = y;
        ++c.count;
    }
}

BrushInputValues Inputs(float pressure, float speed1 = 0.0f) {
    BrushInputValues v{};
    v[kInputPressure] = pressure;
    v[kInputSpeed1] = speed1;
    return v;
}

TEST(BrushMapping, WithoutCurvesIsTheBaseValue) {
    BrushMapping m;
    m.baseValue = 0.37f;
    // With no curve in use, even inputs far outside 0 to 1 return the base value exactly.
    for (float p : {-5.0f, 0.0f, 0.5f, 1.0f, 100.0f}) EXPECT_EQ(m.Evaluate(Inputs(p, p)), 0.37f);
}

TEST(BrushMapping, CurvesInterpolateAndExtrapolateLinearly) {
    struct Case {
        const char* what;
        std::initializer_list<std::pair<float, float>> points;
        float input;
        float expected;
    };
    // For points (0.5,0.2), (0.5,0.8), (1,1), an input of 0.75 lies on the segment from (0.5,0.8)
    // to (1,1) and gives 0.8 + 0.5 * 0.2 = 0.9, while inputs at or below 0.5 return the first y.
    // The step curve gives 0 at exactly 0.015 and 1 just above it. For (0,0), (0.5,1), (1,0), an
    // input of 1.5 extends the last slope of -2 down to -1.
    const Case cases[] = {
        {"identity inside", {{0, 0}, {1, 1}}, 0.25f, 0.25f},
        {"identity beyond", {{0, 0}, {1, 1}}, 1.5f, 1.5f},
        {"identity below", {{0, 0}, {1, 1}}, -0.5f, -0.5f},
        {"shared first x below", {{0.5f, 0.2f}, {0.5f, 0.8f}, {1, 1}}, 0.3f, 0.2f},
        {"shared first x at", {{0.5f, 0.2f}, {0.5f, 0.8f}, {1, 1}}, 0.5f, 0.2f},
        {"shared first x after", {{0.5f, 0.2f}, {0.5f, 0.8f}, {1, 1}}, 0.75f, 0.9f},
        {"step at its x", {{0, 0}, {0.015f, 0}, {0.015f, 1}, {1, 1}}, 0.015f, 0.0f},
        {"step above its x", {{0, 0}, {0.015f, 0}, {0.015f, 1}, {1, 1}}, 0.0151f, 1.0f},
        {"last segment beyond", {{0, 0}, {0.5f, 1}, {1, 0}}, 1.5f, -1.0f},
        {"duplicate last point", {{0, 2.066667f}, {1, -3.1f}, {1, -3.1f}}, 1.0f, -3.1f},
        {"unsorted stops at first larger x", {{0, 0}, {1, 1}, {0.5f, 5}}, 0.75f, 0.75f},
        {"one point everywhere", {{0.3f, 0.6f}}, 7.0f, 0.6f},
    };
    for (const Case& c : cases) {
        BrushMapping m;
        SetCurve(m, kInputPressure, c.points);
        EXPECT_NEAR(m.Evaluate(Inputs(c.input)), c.expected, 1e-6f) << c.what;
    }
}

TEST(BrushMapping, CurvesOfSeveralInputsAdd) {
    BrushMapping m;
    m.baseValue = 0.39f;
    SetCurve(m, kInputPressure, {{0, 0}, {1, 0.05f}});
    SetCurve(m, kInputSpeed1, {{0, 0}, {1, -0.07f}});
    // Each curve's slope is its value at input 1, so the expected sum is the base plus both linear
    // terms, including speed 2.0 beyond the last point.
    for (float p : {0.0f, 0.3f, 1.0f}) {
        for (float s : {0.0f, 0.5f, 2.0f}) {
            EXPECT_NEAR(m.Evaluate(Inputs(p, s)), 0.39f + 0.05f * p - 0.07f * s, 1e-6f);
        }
    }
}

TEST(BrushMappingSet, SpeedMappingIsOneHalfAtFortyFiveWithSlopePointZeroOneFive) {
    BrushMappingSet set;
    set.mappings[kSettingSpeed1Gamma].baseValue = 4.0f;
    set.mappings[kSettingSpeed2Gamma].baseValue = 2.87f;
    set.UpdateSpeedMapping();
    // Gamma is exp(4), about 54.59815, so m = 99.59815 * 0.015, about 1.494. These coefficients
    // put the speed input at 0.5 for a speed of 45 with a slope of 0.015 there whatever the gamma,
    // which is why the loop checks both k although the second gamma differs.
    EXPECT_NEAR(set.speedGamma[0], 54.59815f, 1e-4f);
    EXPECT_FLOAT_EQ(set.speedM[0], (set.speedGamma[0] + 45.0f) * 0.015f);
    EXPECT_FLOAT_EQ(set.speedQ[0], 0.5f - std::log(set.speedGamma[0] + 45.0f) * set.speedM[0]);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(set.SpeedInput(k, 45.0f), 0.5f, 1e-6f);
        EXPECT_NEAR((set.SpeedInput(k, 45.5f) - set.SpeedInput(k, 44.5f)), 0.015f, 1e-4f);
    }
}

}  // namespace
}  // namespace kelm
