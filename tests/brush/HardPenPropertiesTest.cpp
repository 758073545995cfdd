/*
 * Checks the hard-pen properties that hold a brush as mapped settings: reading and writing their
 * text, what the width and colour setters report, and copying and cloning. Text read by FromString
 * or ResetAndParseBrushText updates the mappings silently. SetWidth and SetColor notify the
 * listener and record changed settings, which ToChangedString prints and then empties. Tests build
 * fresh defaults by parsing empty text and compare formatted setting lines, whose base value
 * prints with two decimals and each curve point with six.
 */
#include "brush/HardPenProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pens/PenPropertiesChangedListener.h"
#include "pens/PenType.h"
#include "resources/brushes/BrushPresets.h"

namespace kelm {
namespace {

// Counts notifications and keeps the last properties passed, so tests can tell how many setter
// calls reported a change.
class CountingListener : public PenPropertiesChangedListener {
public:
    bool OnPenPropertiesChanged(KELMPenProperties* properties) override {
        ++calls;
        last = properties;
        return true;
    }
    int calls = 0;
    KELMPenProperties* last = nullptr;
};

// Another class of properties, for the copies between classes.
class OtherProperties : public KELMPenProperties {
public:
    // Only the type, width, colour and fixed text carry anything; every other member does nothing
    // or returns empty.
    OtherProperties(int type, float width, std::uint32_t color) : m_type(type), m_width(width), m_color(color) {}
    int GetType() const override { return m_type; }
    std::unique_ptr<KELMPenProperties> Clone() const override { return nullptr; }
    void CopyFrom(const KELMPenProperties*) override {}
    float GetWidth() const override { return m_width; }
    void SetWidth(float) override {}
    std::uint32_t GetColor() const override { return m_color; }
    void SetColor(std::uint32_t) override {}
    std::string GetValue(const std::string&) const override { return {}; }
    void SetValue(const std::string&, const std::string&) override {}
    std::string ToString() const override { return "W=20;L=3;C=-16777216;CS=3;"; }
    std::string ToChangedString() override { return ToString(); }
    void FromString(const std::string&) override {}
    void ResetToDefaults() override {}
    void SetListener(PenPropertiesChangedListener*) override {}

private:
    int m_type;
    float m_width;
    std::uint32_t m_color;
};

// Empty text names no setting, so every setting keeps its reset value.
std::unique_ptr<HardPenProperties> Defaults() {
    auto p = HardPenProperties::CreateDetached();
    p->ResetAndParseBrushText("");
    return p;
}

// Splits on line feeds. A last piece without one is kept with a marker, so a missing final line
// feed shows up in comparisons, while a trailing line feed adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no line feed>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(HardPenProperties, ResetTextHasAHeaderAndOneLinePerSetting) {
    auto p = Defaults();
    const std::vector<std::string> lines = Lines(p->ToString());
    // The text is a header plus one line per setting, with setting k on line k + 1. The last index
    // with a line is therefore 38, and 39 or -1 format as empty.
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines[0], "version 2");
    EXPECT_EQ(lines[1], "opaque 1.00");
    EXPECT_EQ(lines[2], "opaque_multiply 0.00 | pressure (0.000000 0.000000), (1.000000 1.000000)");
    EXPECT_EQ(lines[3], "opaque_linearize 0.90");
    EXPECT_EQ(lines[20], "color_h 0.00");
    EXPECT_EQ(lines[39], "direction_filter 2.00");
    EXPECT_EQ(p->FormatSettingLine(39), "");
    EXPECT_EQ(p->FormatSettingLine(-1), "");
}

