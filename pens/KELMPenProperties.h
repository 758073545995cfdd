#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kelm {

class PenPropertiesChangedListener;

// A pen's settings. Texts are UTF-8. The order of the virtual operations is
// part of the contract.
class KELMPenProperties {
public:
    virtual ~KELMPenProperties() = default;

    virtual int GetType() const = 0;
    virtual std::unique_ptr<KELMPenProperties> Clone() const = 0;
    // Same class: every value; any other class: width fraction and colour only.
    virtual void CopyFrom(const KELMPenProperties* other) = 0;
    // Width as a fraction 0..1 of the class's own range.
    virtual float GetWidth() const = 0;
    virtual void SetWidth(float fraction) = 0;
    // 0xAARRGGBB.
    virtual std::uint32_t GetColor() const = 0;
    virtual void SetColor(std::uint32_t argb) = 0;
    // The empty text for a name the class does not know.
    virtual std::string GetValue(const std::string& name) const = 0;
    virtual void SetValue(const std::string& name, const std::string& text) = 0;
    virtual std::string ToString() const = 0;
    // The text a set-pen action records.
    virtual std::string ToChangedString() = 0;
    // Never tells the listener.
    virtual void FromString(const std::string& text) = 0;
    virtual void ResetToDefaults() = 0;
    // Not owned; null allowed.
    virtual void SetListener(PenPropertiesChangedListener* listener) = 0;
};

}  // namespace kelm
