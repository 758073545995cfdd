/*
 * Holds the track pen's width, template length, colour and set id, converts the width to and from
 * a 0..1 fraction over 5..80, and reads and writes the key=value text. SetWidth, SetColor and
 * SetValue notify the listener. The Take methods, CopyFrom, FromString and ResetToDefaults change
 * values without notifying.
 */
#include "pens/ChineseTrackPenProperties.h"

#include <algorithm>
#include <cmath>

#include "pens/PenPropertiesChangedListener.h"
#include "pens/PenType.h"
#include "pens/PropertiesText.h"
#include "pens/SafeNumbers.h"

namespace kelm {

int ChineseTrackPenProperties::GetType() const { return kPropertiesTypeTrack; }

std::unique_ptr<KELMPenProperties> ChineseTrackPenProperties::Clone() const {
    // The copy keeps the listener pointer.
    return std::make_unique<ChineseTrackPenProperties>(*this);
}

void ChineseTrackPenProperties::CopyFrom(const KELMPenProperties* other) {
    if (!other) return;
    // By class, not by type id: HardPenProperties shares the id 3.
    if (const auto* same = dynamic_cast<const ChineseTrackPenProperties*>(other)) {
        *this = *same;
        return;
    }
    // Any other class passes only its width fraction and colour, and L follows W.
    TakeWidthFraction(other->GetWidth());
    m_color = other->GetColor();
}

float ChineseTrackPenProperties::GetWidth() const {
    // In 64 bits: a text may set W as low as the int range goes.
    const std::int64_t above = std::int64_t{m_w} - kMinWidth;
    // W = 40 gives 35 / 75 ≈ 0.47; values read from text outside 5..80 give fractions outside
    // 0..1.
    return static_cast<float>(above) / static_cast<float>(kMaxWidth - kMinWidth);
}

std::int32_t ChineseTrackPenProperties::WidthOfFraction(float fraction) {
    // 0.5 gives trunc(42.5) = 42; -0.1 gives -2 and 1.5 gives 117, which clamp to 5 and 80.
    const float v = std::trunc(fraction * 75.0f + 5.0f);
    // NaN names no width: the narrowest.
    if (!(v >= static_cast<float>(kMinWidth))) return kMinWidth;
    if (v > static_cast<float>(kMaxWidth)) return kMaxWidth;
    return static_cast<std::int32_t>(v);
}

void ChineseTrackPenProperties::TakeWidthFraction(float fraction) {
    m_w = WidthOfFraction(fraction);
    m_l = m_w;
}

void ChineseTrackPenProperties::SetWidth(float fraction) {
    const std::int32_t v = WidthOfFraction(fraction);
    // An unchanged width notifies no one.
    if (v == m_w) return;
    m_w = v;
    m_l = v;
    Notify();
}

void ChineseTrackPenProperties::SetColor(std::uint32_t argb) {
    if (argb == m_color) return;
    m_color = argb;
    Notify();
}

std::string ChineseTrackPenProperties::GetValue(const std::string& name) const {
    if (name == "CS") return PropertiesText::FormatInt(m_cs);
    return {};
}

void ChineseTrackPenProperties::SetValue(const std::string& name, const std::string& text) {
    // Only CS can be set by name, and setting it notifies even when the value stays the same.
    if (name != "CS") return;
    m_cs = PropertiesText::ReadInt(text);
    Notify();
}

std::string ChineseTrackPenProperties::ToString() const {
    std::string out;
    PropertiesText::AppendInt(out, "W", m_w);
    PropertiesText::AppendInt(out, "L", m_l);
    // The colour prints signed, so 0xFF000000 appears as -16777216, which ReadUnsigned reads back.
    PropertiesText::AppendInt(out, "C", static_cast<std::int32_t>(m_color));
    PropertiesText::AppendInt(out, "CS", m_cs);
    return out;
}

void ChineseTrackPenProperties::FromString(const std::string& text) {
    // Keys that are not given keep their values, and W is not clamped to 5..80.
    PropertiesText::ForEachItem(text, [this](std::string_view key, std::string_view value) {
        if (key == "W") {
            m_w = PropertiesText::ReadInt(value);
        } else if (key == "L") {
            m_l = PropertiesText::ReadInt(value);
        } else if (key == "C") {
            m_color = PropertiesText::ReadUnsigned(value);
        } else if (key == "CS") {
            m_cs = PropertiesText::ReadInt(value);
        }
    });
}

// The colour is left as it is.
void ChineseTrackPenProperties::ResetToDefaults() {
    m_w = kDefaultWidth;
    m_l = kDefaultLength;
    m_cs = kDefaultSet;
}

void ChineseTrackPenProperties::Notify() {
    if (m_listener) m_listener->OnPenPropertiesChanged(this);
}

}  // namespace kelm
