/*
 * Tests PressureCurveTable::Map: with no points it returns the input unchanged, and with points it
 * interpolates linearly between them. Inputs outside the points follow the end segment, and
 * negative inputs pass through unchanged.
 */
#include "view/PressureCurveTable.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace kelm {
namespace {

PressureCurveTable Curve(std::initializer_list<std::pair<float, float>> points) {
    PressureCurveTable table;
    for (const auto& [x, y] : points) {
        // Curve fills the arrays with no check against their capacity.
        table.x[table.count] = x;
        table.y[table.count] = y;
        ++table.count;
    }
    return table;
}

TEST(PressureCurveTable, WithoutCurvePressurePassesUnchanged) {
    PressureCurveTable none;
    EXPECT_FLOAT_EQ(none.Map(0.37f), 0.37f);
    EXPECT_FLOAT_EQ(none.Map(-1.0f), -1.0f);
}

TEST(PressureCurveTable, MapsInterpolatesAndExtrapolates) {
    struct Case {
        PressureCurveTable curve;
        float in;
        float out;
    };
    const PressureCurveTable identity = Curve({{0, 0}, {1, 1}});
    const PressureCurveTable bent = Curve({{0, 0}, {0.5f, 0.8f}, {1, 1}});
    const PressureCurveTable raised = Curve({{0.2f, 0.1f}, {1, 1}});
    const PressureCurveTable vertical = Curve({{0.5f, 0.3f}, {0.5f, 0.9f}});
    const Case cases[] = {
        {identity, 0.4f, 0.4f},  {identity, 1.2f, 1.2f}, {bent, 0.25f, 0.4f},   {bent, 0.75f, 0.9f},
        {bent, 0.5f, 0.8f},      {raised, 0.0f, -0.125f}, {vertical, 0.1f, 0.3f}, {vertical, 0.9f, 0.3f},
        {bent, -0.6f, -0.6f},    {bent, -1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.curve.Map(c.in), c.out, 1e-6f) << "p = " << c.in;
    }
}

}  // namespace
}  // namespace kelm