TEST(HardPenProperties, ReadsSettingLinesLeniently) {
    struct Case {
        const char* what;
        const char* text;
        int index;
        const char* expectedLine;
    };
    // In the defaults hardness is 0.80, so an expected 0.80 shows the line was skipped. A bar
    // right after the name's blank leaves an empty base, which reads as 0. In '( 5 6)' the blank
    // makes x read as 0 and 5 become y. A tab in place of the blank after the name skips the line,
    // while tabs around the value and pieces are trimmed.
    const Case cases[] = {
        {"a base value alone clears every curve", "opaque_multiply 0.5", kSettingOpaqueMultiply,
         "opaque_multiply 0.50"},
        {"curves print in input order with six decimals",
         "hardness 0.39 | speed1 (0 0), (1 -0.07) | pressure (0 0), (1 0.05)", kSettingHardness,
         "hardness 0.39 | pressure (0.000000 0.000000), (1.000000 0.050000) | speed1 (0.000000 0.000000), "
         "(1.000000 -0.070000)"},
        {"no clamping to the range", "radius_logarithmic 9", kSettingRadiusLogarithmic, "radius_logarithmic 9.00"},
        {"two blanks read as one", "hardness  0.5", kSettingHardness, "hardness 0.50"},
        {"name and blank only", "opaque_multiply ", kSettingOpaqueMultiply, "opaque_multiply 0.00"},
        {"name without a blank is skipped", "hardness", kSettingHardness, "hardness 0.80"},
        {"leading blank is skipped", " hardness 0.5", kSettingHardness, "hardness 0.80"},
        {"names compare case-sensitively", "Hardness 0.5", kSettingHardness, "hardness 0.80"},
        {"comment lines are skipped", "#hardness 0.5", kSettingHardness, "hardness 0.80"},
        {"malformed points are skipped",
         "hardness 0.5 | pressure (0.1,0.2), 0.3 0.4, (0.5), (0.6 0.7), (0.8 0.9)", kSettingHardness,
         "hardness 0.50 | pressure (0.600000 0.700000), (0.800000 0.900000)"},
        {"a blank after the parenthesis makes x 0", "hardness 0.5 | pressure ( 5 6), (1 1)", kSettingHardness,
         "hardness 0.50 | pressure (0.000000 5.000000), (1.000000 1.000000)"},
        {"carriage returns are trimmed", "version 2\r\nhardness 0.5 | pressure (0 0), (1 1)\r\n", kSettingHardness,
         "hardness 0.50 | pressure (0.000000 0.000000), (1.000000 1.000000)"},
        {"unknown input is skipped", "hardness 0.5 | pressur (0 0), (1 1)", kSettingHardness, "hardness 0.50"},
        {"a curve piece without a blank is skipped", "hardness 0.5 | pressure", kSettingHardness,
         "hardness 0.50"},
        {"runs of bars yield no piece", "hardness 0.5 || | pressure (0 0), (1 1)", kSettingHardness,
         "hardness 0.50 | pressure (0.000000 0.000000), (1.000000 1.000000)"},
        {"a bar right after the blank", "hardness |pressure (0 0), (1 1)", kSettingHardness,
         "hardness 0.00 | pressure (0.000000 0.000000), (1.000000 1.000000)"},
        {"only malformed points clear the curve", "opaque_multiply 0.2 | pressure (x)", kSettingOpaqueMultiply,
         "opaque_multiply 0.20"},
        {"more than eight points keep the first eight",
         "hardness 0 | pressure (1 1), (2 2), (3 3), (4 4), (5 5), (6 6), (7 7), (8 8), (9 9)", kSettingHardness,
         "hardness 0.00 | pressure (1.000000 1.000000), (2.000000 2.000000), (3.000000 3.000000), "
         "(4.000000 4.000000), (5.000000 5.000000), (6.000000 6.000000), (7.000000 7.000000), (8.000000 8.000000)"},
        {"the last of a repeated setting wins", "hardness 0.1\nhardness 0.2\n\n\nhardness 0.3", kSettingHardness,
         "hardness 0.30"},
        {"unknown keys are skipped", "stroke_treshold 0.3\nlock_alpha 0.0\nanti_aliasing 3.53",
         kSettingStrokeThreshold, "stroke_threshold 0.00"},
        {"exponents are read", "hardness 1e-1", kSettingHardness, "hardness 0.10"},
        {"no number reads 0", "hardness abc", kSettingHardness, "hardness 0.00"},
        {"overflow is infinity", "dabs_per_second 1e39", kSettingDabsPerSecond, "dabs_per_second inf"},
        {"points are not sorted", "hardness 0 | pressure (1 1), (0 0)", kSettingHardness,
         "hardness 0.00 | pressure (1.000000 1.000000), (0.000000 0.000000)"},
        {"tabs around pieces are trimmed", "hardness\t0.7", kSettingHardness, "hardness 0.80"},
        {"tabs inside the value are trimmed", "hardness \t0.7\t|\tpressure\t(0 0)", kSettingHardness,
         "hardness 0.70"},
    };
    // A fresh object per case keeps one case's settings out of the next.
    for (const Case& c : cases) {
        auto p = Defaults();
        p->FromString(c.text);
        EXPECT_EQ(p->FormatSettingLine(c.index), c.expectedLine) << c.what;
    }
}

