#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pens/KELMPenProperties.h"

namespace kelm {

// The settings of SpeedPen, with the text "XS=20.000;IS=0.000;S=0.500;RS=10.000;C=-2147483648;".
// RS, the size the dabs scale with, is (XS - IS) * S + IS after every size
// setter; the text stores it as read.
class SpeedPenProperties : public KELMPenProperties {
public:
    struct Values {
        float XS = 20.0f;               // maximum size
        float IS = 0.0f;                // minimum size
        float S = 0.5f;                 // size fraction: the width
        float RS = 10.0f;               // resulting size
        std::uint32_t C = 0x80000000u;  // dab colour, ARGB
    };

    SpeedPenProperties() = default;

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

    virtual float GetMaxSize() const;
    virtual void SetMaxSize(float size);
    virtual float GetMinSize() const;
    virtual void SetMinSize(float size);
    virtual float GetSizeFraction() const;
    virtual void SetSizeFraction(float fraction);
    virtual float GetResultingSize() const;

    // The width fraction and colour of another properties object, written
    // directly: RS is not recomputed and the listener is not told.
    void TakeWidthAndColor(const KELMPenProperties* other);

    const Values& Current() const { return m_values; }
    PenPropertiesChangedListener* GetListener() const { return m_listener; }

private:
    void UpdateResultingSize();
    void Notify();

    Values m_values;
    Values m_defaults;
    PenPropertiesChangedListener* m_listener = nullptr;
};

}  // namespace kelm
