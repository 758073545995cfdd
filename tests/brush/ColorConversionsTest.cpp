/*
 * Checks the in-place colour conversions between RGB, HSV and HSL, where every channel, hue
 * included, runs from 0 to 1. The tests cover fixed values, round trips, non-finite input and
 * every byte colour. Apply runs a converter on a copy of a triple, and ExpectNear compares channel
 * by channel within 1e-6.
 */
#include "brush/ColorConversions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace kelm {
namespace {

using Triple = std::array<float, 3>;

Triple Apply(void (*f)(float*, float*, float*), Triple t) {
    f(&t[0], &t[1], &t[2]);
    return t;
}

void ExpectNear(const Triple& actual, const Triple& expected, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << what << " channel " << i;
}

TEST(ColorConversions, KnownValues) {
    ExpectNear(Apply(RgbToHsv, {1, 0, 0}), {0, 1, 1}, "red to hsv");
    ExpectNear(Apply(RgbToHsv, {0.5f, 0.5f, 0.5f}), {0, 0, 0.5f}, "grey to hsv");
    ExpectNear(Apply(RgbToHsv, {0, 0, 1}), {4.0f / 6.0f, 1, 1}, "blue to hsv");
    // Rose gives a negative raw hue, which is raised by one to 11/12. Inputs outside 0 to 1 are
    // clamped before converting.
    ExpectNear(Apply(RgbToHsv, {1, 0, 0.5f}), {11.0f / 12.0f, 1, 1}, "rose wraps the hue");
    ExpectNear(Apply(RgbToHsv, {2, -1, 0}), {0, 1, 1}, "inputs clamped");
    // Hue is taken modulo one, so 1.25 and -0.75 both land on 0.25.
    ExpectNear(Apply(HsvToRgb, {1.25f, 1, 1}), {0.5f, 1, 0}, "hue wraps");
    ExpectNear(Apply(HsvToRgb, {0.25f, 1, 1}), {0.5f, 1, 0}, "chartreuse");
    ExpectNear(Apply(HsvToRgb, {-0.75f, 1, 1}), {0.5f, 1, 0}, "negative hue wraps");
    ExpectNear(Apply(HsvToRgb, {0.3f, 0, 0.4f}), {0.4f, 0.4f, 0.4f}, "no saturation is grey");
    ExpectNear(Apply(HsvToRgb, {0.5f, 2, -1}), {0, 0, 0}, "saturation and value clamped");
    ExpectNear(Apply(RgbToHsl, {1, 0, 0}), {0, 1, 0.5f}, "red to hsl");
    ExpectNear(Apply(RgbToHsl, {0.25f, 0.25f, 0.25f}), {0, 0, 0.25f}, "grey to hsl");
    ExpectNear(Apply(RgbToHsl, {1, 0, 0.5f}), {11.0f / 12.0f, 1, 0.5f}, "negative hue raised by one");
    ExpectNear(Apply(HslToRgb, {0, 1, 0.5f}), {1, 0, 0}, "hsl red");
    ExpectNear(Apply(HslToRgb, {2.0f / 3.0f, 1, 0.75f}), {0.5f, 0.5f, 1}, "light blue");
}

TEST(ColorConversions, HslRoundTripsThroughRgb) {
    // A grid of eighths gives nine steps per channel, 729 colours, each taken through both HSL and
    // HSV and back.
    for (float r = 0; r <= 1.0f; r += 0.125f) {
        for (float g = 0; g <= 1.0f; g += 0.125f) {
            for (float b = 0; b <= 1.0f; b += 0.125f) {
                const Triple rgb{r, g, b};
                ExpectNear(Apply(HslToRgb, Apply(RgbToHsl, rgb)), rgb, "hsl round trip");
                ExpectNear(Apply(HsvToRgb, Apply(RgbToHsv, rgb)), rgb, "hsv round trip");
            }
        }
    }
}

TEST(ColorConversions, NonFiniteInputsGiveFiniteColours) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each converter must turn NaN and infinite channels, alone or mixed with finite ones, into
    // finite output.
    for (const Triple& t : {Triple{nan, nan, nan}, Triple{inf, -inf, nan}, Triple{nan, 1, 1}, Triple{-inf, 1, 1}}) {
        for (auto f : {RgbToHsv, HsvToRgb, RgbToHsl, HslToRgb}) {
            const Triple out = Apply(f, t);
            for (float c : out) EXPECT_TRUE(std::isfinite(c));
        }
    }
}

// Every 8-bit colour goes to HSV and back to the same bytes when the channels
// are rounded, as the brush colour is read and painted.
TEST(ColorConversions, EveryByteColourSurvivesHsvWhenRounded) {
    int failures = 0;
    // Walks all 2^24 colours but stops after five failures to bound the report. Channels are
    // rounded by adding 0.5 and truncating.
    for (int rgb = 0; rgb < (1 << 24) && failures < 5; ++rgb) {
        Triple t{static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(rgb & 0xFF) / 255.0f};
        t = Apply(HsvToRgb, Apply(RgbToHsv, t));
        const int back = (static_cast<int>(t[0] * 255.0f + 0.5f) << 16) | (static_cast<int>(t[1] * 255.0f + 0.5f) << 8) |
                         static_cast<int>(t[2] * 255.0f + 0.5f);
        if (back != rgb) {
            ADD_FAILURE() << std::hex << rgb << " came back as " << back;
            ++failures;
        }
    }
}

}  // namespace
}  // namespace kelm
