/*
 * Checks the speed pen's properties: their defaults and text, parsing of key=value text, the size
 * setters that keep the resulting size RS in step and notify only on a real change, and reset,
 * clone and copy. RecordingListener counts notifications, so each test attaches one and checks how
 * many calls a step caused.
 */
#include <gtest/gtest.h>

#include <limits>

#include "pens/ChinesePenProperties.h"
#include "pens/SpeedPenProperties.h"
#include "tests/pens/RecordingListener.h"

namespace kelm {
namespace {

// RS is (XS - IS) * S + IS = (20 - 0) * 0.5 + 0 = 10, and C is the default colour 0x80000000
// printed as a signed 32-bit number.
constexpr const char* kDefaults = "XS=20.000;IS=0.000;S=0.500;RS=10.000;C=-2147483648;";

TEST(SpeedPenProperties, DefaultsAndNamedValues) {
    SpeedPenProperties p;
    EXPECT_EQ(p.GetType(), 1);
    EXPECT_EQ(p.ToString(), kDefaults);
    EXPECT_EQ(p.ToChangedString(), kDefaults);
    EXPECT_EQ(p.GetWidth(), 0.5f);
    EXPECT_EQ(p.GetColor(), 0x80000000u);
    RecordingListener listener;
    p.SetListener(&listener);
    // The class has no named values: SetValue is ignored without a notification, and GetValue
    // answers empty for any key.
    p.SetValue("XS", "3");
    EXPECT_EQ(p.GetValue("XS"), "");
    EXPECT_EQ(p.GetValue("hardness"), "");
    EXPECT_EQ(p.ToString(), kDefaults);
    EXPECT_EQ(listener.calls, 0);
}

TEST(SpeedPenProperties, FromStringTable) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Keys match only exactly, so a space before '=', lower case, and unknown or empty keys are
    // skipped. An unreadable or empty number reads as 0, the last duplicate wins, and a colour
    // outside the 32-bit range reads as -1.
    const Case cases[] = {
        {"", kDefaults},
        {";; ;", kDefaults},
        {"XS =5;xs=5;Q=1;=2;XS", kDefaults},
        {"XS=12.5", "XS=12.500;IS=0.000;S=0.500;RS=10.000;C=-2147483648;"},  // RS is not recomputed
        {" RS=3 ;S=2;IS=-1e1", "XS=20.000;IS=-10.000;S=2.000;RS=3.000;C=-2147483648;"},
        {"C=-16777216;C=255", "XS=20.000;IS=0.000;S=0.500;RS=10.000;C=255;"},
        {"C=-1", "XS=20.000;IS=0.000;S=0.500;RS=10.000;C=-1;"},
        {"C=7777777777", "XS=20.000;IS=0.000;S=0.500;RS=10.000;C=-1;"},
        {"XS=abc;S=", "XS=0.000;IS=0.000;S=0.000;RS=10.000;C=-2147483648;"},
    };
    for (const Case& c : cases) {
        SpeedPenProperties p;
        RecordingListener listener;
        p.SetListener(&listener);
        p.FromString(c.text);
        EXPECT_EQ(p.ToString(), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(listener.calls, 0);
        SpeedPenProperties back;
        // Whatever a text parsed to, its printed form must read back unchanged.
        back.FromString(p.ToString());
        EXPECT_EQ(back.ToString(), p.ToString());
    }
}

TEST(SpeedPenProperties, SizeSettersKeepTheResultingSizeAndTellOnChange) {
    SpeedPenProperties p;
    RecordingListener listener;
    p.SetListener(&listener);
    p.SetWidth(1.5f);  // unclamped
    EXPECT_EQ(p.GetSizeFraction(), 1.5f);
    EXPECT_EQ(p.GetResultingSize(), 30.0f);
    EXPECT_EQ(listener.calls, 1);
    p.SetWidth(1.5f);
    EXPECT_EQ(listener.calls, 1);
    p.SetMinSize(4.0f);
    EXPECT_EQ(p.GetResultingSize(), 28.0f);  // (20 - 4) * 1.5 + 4
    p.SetMaxSize(8.0f);
    // (8 - 4) * 1.5 + 4 = 10: a new maximum is applied with the current minimum and fraction.
    EXPECT_EQ(p.GetResultingSize(), 10.0f);
    EXPECT_EQ(listener.calls, 3);
    p.SetMaxSize(std::numeric_limits<float>::quiet_NaN());
    p.SetMaxSize(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(listener.calls, 5);  // a NaN always counts as a change
    p.SetColor(0x80000000u);
    EXPECT_EQ(listener.calls, 5);
    p.SetColor(0xFF00FF00u);
    EXPECT_EQ(listener.calls, 6);
}

TEST(SpeedPenProperties, ResetCloneAndCopy) {
    RecordingListener listener;
    SpeedPenProperties p;
    p.FromString("XS=3;IS=1;S=0.25;RS=2;C=255");
    p.SetListener(&listener);
    std::unique_ptr<KELMPenProperties> clone = p.Clone();
    EXPECT_EQ(clone->ToString(), p.ToString());

    SpeedPenProperties copy;
    copy.CopyFrom(&p);
    EXPECT_EQ(copy.ToString(), p.ToString());
    EXPECT_EQ(copy.GetListener(), &listener);

    p.ResetToDefaults();
    EXPECT_EQ(p.ToString(), "XS=20.000;IS=0.000;S=0.500;RS=10.000;C=255;");
    EXPECT_EQ(listener.calls, 0);

    for (int typeId : {1, 2, 3}) {  // claims of a type id do not make a class the same kind
        SpeedPenProperties target;
        const ForeignProperties foreign(typeId, 0.75f, 0xFF010203u);
        target.CopyFrom(&foreign);
        // Only the width (0.75) and the colour (0xFF010203, printed signed) come over, and the
        // sizes stay at their defaults.
        EXPECT_EQ(target.ToString(), "XS=20.000;IS=0.000;S=0.750;RS=10.000;C=-16711165;") << typeId;
    }
    ChinesePenProperties chinese;
    chinese.SetWidth(1.0f);
    SpeedPenProperties target;
    target.TakeWidthAndColor(&chinese);
    EXPECT_EQ(target.ToString(), "XS=20.000;IS=0.000;S=1.000;RS=10.000;C=-805306368;");
}

}  // namespace
}  // namespace kelm
