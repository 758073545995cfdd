#pragma once

#include "pens/PenPropertiesChangedListener.h"

namespace kelm {

// Counts the change notifications a properties object sends.
class RecordingListener : public PenPropertiesChangedListener {
public:
    bool OnPenPropertiesChanged(KELMPenProperties* properties) override {
        ++calls;
        last = properties;
        return true;
    }
    int calls = 0;
    KELMPenProperties* last = nullptr;
};

// A properties class of another kind that claims a given type id, for checks
// that a copy decides "same kind" on the real class.
class ForeignProperties : public KELMPenProperties {
public:
    ForeignProperties(int typeId, float width, std::uint32_t color) : m_type(typeId), m_width(width), m_color(color) {}
    int GetType() const override { return m_type; }
    std::unique_ptr<KELMPenProperties> Clone() const override {
        return std::make_unique<ForeignProperties>(m_type, m_width, m_color);
    }
    void CopyFrom(const KELMPenProperties*) override {}
    float GetWidth() const override { return m_width; }
    void SetWidth(float fraction) override { m_width = fraction; }
    std::uint32_t GetColor() const override { return m_color; }
    void SetColor(std::uint32_t argb) override { m_color = argb; }
    std::string GetValue(const std::string&) const override { return {}; }
    void SetValue(const std::string&, const std::string&) override {}
    std::string ToString() const override { return "foreign"; }
    std::string ToChangedString() override { return "foreign"; }
    void FromString(const std::string&) override {}
    void ResetToDefaults() override {}
    void SetListener(PenPropertiesChangedListener*) override {}

private:
    int m_type;
    float m_width;
    std::uint32_t m_color;
};

}  // namespace kelm
