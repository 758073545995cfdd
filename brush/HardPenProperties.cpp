/*
 * Holds a brush's settings and their input curves, writing them into a BrushMappingSet that
 * belongs either to the owning pen or to the object itself. Width and colour are views onto the
 * radius and HSV colour settings. Their setters record changed indices in m_changes for
 * ToChangedString and notify the listener. Settings travel as text, one line per setting: a name,
 * a base value and optional '|'-separated curves. ToString writes that text, ParseBrushText reads
 * it back, and Clone and CopyFrom go through it.
 */
#include "brush/HardPenProperties.h"

#include <cmath>

#include "brush/BrushMath.h"
#include "brush/BrushTextNumbers.h"
#include "brush/ColorConversions.h"
#include "pens/PenPropertiesChangedListener.h"
#include "pens/PenType.h"

namespace kelm {

namespace {

// The C library's white space in the C locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Calls f for every non-empty piece of the text between separators.
template <typename F>
void ForEachPiece(std::string_view text, char separator, F&& f) {
    // Empty pieces are skipped, e.g. "a||b" yields "a" and "b", and an empty text yields nothing.
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) f(text.substr(start, end - start));
        start = end + 1;
    }
}

// Trims the text and converts its leading decimal number to float.
float ReadNumber(std::string_view text) { return DoubleToFloat(ParseDecimalPrefix(Trim(text))); }

// The colour settings print every digit they need, so that a colour survives
// its text exactly; every other value prints as "%0.2f".
bool IsColorSetting(int index) {
    return index == kSettingColorH || index == kSettingColorS || index == kSettingColorV;
}

}  // namespace

// The mapping set is borrowed, so the pen must outlive these properties. The pen's constructor
// updates the speed mapping itself.
HardPenProperties::HardPenProperties(BrushMappingSet* ownerMappings) : m_mappings(ownerMappings) { CopyDefTables(); }

HardPenProperties::HardPenProperties(std::unique_ptr<BrushMappingSet> ownMappings)
    : m_ownMappings(std::move(ownMappings)), m_mappings(m_ownMappings.get()) {
    // Detached properties own their mapping set, and with no pen they update its speed mapping
    // here.
    CopyDefTables();
    m_mappings->UpdateSpeedMapping();
}

HardPenProperties::~HardPenProperties() = default;

std::unique_ptr<HardPenProperties> HardPenProperties::CreateDetached() {
    return std::unique_ptr<HardPenProperties>(new HardPenProperties(std::make_unique<BrushMappingSet>()));
}

void HardPenProperties::CopyDefTables() {
    // Per-instance copies of the definitions, so each object keeps its own current values.
    m_inputs = kBrushInputDefs;
    m_settings = kBrushSettingDefs;
}

int HardPenProperties::GetType() const { return kPropertiesTypeHardPen; }

std::unique_ptr<KELMPenProperties> HardPenProperties::Clone() const {
    std::unique_ptr<HardPenProperties> clone = CreateDetached();
    // The copy goes through text: colours come back exactly, while other base values come back
    // rounded to two decimals.
    clone->ResetAndParseBrushText(ToString());
    return clone;
}

void HardPenProperties::CopyFrom(const KELMPenProperties* other) {
    if (other == nullptr) return;
    // The same kind copies every setting and curve; any other kind passes on only width and
    // colour.
    if (other->GetType() == kPropertiesTypeHardPen) {
        CopyThroughText(other);
        return;
    }
    SetWidth(other->GetWidth());
    SetColor(other->GetColor());
}

float HardPenProperties::GetWidth() const {
    const BrushSettingDef& s = m_settings[kSettingRadiusLogarithmic];
    // The log radius as a fraction of its range. For example, a range of 0 to 4 with a current
    // value of 1 gives 0.25.
    return (s.current - s.minimum) / (s.maximum - s.minimum);
}

void HardPenProperties::SetWidth(float fraction) {
    // A NaN fraction is ignored, and any other fraction is clamped into the setting's range.
    if (std::isnan(fraction)) return;
    const BrushSettingDef& s = m_settings[kSettingRadiusLogarithmic];
    const float value = ClampNaNSafe(s.minimum + (s.maximum - s.minimum) * fraction, s.minimum, s.maximum);
    WriteBaseValue(kSettingRadiusLogarithmic, value);
    // Repeated calls push repeated entries, and ToChangedString prints each one.
    m_changes.push_back(kSettingRadiusLogarithmic);
    if (m_listener != nullptr) m_listener->OnPenPropertiesChanged(this);
}