TEST(HardPenProperties, ReadingKeepsTheCurveCountInvariant) {
    auto p = Defaults();
    // Each line replaces all curves of its setting, and a repeated input fills one curve, so two
    // inputs count two. A one-point random curve counts, while pressure, not named again, is
    // cleared.
    p->FromString("hardness 0.5 | pressure (0 0), (1 1) | speed1 (0 0), (1 1) | pressure (0 1), (1 0)");
    EXPECT_EQ(p->Mappings().mappings[kSettingHardness].curvesInUse, 2);
    p->FromString("hardness 0.5 | random (0 0)");
    EXPECT_EQ(p->Mappings().mappings[kSettingHardness].curvesInUse, 1);
    EXPECT_EQ(p->Mappings().mappings[kSettingHardness].curves[kInputPressure].count, 0);
    p->FromString("hardness 0.5");
    EXPECT_EQ(p->Mappings().mappings[kSettingHardness].curvesInUse, 0);
}

TEST(HardPenProperties, ReadingWritesBaseAndCurrentValueAndSpeedMapping) {
    auto p = Defaults();
    p->FromString("speed1_gamma 2.87\nhardness 0.39");
    EXPECT_EQ(p->Mappings().mappings[kSettingHardness].baseValue, 0.39f);
    EXPECT_EQ(p->GetCurrentValue(kSettingHardness), 0.39f);
    // The speed mapping is rebuilt after reading: each gamma is exp of its speed gamma setting,
    // and the second is still at its reset value of 4.
    EXPECT_FLOAT_EQ(p->Mappings().speedGamma[0], std::exp(2.87f));
    EXPECT_FLOAT_EQ(p->Mappings().speedGamma[1], std::exp(4.0f));
}

TEST(HardPenProperties, FromStringLeavesOtherSettingsListenerAndChangesAlone) {
    auto p = Defaults();
    CountingListener listener;
    p->SetListener(&listener);
    p->FromString("hardness 0.5");
    // Unlike FromString, which leaves unnamed settings as they were, a reset parse returns
    // hardness to its reset value. Neither call notifies or records a change.
    p->ResetAndParseBrushText("opaque 0.3");
    EXPECT_EQ(listener.calls, 0);
    EXPECT_TRUE(p->ChangeList().empty());
    EXPECT_EQ(p->FormatSettingLine(kSettingOpaque), "opaque 0.30");
    EXPECT_EQ(p->FormatSettingLine(kSettingHardness), "hardness 0.80");
    // A header alone names no setting and changes nothing.
    p->FromString("version 2\n");
    EXPECT_EQ(p->FormatSettingLine(kSettingOpaque), "opaque 0.30");
}

