#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pens/KELMPenProperties.h"

namespace kelm {

// The track pen's settings: writing width W and template length unit L (in
// pixels), ink colour C and the stroke-template set id CS. Text form
// "W=%d;L=%d;C=%d;CS=%d;" with C printed signed.
class ChineseTrackPenProperties : public KELMPenProperties {
public:
    static constexpr std::int32_t kDefaultWidth = 40;
    static constexpr std::int32_t kDefaultLength = 40;
    static constexpr std::uint32_t kDefaultColor = 0xFF000000u;
    static constexpr std::int32_t kDefaultSet = 3;
    static constexpr std::int32_t kMinWidth = 5;
    static constexpr std::int32_t kMaxWidth = 80;

    ChineseTrackPenProperties() = default;

    int GetType() const override;
    std::unique_ptr<KELMPenProperties> Clone() const override;
    void CopyFrom(const KELMPenProperties* other) override;
    float GetWidth() const override;
    void SetWidth(float fraction) override;
    std::uint32_t GetColor() const override { return m_color; }
    void SetColor(std::uint32_t argb) override;
    std::string GetValue(const std::string& name) const override;
    void SetValue(const std::string& name, const std::string& text) override;
    std::string ToString() const override;
    std::string ToChangedString() override { return ToString(); }
    void FromString(const std::string& text) override;
    void ResetToDefaults() override;
    void SetListener(PenPropertiesChangedListener* listener) override { m_listener = listener; }

    std::int32_t GetW() const { return m_w; }
    std::int32_t GetL() const { return m_l; }
    std::int32_t GetCS() const { return m_cs; }
    // Width and length as a fraction maps them, without telling the listener.
    void TakeWidthFraction(float fraction);
    // The colour, without telling the listener.
    void TakeColor(std::uint32_t argb) { m_color = argb; }

    // The width in 5..80 that a fraction names.
    static std::int32_t WidthOfFraction(float fraction);

private:
    void Notify();

    std::int32_t m_w = kDefaultWidth;
    std::int32_t m_l = kDefaultLength;
    std::uint32_t m_color = kDefaultColor;
    std::int32_t m_cs = kDefaultSet;
    PenPropertiesChangedListener* m_listener = nullptr;
};

}  // namespace kelm