std::uint32_t HardPenProperties::GetColor() const {
    float r = m_settings[kSettingColorH].current;
    float g = m_settings[kSettingColorS].current;
    float b = m_settings[kSettingColorV].current;
    HsvToRgb(&r, &g, &b);
    // Rounded, not truncated: a colour set from bytes comes back exactly.
    auto level = [](float c) {
        // Rounds to the nearest byte, so 0.5 gives 0.5·255+0.5 = 128.
        return static_cast<std::uint32_t>(ClampNaNSafe(c * 255.0f + 0.5f, 0.0f, 255.0f));
    };
    // Alpha is always opaque.
    return 0xFF000000u | (level(r) << 16) | (level(g) << 8) | level(b);
}

void HardPenProperties::SetColor(std::uint32_t argb) {
    // These start as red, green and blue, and RgbToHsv turns them into hue, saturation and value
    // in place.
    float h = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    float s = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    float v = static_cast<float>(argb & 0xFF) / 255.0f;
    RgbToHsv(&h, &s, &v);
    WriteBaseValue(kSettingColorH, ClampNaNSafe(h, 0.0f, 1.0f));
    WriteBaseValue(kSettingColorS, ClampNaNSafe(s, -0.5f, 1.5f));
    WriteBaseValue(kSettingColorV, ClampNaNSafe(v, -0.5f, 1.5f));
    m_changes.push_back(kSettingColorH);
    m_changes.push_back(kSettingColorS);
    m_changes.push_back(kSettingColorV);
    if (m_listener != nullptr) m_listener->OnPenPropertiesChanged(this);
}

std::string HardPenProperties::GetValue(const std::string& /*name*/) const { return {}; }

void HardPenProperties::SetValue(const std::string& /*name*/, const std::string& /*text*/) {}

std::string HardPenProperties::ToString() const {
    std::string text = "version 2\n";
    for (int i = 0; i < kBrushSettingCount; ++i) {
        text += FormatSettingLine(i);
        text += '\n';
    }
    return text;
}

std::string HardPenProperties::ToChangedString() {
    std::string text;
    for (int index : m_changes) {
        text += FormatSettingLine(index);
        text += '\n';
    }
    // Emptied once the text is built, so each change is reported only once.
    m_changes.clear();
    return text;
}

void HardPenProperties::FromString(const std::string& text) { ParseBrushText(text); }

void HardPenProperties::ResetToDefaults() {}

void HardPenProperties::SetListener(PenPropertiesChangedListener* listener) { m_listener = listener; }

// Linear search over the copied definitions, matching the trimmed name exactly.
const BrushInputDef* HardPenProperties::FindInput(std::string_view name) const {
    const std::string_view trimmed = Trim(name);
    for (const BrushInputDef& input : m_inputs) {
        if (input.name == trimmed) return &input;
    }
    return nullptr;
}

const BrushSettingDef* HardPenProperties::FindSetting(std::string_view name) const {
    const std::string_view trimmed = Trim(name);
    for (const BrushSettingDef& setting : m_settings) {
        if (setting.name == trimmed) return &setting;
    }
    return nullptr;
}

void HardPenProperties::ClearCurve(int settingIndex, int inputIndex) {
    BrushMapping& mapping = m_mappings->mappings[settingIndex];
    InputCurve& curve = mapping.curves[inputIndex];
    // curvesInUse counts non-empty curves, so only a curve that had points lowers it.
    if (curve.count != 0) --mapping.curvesInUse;
    curve.count = 0;
}

void HardPenProperties::SetCurve(int settingIndex, int inputIndex, int count, const float* xs, const float* ys) {
    if (settingIndex < 0 || settingIndex >= kBrushSettingCount || inputIndex < 0 || inputIndex >= kBrushInputCount) {
        return;
    }
    if (count <= 0 || xs == nullptr || ys == nullptr) {
        ClearCurve(settingIndex, inputIndex);
        return;
    }
    BrushMapping& mapping = m_mappings->mappings[settingIndex];
    InputCurve& curve = mapping.curves[inputIndex];
    // Only an empty curve raises the count, which keeps curvesInUse equal to the number of
    // non-empty curves. Points beyond kMaxPoints are dropped.
    if (curve.count == 0) ++mapping.curvesInUse;
    curve.count = count < InputCurve::kMaxPoints ? count : InputCurve::kMaxPoints;
    for (int i = 0; i < curve.count; ++i) {
        curve.x[i] = xs[i];
        curve.y[i] = ys[i];
    }
}

// Updates the live mapping and the speed mapping, then the current value that width, colour and
// text read.
void HardPenProperties::WriteBaseValue(int index, float value) {
    m_mappings->mappings[index].baseValue = value;
    m_mappings->UpdateSpeedMapping();
    m_settings[index].current = value;
}

