/*
 * Builds the items and groups of a property grid and converts each item's value between its stored
 * form and the text shown or typed. The factories store the first value through a per-kind store
 * function and then snapshot it as the original, so IsModified compares the current value against
 * that snapshot until ResetOriginalValue takes a new one. ParseValue stores only text that fits
 * the item's kind, and its option list or spin range; on failure the value is left untouched.
 * FormatValue gives text back in a form ParseValue accepts. Groups own their sub-items and point
 * them back at themselves, and IsModified and ResetOriginalValue recurse through them.
 */
#include "platform/ui/PropertyGridProperty.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kelm::ui {

namespace {

// Only spaces and tabs count as blanks; all-blank text yields an empty view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Parses the whole trimmed text as one number. A single leading '+' is dropped because from_chars
// rejects it: " +42 " reads 42, while "42x" and "+" fail.
template <class T>
bool ReadWhole(std::string_view text, T* value) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    // Trailing characters make the parse fail rather than being ignored, and empty text fails.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// 32 bytes hold any long long; if to_chars still failed, the result would be an empty string.
std::string IntegerText(long long value) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

std::string FloatText(float value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

// Accepts "#RRGGBB" hex or three decimal channels "R, G, B", each in 0..255.
bool ReadColor(std::string_view text, COLORREF* color) {
    text = Trim(text);
    if (!text.empty() && text.front() == '#') {
        unsigned rgb = 0;
        const std::string_view digits = text.substr(1);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), rgb, 16);
        // Exactly six hex digits are needed, so "#FFF" and "#1234567" fail.
        if (digits.size() != 6 || ec != std::errc() || end != digits.data() + digits.size()) {
            return false;
        }
        *color = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
        return true;
    }
    // The first two pieces end at a comma and the third takes the rest. "10, 20, 30" gives 10 | 20
    // << 8 | 30 << 16, while "10, 20" fails for lack of a second comma and "1,2,3,4" fails because
    // "3,4" is not a number.
    int channels[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = i < 2 ? text.substr(0, comma) : text;
        if ((i < 2 && comma == std::string_view::npos) || !ReadWhole(piece, &channels[i]) || channels[i] < 0 ||
            channels[i] > 255) {
            return false;
        }
        if (i < 2) {
            // Moves past the comma so the next piece starts after it.
            text.remove_prefix(comma + 1);
        }
    }
    *color = static_cast<COLORREF>(channels[0]) | (static_cast<COLORREF>(channels[1]) << 8) |
             (static_cast<COLORREF>(channels[2]) << 16);
    return true;
}

}  // namespace

PropertyGridProperty::PropertyGridProperty(Kind kind, std::string name, std::string description)
    : m_kind(kind), m_name(std::move(name)), m_description(std::move(description)) {}

std::unique_ptr<PropertyGridProperty> PropertyGridProperty::MakeGroup(std::string name, bool isValueList) {
    std::unique_ptr<PropertyGridProperty> group(new PropertyGridProperty(Kind::Group, std::move(name), {}));
    group->m_isValueList = isValueList;
    return group;
}

// store writes the value into the kind's field; ResetOriginalValue then copies it, so a new item
// never reads as modified.
std::unique_ptr<PropertyGridProperty> PropertyGridProperty::MakeItem(Kind kind, std::string name,
                                                                     std::string description,
                                                                     void (*store)(PropertyGridProperty&, const Value&),
                                                                     const Value& value) {
    std::unique_ptr<PropertyGridProperty> item(new PropertyGridProperty(kind, std::move(name), std::move(description)));
    store(*item, value);
    item->ResetOriginalValue();
    return item;
}

std::unique_ptr<PropertyGridProperty> PropertyGridProperty::MakeText(std::string name, std::string value,
                                                                     std::string description) {
    return MakeItem(Kind::Text, std::move(name), std::move(description),
                    [](PropertyGridProperty& item, const Value& v) { item.m_text = std::get<std::string>(v); }, value);
}

std::unique_ptr<PropertyGridProperty> PropertyGridProperty::MakeInteger(std::string name, int value,
                                                                        std::string description) {
    return MakeItem(Kind::Integer, std::move(name), std::move(description),
                    [](PropertyGridProperty& item, const Value& v) { item.m_integer = std::get<int>(v); }, value);
}

std::unique_ptr<PropertyGridProperty> PropertyGridProperty::MakeFloat(std::string name, float value,
                                                                      std::string description) {
    return MakeItem(Kind::Float, std::move(name), std::move(description),
                    [](PropertyGridProperty& item, const Value& v) { item.m_float = std::get<float>(v); }, value);
}