TEST(HardPenProperties, SetWidthMapsClampsRecordsAndTellsEveryTime) {
    auto p = Defaults();
    CountingListener listener;
    p->SetListener(&listener);
    // The tested widths fit radius = -2 + 7 * width after clamping to 0 to 1. So 1.5 is clamped to
    // 1 and gives 5, and 0.5 gives 1.5.
    p->SetWidth(1.5f);
    EXPECT_EQ(p->GetCurrentValue(kSettingRadiusLogarithmic), 5.0f);
    EXPECT_EQ(p->Mappings().mappings[kSettingRadiusLogarithmic].baseValue, 5.0f);
    EXPECT_EQ(p->GetWidth(), 1.0f);
    p->SetWidth(-1.0f);
    EXPECT_EQ(p->GetCurrentValue(kSettingRadiusLogarithmic), -2.0f);
    p->SetWidth(-1.0f);
    p->SetWidth(0.5f);
    EXPECT_FLOAT_EQ(p->GetCurrentValue(kSettingRadiusLogarithmic), 1.5f);
    EXPECT_FLOAT_EQ(p->GetWidth(), 0.5f);
    // Each of the four calls notifies and appends to the change list, repeats included.
    EXPECT_EQ(listener.calls, 4);
    EXPECT_EQ(listener.last, p.get());
    EXPECT_EQ(p->ChangeList(), (std::vector<int>{3, 3, 3, 3}));
    // A NaN width is ignored: there is no notification and the width stays at 0.5.
    p->SetWidth(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(listener.calls, 4);
    EXPECT_FLOAT_EQ(p->GetWidth(), 0.5f);
}

TEST(HardPenProperties, SetColorStoresHsvAndGetColorIsOpaque) {
    auto p = Defaults();
    CountingListener listener;
    p->SetListener(&listener);
    // Colour is stored as HSV current values. GetColor reports alpha 0xFF, so 0x00FF0000 comes
    // back as 0xFFFF0000.
    p->SetColor(0xFF000000);
    EXPECT_EQ(p->GetCurrentValue(kSettingColorH), 0.0f);
    EXPECT_EQ(p->GetCurrentValue(kSettingColorS), 0.0f);
    EXPECT_EQ(p->GetCurrentValue(kSettingColorV), 0.0f);
    EXPECT_EQ(p->GetColor(), 0xFF000000u);
    p->SetColor(0x00FF0000);
    EXPECT_EQ(p->GetColor(), 0xFFFF0000u);
    EXPECT_EQ(listener.calls, 2);
}

TEST(HardPenProperties, ColoursSurviveExactlyDirectAndThroughText) {
    std::mt19937 gen(3);
    std::vector<std::uint32_t> colors = {0xFF123456, 0xFF0000FF, 0xFF00FF00, 0xFFFFFFFF, 0xFF010203, 0xFFFEFDFC,
                                         0x80808080, 0xFF7F7F80};
    // Adds 3000 seeded random colours with alpha forced to 0xFF to the fixed ones, one of which
    // has half alpha.
    for (int i = 0; i < 3000; ++i) colors.push_back(gen() | 0xFF000000u);
    auto source = Defaults();
    auto copy = Defaults();
    for (std::uint32_t c : colors) {
        source->SetColor(c);
        ASSERT_EQ(source->GetColor(), c | 0xFF000000u) << std::hex << c;
        copy->FromString(source->ToString());
        ASSERT_EQ(copy->GetColor(), c | 0xFF000000u) << std::hex << c;
        // The colour lines of a set-pen action carry it too.
        auto other = Defaults();
        // The changed text holds only the latest colour lines, since each read empties the list,
        // and applying it to fresh defaults still gives the exact colour.
        other->FromString(source->ToChangedString());
        ASSERT_EQ(other->GetColor(), c | 0xFF000000u) << std::hex << c;
    }
}

TEST(HardPenProperties, ColourLinesPrintTwoDecimalsWhenThatIsExact) {
    auto p = Defaults();
    // Colour channels print two decimals when that reads back exactly and more otherwise, so
    // blue's hue of 2/3 needs 0.6666667.
    p->SetColor(0xFFFF0000);
    EXPECT_EQ(p->FormatSettingLine(kSettingColorH), "color_h 0.00");
    EXPECT_EQ(p->FormatSettingLine(kSettingColorS), "color_s 1.00");
    p->SetColor(0xFF0000FF);
    EXPECT_EQ(p->FormatSettingLine(kSettingColorH), "color_h 0.6666667");
}

TEST(HardPenProperties, ChangedStringListsChangesOnceInOrder) {
    auto p = Defaults();
    // Nothing has changed after a reset, so the changed string is empty.
    EXPECT_EQ(p->ToChangedString(), "");
    p->SetColor(0xFF102030);
    p->SetColor(0xFF405060);
    // Two colour calls give six lines, h, s and v twice in call order. Reading the string empties
    // the list, so the second read is empty.
    const std::vector<std::string> lines = Lines(p->ToChangedString());
    ASSERT_EQ(lines.size(), 6u);
    const char* names[] = {"color_h ", "color_s ", "color_v "};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(lines[i].rfind(names[i % 3], 0), 0u) << lines[i];
    EXPECT_EQ(lines[3], p->FormatSettingLine(kSettingColorH));
    EXPECT_EQ(p->ToChangedString(), "");

    // FromString records nothing, so only the width change reaches the other object and its
    // hardness stays at 0.80.
    p->FromString("hardness 0.1 | pressure (0 0), (1 1)");
    p->SetWidth(0.25f);
    auto other = Defaults();
    other->FromString(p->ToChangedString());
    EXPECT_EQ(other->FormatSettingLine(kSettingRadiusLogarithmic), p->FormatSettingLine(kSettingRadiusLogarithmic));
    EXPECT_EQ(other->FormatSettingLine(kSettingHardness), "hardness 0.80");
}

TEST(HardPenProperties, CopiesFromOtherClassesTakeWidthAndColour) {
    auto p = Defaults();
    CountingListener listener;
    p->SetListener(&listener);
    // A null source is ignored without notifying.
    p->CopyFrom(nullptr);
    EXPECT_EQ(listener.calls, 0);
    OtherProperties chinese(kPropertiesTypeChinese, 1.0f / 7.0f, 0xFF0000FF);
    p->FromString("hardness 0.2");
    // From another type only width and colour are taken, each notifying once. A width of 1/7 gives
    // radius -1, and hardness keeps the 0.2 read before.
    p->CopyFrom(&chinese);
    EXPECT_FLOAT_EQ(p->GetCurrentValue(kSettingRadiusLogarithmic), -1.0f);
    EXPECT_EQ(p->GetColor(), 0xFF0000FFu);
    EXPECT_EQ(p->FormatSettingLine(kSettingHardness), "hardness 0.20");
    EXPECT_EQ(listener.calls, 2);

    // A track pen's properties share type id 3; their text names no setting.
    OtherProperties track(kPropertiesTypeTrack, 0.5f, 0xFF00FF00);
    // The copy reads the source's text, which names no setting here, so every setting returns to
    // its reset value without notifying.
    p->CopyFrom(&track);
    EXPECT_EQ(p->ToString(), Defaults()->ToString());
    EXPECT_EQ(listener.calls, 2);
}

TEST(HardPenProperties, CopyAndCloneOfTheSameClassGoThroughText) {
    auto source = Defaults();
    source->FromString(std::string(BrushPresetText(kPenTypeWaterColor)));
    source->SetColor(0xFF123456);
    auto target = Defaults();
    // Copying between hard-pen properties makes the target print the same text and report the same
    // colour.
    target->CopyFrom(source.get());
    EXPECT_EQ(target->ToString(), source->ToString());
    EXPECT_EQ(target->GetColor(), 0xFF123456u);

    CountingListener listener;
    source->SetListener(&listener);
    const std::string before = source->ToString();
    const float baseBefore = source->Mappings().mappings[kSettingOpaque].baseValue;
    // The clone is independent: changing it leaves the source's text unchanged and never calls the
    // source's listener. Its change list starts empty, so only its own width change to -2 shows,
    // and FromString adds nothing.
    std::unique_ptr<KELMPenProperties> clone = source->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetType(), kPropertiesTypeHardPen);
    EXPECT_EQ(clone->ToString(), before);
    EXPECT_EQ(source->Mappings().mappings[kSettingOpaque].baseValue, baseBefore);
    clone->SetWidth(0.0f);
    clone->FromString("hardness 0.1");
    EXPECT_EQ(source->ToString(), before);
    EXPECT_EQ(listener.calls, 0);
    EXPECT_EQ(clone->ToChangedString(), "radius_logarithmic -2.00\n");
}

