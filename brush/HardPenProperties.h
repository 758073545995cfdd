#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brush/BrushInputDef.h"
#include "brush/BrushMappingSet.h"
#include "brush/BrushSettingDef.h"
#include "pens/KELMPenProperties.h"

namespace kelm {

class HardPen;

// The settings object of the brush pens: the names and ranges of the 39
// settings, a current value per setting, and the "version 2" text form
// (BrushText). Base values and curves are written into the owner's mappings;
// after every write of a base value the setting's current value equals it.
class HardPenProperties : public KELMPenProperties {
public:
    // Bound to the owner pen's mappings; the settings stay unset until a
    // ResetAndParseBrushText. Defined with the pen, so that the settings code
    // builds without the pen's.
    explicit HardPenProperties(HardPen* owner);
    ~HardPenProperties() override;

    HardPenProperties(const HardPenProperties&) = delete;
    HardPenProperties& operator=(const HardPenProperties&) = delete;

    // A settings object with mappings of its own, bound to no pen.
    static std::unique_ptr<HardPenProperties> CreateDetached();

    int GetType() const override;
    // A detached object loaded from this one's text: the source and its pen
    // are left untouched.
    std::unique_ptr<KELMPenProperties> Clone() const override;
    void CopyFrom(const KELMPenProperties* other) override;
    // Position of "radius_logarithmic" in its range.
    float GetWidth() const override;
    // Tells the listener every time; a NaN fraction is ignored.
    void SetWidth(float fraction) override;
    // Always opaque; each channel rounded to the nearest level.
    std::uint32_t GetColor() const override;
    void SetColor(std::uint32_t argb) override;
    std::string GetValue(const std::string& name) const override;
    void SetValue(const std::string& name, const std::string& text) override;
    std::string ToString() const override;
    // The lines of the settings changed since the last call; empties the list.
    std::string ToChangedString() override;
    void FromString(const std::string& text) override;
    void ResetToDefaults() override;
    void SetListener(PenPropertiesChangedListener* listener) override;

    const BrushInputDef* FindInput(std::string_view name) const;
    const BrushSettingDef* FindSetting(std::string_view name) const;
    // Replaces the curve of the setting over the input with the points (at
    // most the first 8 are kept); count 0 or no points clears it.
    void SetCurve(int settingIndex, int inputIndex, int count, const float* xs, const float* ys);
    void ResetSetting(int index);
    void ParseSettingValue(int index, std::string_view value);
    void ParseBrushText(std::string_view text);
    void ResetAndParseBrushText(std::string_view text);
    // One setting line without its line feed; empty for an index out of range.
    std::string FormatSettingLine(int index) const;
    void CopyThroughText(const KELMPenProperties* other);

    float GetCurrentValue(int index) const { return m_settings[index].current; }
    const std::vector<int>& ChangeList() const { return m_changes; }
    const BrushMappingSet& Mappings() const { return *m_mappings; }

private:
    explicit HardPenProperties(std::unique_ptr<BrushMappingSet> ownMappings);
    explicit HardPenProperties(BrushMappingSet* ownerMappings);

    void CopyDefTables();
    // Base value into the mapping, speed mapping recomputed, current value set.
    void WriteBaseValue(int index, float value);
    void ClearCurve(int settingIndex, int inputIndex);

    BrushInputTable m_inputs;
    BrushSettingTable m_settings;
    std::unique_ptr<BrushMappingSet> m_ownMappings;  // only when bound to no pen
    BrushMappingSet* m_mappings;
    std::vector<int> m_changes;
    PenPropertiesChangedListener* m_listener = nullptr;
};

}  // namespace kelm
