#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/PropertyGridProperty.h"
#include "platform/ui/TextPainter.h"
#include "platform/win/Window.h"

namespace kelm::ui {

// Sent to the grid's parent window after the user changed an item's value:
// wParam the grid's control id, lParam the PropertyGridProperty*.
constexpr win::UINT WM_PROPERTYCHANGED = 0xC000 + 0x0101;

// A property grid: groups that fold, items in a name and a value column, a
// header and a description area, editors for text, numbers (with spin
// buttons), colours (a palette or "R, G, B") and choices (a drop-down
// list), and marks on modified values. Everything the user can do with the
// mouse is also a method, so tests drive the grid without a display; text is
// typed into a GTK entry on the GTK thread and through SetEditText elsewhere.
//
// As a dialog's focused control it takes the keys of a list: Up and Down
// move the selection through the rows, Page Up and Page Down by a page of
// them, Home and End to the first and the last; Left and Right fold and
// unfold a group; F2 edits the selected value (opens a list without free
// text); F4 or Alt+Down opens its drop-down list or palette, where the
// arrows move, Page Up or Home and Page Down or End reach the first and the
// last choice, Return chooses and Escape closes; while a value is typed,
// Return commits it and Escape drops it. Losing the focus commits a value
// being typed.
class PropertyGrid : public win::Window {
public:
    // What lies under a point of the grid.
    struct HitResult {
        enum class Area { None, Header, Expander, Name, Value, SpinUp, SpinDown, ListOption, Swatch, Description };
        Area area = Area::None;
        PropertyGridProperty* property = nullptr;
        int index = -1;  // the option or swatch
    };

    PropertyGrid();
    ~PropertyGrid() override;

    void SetControlId(int id) { m_controlId = id; }
    int GetControlId() const { return m_controlId; }
    void SetFont(const Font& font) { m_font = font; }

    void EnableHeaderCtrl(bool enable, std::string nameTitle = "Property", std::string valueTitle = "Value");
    bool IsHeaderCtrlEnabled() const { return m_header; }
    const std::string& GetHeaderTitle(int column) const { return column == 0 ? m_nameTitle : m_valueTitle; }
    void EnableDescriptionArea(bool enable) { m_description = enable; }
    bool IsDescriptionAreaEnabled() const { return m_description; }
    void SetDescriptionRows(int rows) { m_descriptionRows = rows < 1 ? 1 : rows; }
    void SetVSDotNetLook(bool on) { m_vsDotNetLook = on; }
    bool IsVSDotNetLook() const { return m_vsDotNetLook; }
    void MarkModifiedProperties(bool mark, bool redraw = true);
    bool IsMarkModifiedProperties() const { return m_markModified; }
    void SetAlphabeticMode(bool on) { m_alphabetic = on; }

    // Adds a top-level group or item; the grid owns it.
    PropertyGridProperty* AddProperty(std::unique_ptr<PropertyGridProperty> property, bool redraw = true,
                                      bool adjustLayout = true);
    const std::vector<std::unique_ptr<PropertyGridProperty>>& Properties() const { return m_properties; }
    // The first item or group of that name, depth first.
    PropertyGridProperty* FindItemByName(const std::string& name) const;

    // The width of the name column, in pixels.
    int GetLeftColumnWidth() const { return m_nameWidth; }
    void SetLeftColumnWidth(int width);
    // Fits the grid's parts to its size.
    virtual void AdjustLayout();

    // The rows shown, top to bottom, with their rectangles.
    struct Row {
        PropertyGridProperty* property;
        int depth;
        gfx::Rect rect;
    };
    std::vector<Row> VisibleRows() const;
    gfx::Rect GetValueRect(const PropertyGridProperty* property) const;
    // Where the value's text editor goes: the value column, right of a
    // colour's swatch and left of the spin buttons.
    gfx::Rect GetEditRect(const PropertyGridProperty* property) const;
    HitResult HitTest(int x, int y) const;

