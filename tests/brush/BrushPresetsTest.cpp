/*
 * Checks the built-in brush preset texts: which pen types have one, that writing a parsed preset
 * is stable, and a few settings each preset is known by. Preset parses a type's text into detached
 * hard-pen properties. The tests then read back mapped values, current values or formatted setting
 * lines. Pressure builds an input vector with only pressure set.
 */
#include "resources/brushes/BrushPresets.h"

#include <gtest/gtest.h>

#include <string>

#include "brush/HardPenProperties.h"
#include "pens/PenType.h"

namespace kelm {
namespace {

// These are the ten pen types that carry a preset text; every other id tested gives an empty text.
constexpr int kPaintTools[] = {kPenTypeHardPen,   kPenTypePencil,    kPenTypeBrush, kPenTypePastel,
                               kPenTypeCalligraphy, kPenTypeModelling, kPenTypeKnife, kPenTypeBeamlight,
                               kPenTypeWaterColor, kPenTypeEraser};

std::unique_ptr<HardPenProperties> Preset(int type) {
    auto p = HardPenProperties::CreateDetached();
    p->ResetAndParseBrushText(BrushPresetText(type));
    return p;
}

BrushInputValues Pressure(float p) {
    BrushInputValues v{};
    v[kInputPressure] = p;
    return v;
}

// substr(0, 10) covers exactly the header line with its line feed, and each text must also end in
// a line feed.
TEST(BrushPresets, EveryPaintToolHasAVersionTwoTextAndNothingElse) {
    for (int type : kPaintTools) {
        const std::string_view text = BrushPresetText(type);
        EXPECT_EQ(text.substr(0, 10), "version 2\n") << type;
        EXPECT_EQ(text.back(), '\n') << type;
    }
    for (int type : {0, 1, 14, 24, 25, 33, 100, 102, -1}) EXPECT_TRUE(BrushPresetText(type).empty()) << type;
}

// The first written text is re-read into fresh properties and also over the same object, and both
// must print it unchanged. The printed text is compared, not the preset text itself.
TEST(BrushPresets, TextIsAFixedPointOfWritingAndReading) {
    for (int type : kPaintTools) {
        auto preset = Preset(type);
        const std::string first = preset->ToString();
        auto reread = HardPenProperties::CreateDetached();
        reread->ResetAndParseBrushText(first);
        EXPECT_EQ(reread->ToString(), first) << type;
        preset->FromString(first);
        EXPECT_EQ(preset->ToString(), first) << type;
    }
}

TEST(BrushPresets, CarryTheirHallmarks) {
    auto water = Preset(kPenTypeWaterColor);
    const BrushMapping& opaque = water->Mappings().mappings[kSettingOpaque];
    // The mapped opaque value is the same at every pressure and sits one above the stored current
    // value of 0.17146776.
    for (float p : {0.0f, 0.4f, 1.0f}) EXPECT_NEAR(opaque.Evaluate(Pressure(p)), 1.1714678f, 1e-6f);
    EXPECT_EQ(water->GetCurrentValue(kSettingOpaque), 0.17146776406f);
    EXPECT_EQ(water->GetCurrentValue(kSettingColorH), 0.0590291819643f);
    EXPECT_EQ(water->GetCurrentValue(kSettingColorV), 0.874542195901f);

    auto beam = Preset(kPenTypeBeamlight);
    const BrushMapping& radius = beam->Mappings().mappings[kSettingRadiusLogarithmic];
    EXPECT_EQ(radius.curves[kInputPressure].count, 3);
    // Pressure 1 and pressure 0 give the base 3.39 plus the last and first y of the three-point
    // curve.
    EXPECT_NEAR(radius.Evaluate(Pressure(1.0f)), 3.39f - 3.1f, 1e-6f);
    EXPECT_NEAR(radius.Evaluate(Pressure(0.0f)), 3.39f + 2.066667f, 1e-6f);

    auto knife = Preset(kPenTypeKnife);
    BrushInputValues direction{};
    direction[kInputDirection] = 30.0f;
    // A direction of 30 maps to a dab angle of 120.
    EXPECT_FLOAT_EQ(knife->Mappings().mappings[kSettingEllipticalDabAngle].Evaluate(direction), 120.0f);
    EXPECT_FLOAT_EQ(knife->GetCurrentValue(kSettingEllipticalDabRatio), 6.52f);
    EXPECT_EQ(knife->FormatSettingLine(kSettingOpaqueMultiply),
              "opaque_multiply 0.00 | pressure (0.000000 0.000000), (1.000000 1.000000)");

    auto pencil = Preset(kPenTypePencil);
    EXPECT_EQ(pencil->FormatSettingLine(kSettingStrokeThreshold), "stroke_threshold 0.00");
    EXPECT_EQ(pencil->FormatSettingLine(kSettingOpaqueMultiply), "opaque_multiply 0.00 | pressure (0.000000 "
                                                                 "0.000000), (1.000000 1.000000)");

    auto eraser = Preset(kPenTypeEraser);
    EXPECT_EQ(eraser->GetCurrentValue(kSettingEraser), 1.0f);
    EXPECT_EQ(eraser->Mappings().mappings[kSettingRadiusLogarithmic].curves[kInputPressure].count, 5);

    auto pen = Preset(kPenTypeHardPen);
    // The hard pen's opaque multiplier steps from 0 to 1 at pressure 0.015. The base prints with
    // two decimals and each point with six.
    EXPECT_EQ(pen->FormatSettingLine(kSettingOpaqueMultiply),
              "opaque_multiply 0.00 | pressure (0.000000 0.000000), (0.015000 0.000000), (0.015000 1.000000), "
              "(1.000000 1.000000)");
    EXPECT_EQ(pen->FormatSettingLine(kSettingSpeed1Gamma), "speed1_gamma 2.87");
}

}  // namespace
}  // namespace kelm
