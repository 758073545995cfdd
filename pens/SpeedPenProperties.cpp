/*
 * Holds SpeedPen's sizes and colour and keeps RS, the size dabs scale by, in step with the size
 * setters. Setters that change a value recompute RS where it depends on them and then tell the
 * listener; copying, text parsing and resetting write values directly and notify no one.
 */
#include "pens/SpeedPenProperties.h"

#include "pens/PenPropertiesChangedListener.h"
#include "pens/PenType.h"
#include "pens/PropertiesText.h"

namespace kelm {

int SpeedPenProperties::GetType() const { return kPropertiesTypeSpeed; }

// The copy shares the listener pointer, so it reports changes to the same listener.
std::unique_ptr<KELMPenProperties> SpeedPenProperties::Clone() const {
    auto copy = std::make_unique<SpeedPenProperties>();
    copy->m_values = m_values;
    copy->m_listener = m_listener;
    return copy;
}

// Null and self are ignored. Another SpeedPenProperties gives all values and its listener; any
// other kind gives only width and colour.
void SpeedPenProperties::CopyFrom(const KELMPenProperties* other) {
    if (other == nullptr || other == this) return;
    if (const auto* same = dynamic_cast<const SpeedPenProperties*>(other)) {
        m_values = same->m_values;
        m_listener = same->m_listener;
        return;
    }
    TakeWidthAndColor(other);
}

void SpeedPenProperties::TakeWidthAndColor(const KELMPenProperties* other) {
    if (other == nullptr) return;
    m_values.S = other->GetWidth();
    m_values.C = other->GetColor();
}

float SpeedPenProperties::GetWidth() const { return m_values.S; }

// Unlike TakeWidthAndColor, this recomputes RS and notifies.
void SpeedPenProperties::SetWidth(float fraction) { SetSizeFraction(fraction); }

std::uint32_t SpeedPenProperties::GetColor() const { return m_values.C; }

// Only an actual change notifies.
void SpeedPenProperties::SetColor(std::uint32_t argb) {
    if (argb == m_values.C) return;
    m_values.C = argb;
    Notify();
}

// No named values exist: reads give an empty string and writes are ignored.
std::string SpeedPenProperties::GetValue(const std::string&) const { return {}; }

void SpeedPenProperties::SetValue(const std::string&, const std::string&) {}

// Writes XS, IS, S, RS and C in that order, C as a signed 32-bit number, so the default colour
// appears as -2147483648.
std::string SpeedPenProperties::ToString() const {
    std::string text;
    PropertiesText::AppendReal(text, "XS", m_values.XS);
    PropertiesText::AppendReal(text, "IS", m_values.IS);
    PropertiesText::AppendReal(text, "S", m_values.S);
    PropertiesText::AppendReal(text, "RS", m_values.RS);
    PropertiesText::AppendInt(text, "C", static_cast<std::int32_t>(m_values.C));
    return text;
}

std::string SpeedPenProperties::ToChangedString() { return ToString(); }

// Unknown keys are ignored and RS is taken as read, not recomputed.
void SpeedPenProperties::FromString(const std::string& text) {
    PropertiesText::ForEachItem(text, [this](std::string_view key, std::string_view value) {
        if (key == "XS") {
            m_values.XS = PropertiesText::ReadFloat(value);
        } else if (key == "IS") {
            m_values.IS = PropertiesText::ReadFloat(value);
        } else if (key == "S") {
            m_values.S = PropertiesText::ReadFloat(value);
        } else if (key == "RS") {
            m_values.RS = PropertiesText::ReadFloat(value);
        } else if (key == "C") {
            m_values.C = PropertiesText::ReadUnsigned(value);
        }
    });
}

// Sizes go back to the defaults, whose RS already fits them ((20 - 0) * 0.5 + 0 = 10), while the
// colour is kept.
void SpeedPenProperties::ResetToDefaults() {
    const std::uint32_t color = m_values.C;
    m_values = m_defaults;
    m_values.C = color;
}

void SpeedPenProperties::SetListener(PenPropertiesChangedListener* listener) { m_listener = listener; }

float SpeedPenProperties::GetMaxSize() const { return m_values.XS; }

// The change tests compare floats, so a NaN argument always counts as a change.
void SpeedPenProperties::SetMaxSize(float size) {
    if (size == m_values.XS) return;
    m_values.XS = size;
    UpdateResultingSize();
    Notify();
}

float SpeedPenProperties::GetMinSize() const { return m_values.IS; }

void SpeedPenProperties::SetMinSize(float size) {
    if (size == m_values.IS) return;
    m_values.IS = size;
    UpdateResultingSize();
    Notify();
}

float SpeedPenProperties::GetSizeFraction() const { return m_values.S; }

void SpeedPenProperties::SetSizeFraction(float fraction) {
    if (fraction == m_values.S) return;
    m_values.S = fraction;
    UpdateResultingSize();
    Notify();
}

float SpeedPenProperties::GetResultingSize() const { return m_values.RS; }

// e.g. XS 20, IS 4, S 0.25 gives 16 * 0.25 + 4 = 8.
void SpeedPenProperties::UpdateResultingSize() {
    m_values.RS = (m_values.XS - m_values.IS) * m_values.S + m_values.IS;
}

void SpeedPenProperties::Notify() {
    if (m_listener != nullptr) m_listener->OnPenPropertiesChanged(this);
}

}  // namespace kelm