    void SetCurSel(PropertyGridProperty* property);
    PropertyGridProperty* GetCurSel() const { return m_selected; }

    // The editors. Each user change that alters a value notifies the parent.
    bool BeginEdit(PropertyGridProperty* property);
    PropertyGridProperty* GetEditedProperty() const { return m_editing; }
    // Posted by a GTK entry when Enter was pressed in it or it was left:
    // wParam kEditorEnter or kEditorLeft, lParam the entry's serial. Entries
    // are numbered from 1, so that the end of one already closed is told apart.
    static constexpr win::UINT kMsgEndEdit = 0x8000 + 0x0D1B;
    // The serial of the entry open now, or of the last one.
    std::uint64_t GetEditorSerial() const { return m_editorSerial; }
    const std::string& GetEditText() const { return m_editText; }
    void SetEditText(std::string text);
    // Commits (or drops) the typed text; false when a commit did not fit the item.
    bool EndEdit(bool commit);
    // The spin buttons of an integer item: one step, kept in range.
    bool Spin(PropertyGridProperty* property, int steps);
    // The drop-down list of a choice item, and the palette of a colour item.
    void OpenPopup(PropertyGridProperty* property);
    void ClosePopup();
    PropertyGridProperty* GetPopupProperty() const { return m_popup; }
    // The option or swatch the keys have reached in the open popup, or -1.
    int GetPopupIndex() const { return m_popupIndex; }
    // Whether the grid shows the focus mark of its dialog's focused control.
    bool HasFocusMark() const { return m_focusMark; }
    bool ChooseOption(int index);
    bool ChooseSwatch(int index);
    static const std::vector<COLORREF>& Palette();
    // As if the user entered `text` for the item: parsed, stored, notified.
    bool CommitValue(PropertyGridProperty* property, const std::string& text);

    // Called after each user change besides the parent's message.
    std::function<void(PropertyGridProperty&)> onChanged;

protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
    void OnPaint(gfx::Graphics& graphics, const gfx::Rect& invalid) override;

private:
    int RowHeight() const;
    int LineHeight() const;
    gfx::Rect ListArea() const;
    gfx::Rect DescriptionArea() const;
    gfx::Rect SpinRect(const PropertyGridProperty* property) const;
    // A colour item's swatch in its row.
    gfx::Rect SwatchRect(const gfx::Rect& row) const;
    gfx::Rect PopupRect() const;
    gfx::Rect PopupCell(int index) const;
    void CollectRows(const std::vector<std::unique_ptr<PropertyGridProperty>>& items, int depth,
                     std::vector<Row>* rows, int* y) const;
    void OnLButtonDown(int x, int y);
    bool WantsKey(int key, unsigned modifiers) const;
    void OnKeyDown(int key, unsigned modifiers);
    // Up, Down, Page Up, Page Down, Home or End on the rows.
    void MoveSelection(int key);
    void OnPopupKey(int key);
    void Notify(PropertyGridProperty* property);
    void ShowNativeEditor();
    void DropNativeEditor();

    int m_controlId = 0;
    Font m_font{"MS Shell Dlg", 8, false};
    std::vector<std::unique_ptr<PropertyGridProperty>> m_properties;
    bool m_header = false;
    std::string m_nameTitle = "Property";
    std::string m_valueTitle = "Value";
    bool m_description = false;
    int m_descriptionRows = 3;
    bool m_vsDotNetLook = false;
    bool m_markModified = false;
    bool m_alphabetic = false;
    int m_nameWidth = 100;
    PropertyGridProperty* m_selected = nullptr;
    PropertyGridProperty* m_editing = nullptr;
    std::string m_editText;
    PropertyGridProperty* m_popup = nullptr;
    int m_popupIndex = -1;
    bool m_focusMark = false;
    void* m_nativeEditor = nullptr;  // GtkEntry* while editing on the GTK thread
    std::uint64_t m_editorSerial = 0;  // the number of the last editor made, counted from 1
};

}  // namespace kelm::ui
