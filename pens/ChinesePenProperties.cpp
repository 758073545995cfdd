/*
 * Holds the eleven Chinese-brush settings in one Values record and moves them between three forms:
 * the width fraction and colour shared by all pen properties, named values set from text, and the
 * semicolon-separated key=value text. SetWidth and SetColor tell the listener only on a real
 * change, and SetValue notifies for each recognised name. CopyFrom, TakeWidthAndColor, FromString
 * and ResetToDefaults change the values without telling it. Only the fraction path goes through
 * WidthForFraction and so clamps W to 5..50; FromString stores whatever the text reads.
 */
#include "pens/ChinesePenProperties.h"

#include <algorithm>

#include "pens/PenPropertiesChangedListener.h"
#include "pens/PenType.h"
#include "pens/PropertiesText.h"
#include "pens/SafeNumbers.h"

namespace kelm {

namespace {

// ASCII-only case folding: characters outside A..Z compare unchanged, so any other text must match
// byte for byte.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

int ChinesePenProperties::GetType() const { return kPropertiesTypeChinese; }

// The copy shares the listener pointer, so changes to either notify the same object; m_defaults is
// not copied.
std::unique_ptr<KELMPenProperties> ChinesePenProperties::Clone() const {
    auto copy = std::make_unique<ChinesePenProperties>();
    copy->m_values = m_values;
    copy->m_listener = m_listener;
    return copy;
}

void ChinesePenProperties::CopyFrom(const KELMPenProperties* other) {
    if (other == nullptr || other == this) return;
    // Same class: take every value and the listener. Any other class gives only its width and
    // colour.
    if (const auto* same = dynamic_cast<const ChinesePenProperties*>(other)) {
        m_values = same->m_values;
        m_listener = same->m_listener;
        return;
    }
    TakeWidthAndColor(other);
}

void ChinesePenProperties::TakeWidthAndColor(const KELMPenProperties* other) {
    if (other == nullptr) return;
    m_values.W = WidthForFraction(other->GetWidth());
    // L follows W by integer division, e.g. W 18 gives L 6 and W 50 gives 16.
    m_values.L = m_values.W / 3;
    m_values.C = other->GetColor();
}

std::int32_t ChinesePenProperties::WidthForFraction(float fraction) {
    // Example: fraction 0.3 gives 13.5 + 5 = 18.5, truncated to 18; fraction 2 gives 95, clamped
    // to 50; a negative fraction clamps to 5.
    const float w = fraction * 45.0f + 5.0f;
    return std::clamp(TruncToInt(w), kMinWidth, kMaxWidth);
}

float ChinesePenProperties::GetWidth() const {
    // In 64 bits: W may hold any integer a text gave it.
    return static_cast<float>(static_cast<std::int64_t>(m_values.W) - 5) / 45.0f;
}

void ChinesePenProperties::SetWidth(float fraction) {
    const std::int32_t w = WidthForFraction(fraction);
    // The comparison comes after clamping, so fractions that map to the same W, such as 0.3 and
    // 0.31, change and notify nothing.
    if (w == m_values.W) return;
    m_values.W = w;
    m_values.L = w / 3;
    Notify();
}

std::uint32_t ChinesePenProperties::GetColor() const { return m_values.C; }

void ChinesePenProperties::SetColor(std::uint32_t argb) {
    if (argb == m_values.C) return;
    m_values.C = argb;
    Notify();
}

std::string ChinesePenProperties::GetValue(const std::string& name) const {
    if (name == "need.deform") return m_values.ND ? "true" : "false";
    if (name == "hardness") return PropertiesText::FormatReal(m_values.H);
    // Unknown names give an empty string.
    return {};
}

void ChinesePenProperties::SetValue(const std::string& name, const std::string& text) {
    if (name == "need.deform") {
        // Any other text, such as "2" or "true " with a trailing space, turns the flag off.
        m_values.ND = EqualsIgnoringCase(text, "true") || EqualsIgnoringCase(text, "t") ||
                      EqualsIgnoringCase(text, "yes") || EqualsIgnoringCase(text, "y") || text == "1";
        Notify();
    } else if (name == "hardness") {
        const float h = PropertiesText::ReadFloat(text);
        if (h != m_values.H) {
            m_values.H = h;
            Notify();
        }
        Notify();
    }
}

std::string ChinesePenProperties::ToString() const {
    std::string text;
    // Written in the order of Values and read back by FromString. C goes out as a signed int, so
    // 0xD0000000 appears as -805306368.
    PropertiesText::AppendInt(text, "W", m_values.W);
    PropertiesText::AppendInt(text, "L", m_values.L);
    PropertiesText::AppendReal(text, "S", m_values.S);
    PropertiesText::AppendInt(text, "C", static_cast<std::int32_t>(m_values.C));
    PropertiesText::AppendReal(text, "O", m_values.O);
    PropertiesText::AppendReal(text, "H", m_values.H);
    PropertiesText::AppendInt(text, "DS", m_values.DS ? 1 : 0);
    PropertiesText::AppendReal(text, "T", m_values.T);
    PropertiesText::AppendInt(text, "V", m_values.V);
    PropertiesText::AppendReal(text, "PF", m_values.PF);
    PropertiesText::AppendInt(text, "ND", m_values.ND ? 1 : 0);
    return text;
}

// Always the whole text, whether or not anything changed.
std::string ChinesePenProperties::ToChangedString() { return ToString(); }

void ChinesePenProperties::FromString(const std::string& text) {
    // Unknown keys are skipped and missing keys keep their current value. Nothing is clamped and
    // the listener is not told.
    PropertiesText::ForEachItem(text, [this](std::string_view key, std::string_view value) {
        Values& v = m_values;
        if (key == "W") {
            v.W = PropertiesText::ReadInt(value);
        } else if (key == "L") {
            v.L = PropertiesText::ReadInt(value);
        } else if (key == "S") {
            v.S = PropertiesText::ReadFloat(value);
        } else if (key == "C") {
            v.C = PropertiesText::ReadUnsigned(value);
        } else if (key == "O") {
            v.O = PropertiesText::ReadFloat(value);
        } else if (key == "H") {
            v.H = PropertiesText::ReadFloat(value);
        } else if (key == "DS") {
            v.DS = PropertiesText::ReadInt(value) != 0;
        } else if (key == "T") {
            v.T = PropertiesText::ReadFloat(value);
        } else if (key == "V") {
            v.V = PropertiesText::ReadInt(value);
        } else if (key == "PF") {
            v.PF = PropertiesText::ReadFloat(value);
        } else if (key == "ND") {
            v.ND = PropertiesText::ReadInt(value) != 0;
        }
    });
}

void ChinesePenProperties::ResetToDefaults() {
    // The colour survives the reset; the listener is not told.
    const std::uint32_t color = m_values.C;
    m_values = m_defaults;
    m_values.C = color;
}

void ChinesePenProperties::SetListener(PenPropertiesChangedListener* listener) { m_listener = listener; }

void ChinesePenProperties::Notify() {
    if (m_listener != nullptr) m_listener->OnPenPropertiesChanged(this);
}

}  // namespace kelm
