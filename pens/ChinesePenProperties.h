#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pens/KELMPenProperties.h"

namespace kelm {

// The settings of the Chinese brush pens and of GlintPen, with their text
// form "W=18;L=6;S=0.600;C=-805306368;O=1.000;H=0.300;DS=0;T=2.000;V=40;PF=3.000;ND=0;".
// Only SetWidth keeps W in range; the text stores whatever it reads.
class ChinesePenProperties : public KELMPenProperties {
public:
    static constexpr int kMinWidth = 5;
    static constexpr int kMaxWidth = 50;

    // The eleven values, in text order.
    struct Values {
        std::int32_t W = 18;           // tip width in canvas pixels at pressure 1
        std::int32_t L = 6;            // W / 3; carried into the points
        float S = 0.6f;                // carried into the points
        std::uint32_t C = 0xD0000000u; // fill colour, ARGB
        float O = 1.0f;
        float H = 0.3f;                // "hardness"
        bool DS = false;
        float T = 2.0f;
        std::int32_t V = 40;           // how strongly the tip resists turning
        float PF = 3.0f;
        bool ND = false;               // "need.deform"
    };

    ChinesePenProperties() = default;

    int GetType() const override;
    std::unique_ptr<KELMPenProperties> Clone() const override;
    void CopyFrom(const KELMPenProperties* other) override;
    float GetWidth() const override;
    void SetWidth(float fraction) override;
    std::uint32_t GetColor() const override;
    void SetColor(std::uint32_t argb) override;
    std::string GetValue(const std::string& name) const override;
    void SetValue(const std::string& name, const std::string& text) override;
    std::string ToString() const override;
    std::string ToChangedString() override;
    void FromString(const std::string& text) override;
    void ResetToDefaults() override;
    void SetListener(PenPropertiesChangedListener* listener) override;

    // Width from the other's fraction and its colour, without telling the
    // listener: what the pens' TakeWidthAndColor and a copy from another class do.
    void TakeWidthAndColor(const KELMPenProperties* other);

    const Values& Current() const { return m_values; }
    const Values& Defaults() const { return m_defaults; }
    PenPropertiesChangedListener* GetListener() const { return m_listener; }

    // W for a width fraction: fraction * 45 + 5 truncated, kept within 5..50.
    static std::int32_t WidthForFraction(float fraction);

private:
    void Notify();

    Values m_values;
    Values m_defaults;
    PenPropertiesChangedListener* m_listener = nullptr;
};

}  // namespace kelm
