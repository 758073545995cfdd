/*
 * Checks the Chinese track pen's properties: their W, L, C and CS text, how a width fraction maps
 * onto W, which changes reach a listener, and clone and copy. CountingListener counts
 * notifications. OtherProperties is a properties class of another kind that also claims type 3, so
 * CopyFrom can be seen to take only its width and colour.
 */
#include "pens/ChineseTrackPenProperties.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pens/PenPropertiesChangedListener.h"

namespace kelm {
namespace {

struct CountingListener : PenPropertiesChangedListener {
    bool OnPenPropertiesChanged(KELMPenProperties*) override {
        ++calls;
        return true;
    }
    int calls = 0;
};

// A stand-in for another properties class.
struct OtherProperties : KELMPenProperties {
    int GetType() const override { return 3; }
    std::unique_ptr<KELMPenProperties> Clone() const override { return nullptr; }
    void CopyFrom(const KELMPenProperties*) override {}
    float GetWidth() const override { return 0.47f; }
    void SetWidth(float) override {}
    std::uint32_t GetColor() const override { return 0x80123456u; }
    void SetColor(std::uint32_t) override {}
    std::string GetValue(const std::string&) const override { return {}; }
    void SetValue(const std::string&, const std::string&) override {}
    std::string ToString() const override { return {}; }
    std::string ToChangedString() override { return {}; }
    void FromString(const std::string&) override {}
    void ResetToDefaults() override {}
    void SetListener(PenPropertiesChangedListener*) override {}
};

TEST(ChineseTrackPenProperties, DefaultsAndTheirText) {
    ChineseTrackPenProperties p;
    EXPECT_EQ(p.GetType(), 3);
    EXPECT_EQ(p.ToString(), "W=40;L=40;C=-16777216;CS=3;");
    EXPECT_EQ(p.ToChangedString(), p.ToString());
    // GetWidth maps W back to a fraction as (W - 5) / 75, so the default 40 gives 35 / 75.
    EXPECT_FLOAT_EQ(p.GetWidth(), 35.0f / 75.0f);
}

TEST(ChineseTrackPenProperties, TextReadsBackAndFollowsTheSharedGrammar) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"W=12;L=30;C=-2147483648;CS=4;", "W=12;L=30;C=-2147483648;CS=4;"},
        {"C=4278190335;", "W=40;L=40;C=-16776961;CS=3;"},
        {"W=10;W=20;", "W=20;L=40;C=-16777216;CS=3;"},
        {"W =9;", "W=40;L=40;C=-16777216;CS=3;"},
        {" L= 7 ;CS=;", "W=40;L=7;C=-16777216;CS=0;"},
        {"=5;X=1;;junk;W", "W=40;L=40;C=-16777216;CS=3;"},
        {"W=99999999999;L=-3;", "W=2147483647;L=-3;C=-16777216;CS=3;"},
    };
    for (const auto& c : cases) {
        ChineseTrackPenProperties p;
        CountingListener listener;
        p.SetListener(&listener);
        p.FromString(c.text);
        EXPECT_EQ(p.ToString(), c.expected) << c.text;
        EXPECT_EQ(listener.calls, 0);
    }
    // The width fraction of the lowest W a text can give.
    ChineseTrackPenProperties low;
    low.FromString("W=-2147483648;");
    // Reading does not clamp: the fraction follows (W - 5) / 75 even for the lowest int.
    EXPECT_FLOAT_EQ(low.GetWidth(), (-2147483648.0f - 5.0f) / 75.0f);
    ChineseTrackPenProperties p;
    p.SetColor(0x80FF0000u);
    ChineseTrackPenProperties q;
    q.FromString(p.ToString());
    EXPECT_EQ(q.GetColor(), 0x80FF0000u);
}

TEST(ChineseTrackPenProperties, WidthFractionMapsIntoFiveToEighty) {
    const struct {
        float fraction;
        int w;
    } cases[] = {{0.47f, 40}, {-1.0f, 5}, {2.0f, 80}, {0.0f, 5}, {1.0f, 80}, {std::nanf(""), 5}};
    for (const auto& c : cases) {
        ChineseTrackPenProperties p;
        p.FromString("L=3;");
        p.SetWidth(c.fraction);
        EXPECT_EQ(p.GetW(), c.w) << c.fraction;
        // L follows W only when SetWidth changes W; with W still 40, L keeps the 3 from the text.
        if (c.w != 40) {
            EXPECT_EQ(p.GetL(), c.w);
        }
    }
}

TEST(ChineseTrackPenProperties, ListenerHearsOnlyRealChanges) {
    ChineseTrackPenProperties p;
    CountingListener listener;
    p.SetListener(&listener);
    p.SetWidth(0.47f);  // still 40
    p.SetColor(0xFF000000u);
    EXPECT_EQ(listener.calls, 0);
    p.SetWidth(0.0f);
    p.SetColor(0xFF00FF00u);
    EXPECT_EQ(listener.calls, 2);
    p.SetValue("CS", "4");
    EXPECT_EQ(listener.calls, 3);
    EXPECT_EQ(p.GetValue("CS"), "4");
    p.SetValue("W", "9");
    // W has no named-value access; here only CS answers.
    EXPECT_EQ(listener.calls, 3);
    EXPECT_EQ(p.GetValue("W"), "");
    p.ResetToDefaults();
    EXPECT_EQ(listener.calls, 3);
    // Reset restores W, L and CS but keeps the colour set before (0xFF00FF00), and notifies no
    // one.
    EXPECT_EQ(p.ToString(), "W=40;L=40;C=-16711936;CS=3;");
}

TEST(ChineseTrackPenProperties, CloneAndCopy) {
    ChineseTrackPenProperties p;
    CountingListener listener;
    p.SetListener(&listener);
    p.FromString("W=11;L=22;C=5;CS=4;");
    const auto clone = p.Clone();
    EXPECT_EQ(clone->ToString(), p.ToString());
    clone->SetColor(6);
    EXPECT_EQ(listener.calls, 1);  // the clone keeps the listener

    ChineseTrackPenProperties q;
    // A null source leaves q unchanged.
    q.CopyFrom(nullptr);
    q.CopyFrom(&p);
    EXPECT_EQ(q.ToString(), p.ToString());

    ChineseTrackPenProperties r;
    r.FromString("CS=4;L=9;");
    OtherProperties other;
    r.CopyFrom(&other);
    // From a foreign class only width and colour come over. W from 0.47 stays 40 and L becomes 40
    // too. C is 0x80123456 printed signed, and CS keeps its 4.
    EXPECT_EQ(r.ToString(), "W=40;L=40;C=-2146290602;CS=4;");
}

}  // namespace
}  // namespace kelm
