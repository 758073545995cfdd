#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelm::ui {

// A colour as the grid works with it: 0x00BBGGRR.
using COLORREF = std::uint32_t;

// One row of a property grid: a group of rows, or an item with a name, a
// typed value, a description and its editor's settings. Groups own their
// sub-items.
class PropertyGridProperty {
public:
    enum class Kind { Group, Text, Integer, Float, Color, Choice };

    // A group; a value list shows its items' values joined by ", " as its own.
    static std::unique_ptr<PropertyGridProperty> MakeGroup(std::string name, bool isValueList = false);
    static std::unique_ptr<PropertyGridProperty> MakeText(std::string name, std::string value, std::string description);
    static std::unique_ptr<PropertyGridProperty> MakeInteger(std::string name, int value, std::string description);
    static std::unique_ptr<PropertyGridProperty> MakeFloat(std::string name, float value, std::string description);
    static std::unique_ptr<PropertyGridProperty> MakeColor(std::string name, COLORREF value,
                                                           std::string description);
    // A text chosen from options (AddOption); free text only with AllowEdit.
    static std::unique_ptr<PropertyGridProperty> MakeChoice(std::string name, std::string value,
                                                            std::string description);

    Kind GetKind() const { return m_kind; }
    bool IsGroup() const { return m_kind == Kind::Group; }
    bool IsValueList() const { return m_isValueList; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetDescription() const { return m_description; }
    PropertyGridProperty* GetParent() const { return m_parent; }

    // Groups: sub-items in order; false for a non-group.
    bool AddSubItem(std::unique_ptr<PropertyGridProperty> item);
    const std::vector<std::unique_ptr<PropertyGridProperty>>& SubItems() const { return m_subItems; }
    bool IsExpanded() const { return m_expanded; }
    void Expand(bool expanded) { m_expanded = expanded; }

    // Choice items.
    void AddOption(std::string option) { m_options.push_back(std::move(option)); }
    const std::vector<std::string>& Options() const { return m_options; }
    void AllowEdit(bool allow) { m_allowEdit = allow; }
    bool IsEditAllowed() const { return m_allowEdit; }

    // Integer items: spin buttons within the range, which then also bounds
    // typed values.
    void EnableSpinControl(bool enable, int minValue, int maxValue);
    bool HasSpin() const { return m_spin; }
    int SpinMin() const { return m_spinMin; }
    int SpinMax() const { return m_spinMax; }

    // Values; each getter gives the kind's default for another kind.
    const std::string& GetText() const { return m_text; }
    int GetInteger() const { return m_integer; }
    float GetFloat() const { return m_float; }
    COLORREF GetColor() const { return m_color; }
    void SetText(std::string text) { m_text = std::move(text); }
    void SetInteger(int value) { m_integer = value; }
    void SetFloat(float value) { m_float = value; }
    void SetColor(COLORREF value) { m_color = value & 0x00FFFFFF; }

    // The value as the grid shows it ("%d", "%g"-like shortest float, colour
    // as "R, G, B"); a value-list group joins its items' values. The same in
    // every locale.
    std::string FormatValue() const;
    // Reads a value typed for this item: a whole finite number in range, a
    // colour "R, G, B" or "#RRGGBB", an option (or any text where editing is
    // allowed). False, and nothing changes, for text that does not fit.
    bool ParseValue(std::string_view text);

    // Whether the value differs from the one it was made with (or last
    // ResetOriginalValue).
    bool IsModified() const;
    void ResetOriginalValue();

    void SetData(std::uintptr_t data) { m_data = data; }
    std::uintptr_t GetData() const { return m_data; }

private:
    using Value = std::variant<std::string, int, float, COLORREF>;

    PropertyGridProperty(Kind kind, std::string name, std::string description);
    static std::unique_ptr<PropertyGridProperty> MakeItem(Kind kind, std::string name, std::string description,
                                                          void (*store)(PropertyGridProperty&, const Value&),
                                                          const Value& value);

    Kind m_kind;
    std::string m_name;
    std::string m_description;
    PropertyGridProperty* m_parent = nullptr;
    std::vector<std::unique_ptr<PropertyGridProperty>> m_subItems;
    bool m_isValueList = false;
    bool m_expanded = true;
    std::vector<std::string> m_options;
    bool m_allowEdit = true;
    bool m_spin = false;
    int m_spinMin = 0;
    int m_spinMax = 0;
    std::string m_text;
    int m_integer = 0;
    float m_float = 0.0f;
    COLORREF m_color = 0;
    std::string m_originalText;
    int m_originalInteger = 0;
    float m_originalFloat = 0.0f;
    COLORREF m_originalColor = 0;
    std::uintptr_t m_data = 0;
};

}  // namespace kelm::ui