std::unique_ptr<PropertyGridProperty> PropertyGridProperty::MakeColor(std::string name, COLORREF value,
                                                                      std::string description) {
    // Colours go through SetColor rather than the field directly.
    return MakeItem(Kind::Color, std::move(name), std::move(description),
                    [](PropertyGridProperty& item, const Value& v) { item.SetColor(std::get<COLORREF>(v)); }, value);
}

std::unique_ptr<PropertyGridProperty> PropertyGridProperty::MakeChoice(std::string name, std::string value,
                                                                       std::string description) {
    return MakeItem(Kind::Choice, std::move(name), std::move(description),
                    [](PropertyGridProperty& item, const Value& v) { item.m_text = std::get<std::string>(v); }, value);
}

// Only groups take sub-items; a null item or a non-group owner returns false and drops the passed
// item. Items keep the order they were added in.
bool PropertyGridProperty::AddSubItem(std::unique_ptr<PropertyGridProperty> item) {
    if (!IsGroup() || !item) {
        return false;
    }
    item->m_parent = this;
    m_subItems.push_back(std::move(item));
    return true;
}

// The spin is enabled only for integer items, but the bounds are stored in any case and put in
// order, so (10, 0) becomes 0..10.
void PropertyGridProperty::EnableSpinControl(bool enable, int minValue, int maxValue) {
    m_spin = enable && m_kind == Kind::Integer;
    m_spinMin = std::min(minValue, maxValue);
    m_spinMax = std::max(minValue, maxValue);
}

std::string PropertyGridProperty::FormatValue() const {
    switch (m_kind) {
        case Kind::Group: {
            // A value-list group shows its children's values joined by ", "; a nested value list
            // joins its own in turn.
            if (!m_isValueList) {
                return {};
            }
            std::string joined;
            for (const auto& item : m_subItems) {
                if (!joined.empty()) {
                    joined += ", ";
                }
                joined += item->FormatValue();
            }
            return joined;
        }
        case Kind::Text:
        case Kind::Choice:
            return m_text;
        case Kind::Integer:
            return IntegerText(m_integer);
        case Kind::Float:
            return FloatText(m_float);
        case Kind::Color:
            // Colours are written as decimal "R, G, B" with red from the low byte, the form
            // ReadColor reads back.
            return IntegerText(m_color & 0xFF) + ", " + IntegerText((m_color >> 8) & 0xFF) + ", " +
                   IntegerText((m_color >> 16) & 0xFF);
    }
    return {};
}

// Returns false and keeps the old value when the text does not fit the item.
bool PropertyGridProperty::ParseValue(std::string_view text) {
    switch (m_kind) {
        case Kind::Group:
            return false;
        case Kind::Text:
            m_text = std::string(text);
            return true;
        case Kind::Choice: {
            const std::string_view trimmed = Trim(text);
            // Without free editing the trimmed text must match an option exactly; with it, any
            // text is stored untrimmed.
            if (!m_allowEdit && std::find(m_options.begin(), m_options.end(), trimmed) == m_options.end()) {
                return false;
            }
            m_text = std::string(m_allowEdit ? text : trimmed);
            return true;
        }
        case Kind::Integer: {
            int value = 0;
            // The range is checked only while the spin is enabled; otherwise any int is taken.
            if (!ReadWhole(text, &value) || (m_spin && (value < m_spinMin || value > m_spinMax))) {
                return false;
            }
            m_integer = value;
            return true;
        }
        case Kind::Float: {
            float value = 0.0f;
            // from_chars accepts "inf" and "nan", so non-finite results are refused here.
            if (!ReadWhole(text, &value) || !std::isfinite(value)) {
                return false;
            }
            m_float = value;
            return true;
        }
        case Kind::Color: {
            COLORREF color = 0;
            if (!ReadColor(text, &color)) {
                return false;
            }
            m_color = color;
            return true;
        }
    }
    return false;
}

bool PropertyGridProperty::IsModified() const {
    switch (m_kind) {
        case Kind::Group:
            // A group counts as modified when any descendant item does.
            return std::any_of(m_subItems.begin(), m_subItems.end(), [](const auto& item) { return item->IsModified(); });
        case Kind::Text:
        case Kind::Choice:
            return m_text != m_originalText;
        case Kind::Integer:
            return m_integer != m_originalInteger;
        case Kind::Float:
            // Floats compare exactly, so any stored difference counts.
            return m_float != m_originalFloat;
        case Kind::Color:
            return m_color != m_originalColor;
    }
    return false;
}

// Snapshots every value field whatever the kind, and then those of all sub-items.
void PropertyGridProperty::ResetOriginalValue() {
    m_originalText = m_text;
    m_originalInteger = m_integer;
    m_originalFloat = m_float;
    m_originalColor = m_color;
    for (const auto& item : m_subItems) {
        item->ResetOriginalValue();
    }
}

}  // namespace kelm::ui