TEST(HardPenProperties, NamedValuesAndResetDoNothing) {
    auto p = Defaults();
    p->FromString("hardness 0.3");
    // GetValue returns empty, and SetValue and ResetToDefaults leave the settings as they were
    // read.
    EXPECT_EQ(p->GetValue("hardness"), "");
    p->SetValue("hardness", "0.9");
    p->ResetToDefaults();
    EXPECT_EQ(p->FormatSettingLine(kSettingHardness), "hardness 0.30");
    EXPECT_EQ(p->GetType(), 3);
}

TEST(HardPenProperties, FindsNamesAfterTrimming) {
    auto p = Defaults();
    // Lookups trim blanks and tabs around the name but compare case-sensitively and need the whole
    // name; any other name gives null.
    ASSERT_NE(p->FindSetting(" hardness\t"), nullptr);
    EXPECT_EQ(p->FindSetting(" hardness\t")->index, kSettingHardness);
    EXPECT_EQ(p->FindSetting("HARDNESS"), nullptr);
    ASSERT_NE(p->FindInput("tilt_ascension "), nullptr);
    EXPECT_EQ(p->FindInput("tilt_ascension ")->index, kInputTiltAscension);
    EXPECT_EQ(p->FindInput("tilt"), nullptr);
}

}  // namespace
}  // namespace kelm