void HardPenProperties::ResetSetting(int index) {
    if (index < 0 || index >= kBrushSettingCount) return;
    WriteBaseValue(index, m_settings[index].defaultValue);
    for (int input = 0; input < kBrushInputCount; ++input) {
        // Every curve is cleared except one: opacity-multiply gets the identity pressure curve
        // (0,0)-(1,1).
        if (index == kSettingOpaqueMultiply && input == kInputPressure) {
            const float xs[] = {0.0f, 1.0f};
            const float ys[] = {0.0f, 1.0f};
            SetCurve(index, input, 2, xs, ys);
        } else {
            ClearCurve(index, input);
        }
    }
}

// Pieces are separated by '|': the first sets the base and clears all curves, and each later piece
// reads "input (x y), (x y)". For example, "0.50 | pressure (0 0), (1 1)" gives base 0.5 and a
// two-point pressure curve.
void HardPenProperties::ParseSettingValue(int index, std::string_view value) {
    if (index < 0 || index >= kBrushSettingCount) return;
    bool first = true;
    auto readPiece = [&](std::string_view rawPiece) {
        const std::string_view piece = Trim(rawPiece);
        if (first) {
            first = false;
            WriteBaseValue(index, ReadNumber(piece));
            for (int input = 0; input < kBrushInputCount; ++input) ClearCurve(index, input);
            return;
        }
        const std::size_t blank = piece.find(' ');
        if (blank == std::string_view::npos || blank == 0) return;
        const BrushInputDef* input = FindInput(piece.substr(0, blank));
        if (input == nullptr) return;
        float xs[InputCurve::kMaxPoints];
        float ys[InputCurve::kMaxPoints];
        int count = 0;
        ForEachPiece(piece.substr(blank + 1), ',', [&](std::string_view rawPart) {
            const std::string_view part = Trim(rawPart);
            if (part.size() < 2 || part.front() != '(' || part.back() != ')') return;
            // A point needs a blank inside its parentheses, between x and y.
            if (part.find(' ', 1) == std::string_view::npos) return;
            // Points past the eighth are ignored.
            if (count >= InputCurve::kMaxPoints) return;
            const std::string_view inner = part.substr(1, part.size() - 2);
            const std::size_t split = inner.find(' ');
            xs[count] = ReadNumber(inner.substr(0, split));
            ys[count] = ReadNumber(split == std::string_view::npos ? std::string_view() : inner.substr(split + 1));
            ++count;
        });
        // A curve piece with no valid points clears that input's curve.
        SetCurve(index, input->index, count, xs, ys);
    };
    ForEachPiece(value, '|', readPiece);
    // A value without any piece still names the setting: base 0, no curves.
    if (first) readPiece(std::string_view());
}

void HardPenProperties::ParseBrushText(std::string_view text) {
    ForEachPiece(text, '\n', [this](std::string_view line) {
        // front() is reached only with a piece, since ForEachPiece never passes an empty one.
        if (line.front() == '#') return;
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos || blank == 0) return;
        const BrushSettingDef* setting = FindSetting(line.substr(0, blank));
        if (setting == nullptr) return;
        // Lines naming no known setting are skipped. Settings absent from the text keep their
        // values here.
        ParseSettingValue(setting->index, line.substr(blank));
    });
}

void HardPenProperties::ResetAndParseBrushText(std::string_view text) {
    // Resetting first lets settings missing from the text return to their defaults.
    for (int i = 0; i < kBrushSettingCount; ++i) ResetSetting(i);
    ParseBrushText(text);
}

std::string HardPenProperties::FormatSettingLine(int index) const {
    if (index < 0 || index >= kBrushSettingCount) return {};
    const BrushSettingDef& setting = m_settings[index];
    std::string line(setting.name);
    line += ' ';
    // For example: the name, then the base, then " | input (x y), (x y)" for each curve, with
    // curve points printed to six decimals.
    line += IsColorSetting(index) ? FormatFixedExact(setting.current, 2) : FormatFixed(setting.current, 2);
    const BrushMapping& mapping = m_mappings->mappings[index];
    if (mapping.curvesInUse == 0) return line;
    for (int input = 0; input < kBrushInputCount; ++input) {
        const InputCurve& curve = mapping.curves[input];
        if (curve.count == 0) continue;
        line += " | ";
        line += m_inputs[input].name;
        line += ' ';
        for (int i = 0; i < curve.count; ++i) {
            line += i == 0 ? "(" : ", (";
            line += FormatFixed(curve.x[i], 6);
            line += ' ';
            line += FormatFixed(curve.y[i], 6);
            line += ')';
        }
    }
    return line;
}

void HardPenProperties::CopyThroughText(const KELMPenProperties* other) {
    if (other == nullptr) return;
    // Copies through the other object's text, so every setting is reset before the text is
    // applied.
    ResetAndParseBrushText(other->ToString());
}

}  // namespace kelm
