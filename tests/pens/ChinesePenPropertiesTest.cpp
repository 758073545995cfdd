/*
 * Tests how the Chinese pen's properties turn text into values and back, how a width fraction maps
 * onto W and L, which setters tell the listener, and how reset, clone and copy behave, including
 * copies from other property classes. Each test builds a fresh object. Where notifications matter,
 * a RecordingListener is attached to count the calls. FromString, ResetToDefaults, CopyFrom and
 * TakeWidthAndColor never notify in these checks. SetWidth and SetColor notify only on a real
 * change, and SetValue notifies more often.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pens/ChinesePenProperties.h"
#include "pens/SpeedPenProperties.h"
#include "tests/pens/RecordingListener.h"

namespace kelm {
namespace {

// The text every failed or empty parse falls back to. C prints the colour 0xD0000000 as a signed
// 32-bit integer, -805306368, and reals print with three decimals.
constexpr const char* kDefaults = "W=18;L=6;S=0.600;C=-805306368;O=1.000;H=0.300;DS=0;T=2.000;V=40;PF=3.000;ND=0;";

TEST(ChinesePenProperties, DefaultsPrintAsOneLineOfPairs) {
    ChinesePenProperties p;
    EXPECT_EQ(p.GetType(), 2);
    EXPECT_EQ(p.ToString(), kDefaults);
    EXPECT_EQ(p.ToChangedString(), kDefaults);
    // The default W of 18 gives (18 - 5) / 45 = 0.2889, the inverse of the width mapping that the
    // SetWidth table below bears out.
    EXPECT_NEAR(p.GetWidth(), 0.2889f, 1e-4f);
    EXPECT_EQ(p.GetColor(), 0xD0000000u);
}

TEST(ChinesePenProperties, FromStringTable) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The cases show that whitespace is trimmed only at the ends of each item, so "W =20" has the
    // unknown key "W " and is ignored. Keys are case-sensitive, and a later duplicate wins. An
    // unreadable or empty value reads as 0. Integers saturate to the int32 range. The colour reads
    // as unsigned but prints as signed, so 4294967295 and anything larger print as -1. DS and ND
    // turn any nonzero value into 1.
    const Case cases[] = {
        {"", kDefaults},
        {";;;;", kDefaults},
        {"nothing to read", kDefaults},
        {"X=1;=5;W", kDefaults},  // unknown key, empty key, no value part
        {"W =20", kDefaults},     // the blank stays in the key
        {"w=20", kDefaults},      // keys are case-sensitive
        {" W=20 ; L=7 ", "W=20;L=7;S=0.600;C=-805306368;O=1.000;H=0.300;DS=0;T=2.000;V=40;PF=3.000;ND=0;"},
        {"W=20;W=30", "W=30;L=6;S=0.600;C=-805306368;O=1.000;H=0.300;DS=0;T=2.000;V=40;PF=3.000;ND=0;"},
        {"W=100", "W=100;L=6;S=0.600;C=-805306368;O=1.000;H=0.300;DS=0;T=2.000;V=40;PF=3.000;ND=0;"},
        {"W=abc", "W=0;L=6;S=0.600;C=-805306368;O=1.000;H=0.300;DS=0;T=2.000;V=40;PF=3.000;ND=0;"},
        {"W=", "W=0;L=6;S=0.600;C=-805306368;O=1.000;H=0.300;DS=0;T=2.000;V=40;PF=3.000;ND=0;"},
        {"W=99999999999;V=-99999999999",
         "W=2147483647;L=6;S=0.600;C=-805306368;O=1.000;H=0.300;DS=0;T=2.000;V=-2147483648;PF=3.000;ND=0;"},
        {"C=-1", "W=18;L=6;S=0.600;C=-1;O=1.000;H=0.300;DS=0;T=2.000;V=40;PF=3.000;ND=0;"},
        {"C=4294967295", "W=18;L=6;S=0.600;C=-1;O=1.000;H=0.300;DS=0;T=2.000;V=40;PF=3.000;ND=0;"},
        {"C=99999999999", "W=18;L=6;S=0.600;C=-1;O=1.000;H=0.300;DS=0;T=2.000;V=40;PF=3.000;ND=0;"},
        {"C=16711680", "W=18;L=6;S=0.600;C=16711680;O=1.000;H=0.300;DS=0;T=2.000;V=40;PF=3.000;ND=0;"},
        {"S=0.25;O=1e1;H=-2;T=.5;PF=7", "W=18;L=6;S=0.250;C=-805306368;O=10.000;H=-2.000;DS=0;T=0.500;V=40;PF=7.000;ND=0;"},
        {"DS=5;ND=-1", "W=18;L=6;S=0.600;C=-805306368;O=1.000;H=0.300;DS=1;T=2.000;V=40;PF=3.000;ND=1;"},
        {"\tV = 3;V=-3\r\n", "W=18;L=6;S=0.600;C=-805306368;O=1.000;H=0.300;DS=0;T=2.000;V=-3;PF=3.000;ND=0;"},
    };
    for (const Case& c : cases) {
        ChinesePenProperties p;
        RecordingListener listener;
        // The listener is attached before parsing so that the zero count below proves FromString
        // sends no notification.
        p.SetListener(&listener);
        p.FromString(c.text);
        EXPECT_EQ(p.ToString(), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(listener.calls, 0);
    }
}

TEST(ChinesePenProperties, TextRoundTripsEveryValue) {
    ChinesePenProperties p;
    // C=-16776961 is 0xFF0000FF seen as a signed 32-bit value, which is why GetColor returns
    // 0xFF0000FF after the round trip.
    p.FromString("W=-7;L=123456;S=0.125;C=-16776961;O=2.5;H=0.75;DS=1;T=-1.25;V=0;PF=1000.5;ND=1;");
    ChinesePenProperties q;
    q.FromString(p.ToString());
    EXPECT_EQ(q.ToString(), p.ToString());
    EXPECT_EQ(q.GetColor(), 0xFF0000FFu);
    EXPECT_EQ(q.Current().W, -7);
    EXPECT_EQ(q.Current().S, 0.125f);
    EXPECT_TRUE(q.Current().DS);
}

TEST(ChinesePenProperties, SetWidthMapsTheFractionAndTellsOnlyOnChange) {
    struct Case {
        float fraction;
        int W;
        int L;
        int calls;
    };
    // The numbers agree with W = 5 + 45 * fraction, truncated, with the fraction clamped to [0,
    // 1], and L = W / 3. For example, 0.5 gives 27.5, so W is 27 and L is 9. Clamping sends NaN to
    // 5 and infinity to 50. A fraction of 0.3 lands on the default W of 18, so no notification is
    // sent.
    const Case cases[] = {
        {0.0f, 5, 1, 1},   {0.3f, 18, 6, 0}, {0.5f, 27, 9, 1}, {1.0f, 50, 16, 1},
        {2.0f, 50, 16, 1}, {-1.0f, 5, 1, 1}, {std::numeric_limits<float>::quiet_NaN(), 5, 1, 1},
        {std::numeric_limits<float>::infinity(), 50, 16, 1},
    };
    for (const Case& c : cases) {
        ChinesePenProperties p;
        RecordingListener listener;
        p.SetListener(&listener);
        p.SetWidth(c.fraction);
        EXPECT_EQ(p.Current().W, c.W) << c.fraction;
        EXPECT_EQ(p.Current().L, c.L) << c.fraction;
        EXPECT_EQ(listener.calls, c.calls) << c.fraction;
    }
    ChinesePenProperties huge;
    huge.FromString("W=-2147483648");
    // (-2147483648 - 5) / 45 is about -4.77e7, which is only reachable if the subtraction is not
    // done in 32-bit int arithmetic.
    EXPECT_LT(huge.GetWidth(), -4.7e7f);  // no integer overflow on the way
}

TEST(ChinesePenProperties, SetColorTellsOnlyOnChange) {
    ChinesePenProperties p;
    RecordingListener listener;
    p.SetListener(&listener);
    // Setting the default colour again is not a change, so the listener stays silent.
    p.SetColor(0xD0000000u);
    EXPECT_EQ(listener.calls, 0);
    p.SetColor(0xFF0000FFu);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.last, &p);
}

TEST(ChinesePenProperties, NamedValues) {
    ChinesePenProperties p;
    RecordingListener listener;
    p.SetListener(&listener);
    // Only the long names "need.deform" and "hardness" are accepted. They are case-sensitive, and
    // the short text keys such as "W" are not names.
    EXPECT_EQ(p.GetValue("need.deform"), "false");
    EXPECT_EQ(p.GetValue("hardness"), "0.300");
    EXPECT_EQ(p.GetValue("Hardness"), "");
    EXPECT_EQ(p.GetValue("W"), "");

    struct Case {
        const char* text;
        bool set;
    };
    // The true spellings are matched without regard to case, but "01", "on" and a leading blank
    // give false. Every SetValue on this name notifies exactly once, even when the value stays the
    // same.
    const Case deform[] = {{"TRUE", true}, {"t", true}, {"Yes", true}, {"Y", true}, {"1", true},
                           {"01", false},  {"", false}, {"on", false}, {" true", false}};
    for (const Case& c : deform) {
        const int before = listener.calls;
        p.SetValue("need.deform", c.text);
        EXPECT_EQ(p.GetValue("need.deform"), c.set ? "true" : "false") << c.text;
        EXPECT_EQ(listener.calls, before + 1);
    }

    listener.calls = 0;
    // The number reader skips the leading blank and stops at "x". A change of hardness costs two
    // notifications, and setting the same value again costs one.
    p.SetValue("hardness", " 0.5xyz");
    EXPECT_EQ(p.GetValue("hardness"), "0.500");
    EXPECT_EQ(listener.calls, 2);  // once for the change, once always
    p.SetValue("hardness", "0.5");
    EXPECT_EQ(listener.calls, 3);
    p.SetValue("Hardness", "0.9");
    p.SetValue("W", "9");
    EXPECT_EQ(listener.calls, 3);
    EXPECT_EQ(p.Current().W, 18);
}

TEST(ChinesePenProperties, ResetKeepsTheColourAndTellsNobody) {
    ChinesePenProperties p;
    RecordingListener listener;
    p.FromString("W=40;L=2;H=0.9;ND=1");
    p.SetColor(0xFF0000FFu);
    p.SetListener(&listener);
    // Every value returns to its default except the colour, which remains 0xFF0000FF.
    p.ResetToDefaults();
    EXPECT_EQ(p.ToString(), "W=18;L=6;S=0.600;C=-16776961;O=1.000;H=0.300;DS=0;T=2.000;V=40;PF=3.000;ND=0;");
    EXPECT_EQ(listener.calls, 0);
}

TEST(ChinesePenProperties, CloneAndCopyDecideTheKindOnTheRealClass) {
    RecordingListener listener;
    ChinesePenProperties source;
    source.FromString("W=33;L=4;S=0.1;C=255;V=7");
    source.SetListener(&listener);

    std::unique_ptr<KELMPenProperties> clone = source.Clone();
    EXPECT_EQ(clone->ToString(), source.ToString());
    clone->SetColor(1);
    EXPECT_EQ(listener.calls, 1);  // the clone keeps the listener

    ChinesePenProperties copy;
    // CopyFrom from the same class takes all values and also the listener. A null source is
    // ignored.
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.ToString(), source.ToString());
    EXPECT_EQ(copy.GetListener(), &listener);
    copy.CopyFrom(nullptr);
    EXPECT_EQ(copy.ToString(), source.ToString());

    // Another class, even one that claims type id 2: width and colour only.
    for (int typeId : {1, 2, 3}) {
        ChinesePenProperties target;
        target.FromString("V=7;H=0.9");
        // Whatever type id it claims, a foreign class contributes only its width fraction, mapped
        // through the same rule (0.5 gives W 27 and L 9), and its colour. V stays as it was, and
        // no listener is taken over.
        const ForeignProperties foreign(typeId, 0.5f, 0xFF112233u);
        target.CopyFrom(&foreign);
        EXPECT_EQ(target.Current().W, 27) << typeId;
        EXPECT_EQ(target.Current().L, 9);
        EXPECT_EQ(target.GetColor(), 0xFF112233u);
        EXPECT_EQ(target.Current().V, 7);
        EXPECT_EQ(target.GetListener(), nullptr);
    }

    SpeedPenProperties speed;  // S = 0.5
    ChinesePenProperties target;
    target.SetListener(&listener);
    const int before = listener.calls;
    // The speed pen's width of 0.5 maps to W 27 in the same way. TakeWidthAndColor sends no
    // notification.
    target.TakeWidthAndColor(&speed);
    EXPECT_EQ(target.Current().W, 27);
    EXPECT_EQ(target.GetColor(), 0x80000000u);
    EXPECT_EQ(listener.calls, before);
}

}  // namespace
}  // namespace kelm
