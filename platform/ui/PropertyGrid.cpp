/*
 * Implements a property grid that draws and hit-tests itself. It shows an optional header row, a
 * list of rows rebuilt on demand from the property tree (expanded groups add indented children),
 * and an optional description pane. Mouse and key input pass through HitTest and OnKeyDown into
 * three states: plain selection, text editing in a native GTK editor laid over the value cell, and
 * a popup of choices or palette swatches drawn over the rows. BeginEdit closes any popup and
 * OpenPopup ends any edit, so the last two never overlap. Every value change goes through
 * CommitValue, which parses text into the property and notifies only when the formatted value
 * differs. The native editor reports its end with kMsgEndEdit tagged with a serial, which
 * WindowProc matches against the current editor.
 */
#include "platform/ui/PropertyGrid.h"

#include <algorithm>

#include "platform/gfx/Graphics.h"
#include "platform/ui/ControlPainter.h"
#include "platform/ui/DialogKeys.h"
#include "platform/ui/GtkDialogSupport.h"
#include "platform/ui/GtkTextEditor.h"

namespace kelm::ui {

namespace {

// Pixel sizes of the spin strip and of the palette cells and their gaps; the palette is laid out
// kPaletteColumns wide.
constexpr int kSpinWidth = 14;
constexpr int kSwatchSize = 14;
constexpr int kSwatchGap = 2;
constexpr int kPaletteColumns = 8;

// Half-open: the right and bottom edges are outside.
bool Contains(const gfx::Rect& rect, int x, int y) {
    return x >= rect.X && y >= rect.Y && x < rect.X + rect.Width && y < rect.Y + rect.Height;
}

gfx::ARGB ArgbOf(COLORREF color) {
    // Swaps the low and high bytes of a 0x00BBGGRR value and sets full alpha: 0x00332211 becomes
    // 0xFF112233.
    return 0xFF000000u | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

// Pre-order search in stored order rather than display order: an item is checked before its
// children, and its children before its next sibling. Collapsed groups are searched too. The first
// match stops the search through the early return once *found is set.
void CollectByName(const std::vector<std::unique_ptr<PropertyGridProperty>>& items, const std::string& name,
                   PropertyGridProperty** found) {
    for (const auto& item : items) {
        if (*found != nullptr) {
            return;
        }
        if (item->GetName() == name) {
            *found = item.get();
            return;
        }
        CollectByName(item->SubItems(), name, found);
    }
}

}  // namespace

PropertyGrid::PropertyGrid() = default;

PropertyGrid::~PropertyGrid() {
    // The editor lives in the grid's GTK container, so it is dropped before the window goes.
    DropNativeEditor();
    Destroy();
}

void PropertyGrid::EnableHeaderCtrl(bool enable, std::string nameTitle, std::string valueTitle) {
    m_header = enable;
    m_nameTitle = std::move(nameTitle);
    m_valueTitle = std::move(valueTitle);
    Invalidate();
}

// Modified properties are drawn with a bold value when the mark is set; redraw false leaves the
// repaint to the caller.
void PropertyGrid::MarkModifiedProperties(bool mark, bool redraw) {
    m_markModified = mark;
    if (redraw) {
        Invalidate();
    }
}

// A null property adds nothing and returns null; otherwise the grid owns the property and the
// returned pointer stays valid while it holds it.
PropertyGridProperty* PropertyGrid::AddProperty(std::unique_ptr<PropertyGridProperty> property, bool redraw,
                                                bool adjustLayout) {
    if (!property) {
        return nullptr;
    }
    PropertyGridProperty* added = property.get();
    m_properties.push_back(std::move(property));
    if (adjustLayout) {
        AdjustLayout();
    }
    if (redraw) {
        Invalidate();
    }
    return added;
}

PropertyGridProperty* PropertyGrid::FindItemByName(const std::string& name) const {
    PropertyGridProperty* found = nullptr;
    CollectByName(m_properties, name, &found);
    return found;
}

void PropertyGrid::SetLeftColumnWidth(int width) {
    // Negative widths become 0; the upper bound is applied only by AdjustLayout.
    m_nameWidth = std::max(0, width);
    Invalidate();
}

void PropertyGrid::AdjustLayout() {
    // The name column leaves room for a value.
    const int width = GetClientWidth();
    if (width > 0) {
        // Keeps at least 20 pixels for values: in a 150-pixel client a width of 200 becomes 130.
        // This is skipped while the client has no width.
        m_nameWidth = std::clamp(m_nameWidth, 0, std::max(0, width - 20));
    }
    if (m_editing != nullptr && m_nativeEditor != nullptr) {
        // Rebuilds the editor at the new value rect, starting from m_editText.
        ShowNativeEditor();
    }
    Invalidate();
}

// The height of one text line in the grid's font; "Xg" covers both capital height and descender.
int PropertyGrid::LineHeight() const { return TextPainter::Measure(m_font, "Xg").height; }

int PropertyGrid::RowHeight() const { return LineHeight() + 4; }

gfx::Rect PropertyGrid::DescriptionArea() const {
    if (!m_description) {
        return {};
    }
    // The pane holds m_descriptionRows lines plus 8 pixels, never taller than the client: 3 rows
    // of 15-pixel lines give 53.
    const int height = std::min(GetClientHeight(), m_descriptionRows * LineHeight() + 8);
    return {0, GetClientHeight() - height, GetClientWidth(), height};
}

gfx::Rect PropertyGrid::ListArea() const {
    // Rows run from under the header to the top of the description pane; the height never goes
    // below 0.
    const int top = m_header ? RowHeight() : 0;
    const int bottom = GetClientHeight() - DescriptionArea().Height;
    return {0, top, GetClientWidth(), std::max(0, bottom - top)};
}

// Lays rows out top-down, adding one row height to *y per item and recursing into expanded groups
// so that children follow their group. Alphabetic mode sorts only below the top level, and the
// stable sort keeps equal names in stored order. Rows are not clipped, so those past the list's
// bottom still get rects.
void PropertyGrid::CollectRows(const std::vector<std::unique_ptr<PropertyGridProperty>>& items, int depth,
                               std::vector<Row>* rows, int* y) const {
    const int rowHeight = RowHeight();
    std::vector<PropertyGridProperty*> ordered;
    for (const auto& item : items) {
        ordered.push_back(item.get());
    }
    if (m_alphabetic && depth > 0) {
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto* a, const auto* b) { return a->GetName() < b->GetName(); });
    }
    for (PropertyGridProperty* item : ordered) {
        rows->push_back({item, depth, {0, *y, GetClientWidth(), rowHeight}});
        *y += rowHeight;
        if (item->IsGroup() && item->IsExpanded()) {
            CollectRows(item->SubItems(), depth + 1, rows, y);
        }
    }
}

// Rebuilt on every call, so it always follows the current expansion and sort mode.
std::vector<PropertyGrid::Row> PropertyGrid::VisibleRows() const {
    std::vector<Row> rows;
    int y = ListArea().Y;
    CollectRows(m_properties, 0, &rows, &y);
    return rows;
}

gfx::Rect PropertyGrid::GetValueRect(const PropertyGridProperty* property) const {
    for (const Row& row : VisibleRows()) {
        if (row.property == property) {
            // The value cell starts one pixel right of the column line at m_nameWidth; an empty
            // rect means the property has no visible row.
            return {m_nameWidth + 1, row.rect.Y, std::max(0, row.rect.Width - m_nameWidth - 1), row.rect.Height};
        }
    }
    return {};
}

gfx::Rect PropertyGrid::SpinRect(const PropertyGridProperty* property) const {
    const gfx::Rect value = GetValueRect(property);
    // The spin strip takes the right kSpinWidth pixels of the value cell; there is none when the
    // cell is no wider than that.
    if (value.Width <= kSpinWidth) {
        return {};
    }
    return {value.X + value.Width - kSpinWidth, value.Y, kSpinWidth, value.Height};
}

gfx::Rect PropertyGrid::SwatchRect(const gfx::Rect& row) const {
    // The swatch is inset 3 pixels top and bottom and is as wide as the row is high.
    return {m_nameWidth + 4, row.Y + 3, row.Height, row.Height - 6};
}

gfx::Rect PropertyGrid::GetEditRect(const PropertyGridProperty* property) const {
    gfx::Rect rect = GetValueRect(property);
    if (property->GetKind() == PropertyGridProperty::Kind::Color) {
        // Beside the swatch: the typed digits never lie under it.
        const gfx::Rect swatch = SwatchRect(rect);
        const int left = swatch.X + swatch.Width + 2;
        rect.Width = std::max(0, rect.X + rect.Width - left);
        rect.X = left;
    }
    if (property->HasSpin()) {
        rect.Width = std::max(0, rect.Width - kSpinWidth);
    }
    return rect;
}

// A choice list is as wide as the value cell and holds one row per option plus a 2-pixel border.
// The palette's size follows its grid: 40 colours in 8 columns make 5 rows, 8*16+2 = 130 wide and
// 5*16+2 = 82 high. The popup goes below the value cell, or above it when it overflows below and
// fits above; if neither fits it stays below.
gfx::Rect PropertyGrid::PopupRect() const {
    if (m_popup == nullptr) {
        return {};
    }
    const gfx::Rect value = GetValueRect(m_popup);
    int width = value.Width;
    int height = 0;
    if (m_popup->GetKind() == PropertyGridProperty::Kind::Choice) {
        height = static_cast<int>(m_popup->Options().size()) * RowHeight() + 2;
    } else {
        const int rows = static_cast<int>((Palette().size() + kPaletteColumns - 1) / kPaletteColumns);
        width = kPaletteColumns * (kSwatchSize + kSwatchGap) + kSwatchGap;
        height = rows * (kSwatchSize + kSwatchGap) + kSwatchGap;
    }
    int y = value.Y + value.Height;
    if (y + height > GetClientHeight() && value.Y - height >= 0) {
        y = value.Y - height;  // no room below: above the row
    }
    return {value.X, y, width, height};
}

// Needs m_popup set. Choice cells stack one row high inside the border. Swatch 10 is column 2 of
// row 1, at popup X+2+2*16 and Y+2+16.
gfx::Rect PropertyGrid::PopupCell(int index) const {
    const gfx::Rect popup = PopupRect();
    if (m_popup->GetKind() == PropertyGridProperty::Kind::Choice) {
        return {popup.X + 1, popup.Y + 1 + index * RowHeight(), popup.Width - 2, RowHeight()};
    }
    const int column = index % kPaletteColumns;
    const int row = index / kPaletteColumns;
    return {popup.X + kSwatchGap + column * (kSwatchSize + kSwatchGap),
            popup.Y + kSwatchGap + row * (kSwatchSize + kSwatchGap), kSwatchSize, kSwatchSize};
}

PropertyGrid::HitResult PropertyGrid::HitTest(int x, int y) const {
    HitResult hit;
    // The popup is tested first because it is drawn over the rows. A point in it but between cells
    // hits nothing rather than the row underneath.
    if (m_popup != nullptr && Contains(PopupRect(), x, y)) {
        const std::size_t count = m_popup->GetKind() == PropertyGridProperty::Kind::Choice
                                      ? m_popup->Options().size()
                                      : Palette().size();
        for (std::size_t i = 0; i < count; ++i) {
            if (Contains(PopupCell(static_cast<int>(i)), x, y)) {
                hit.area = m_popup->GetKind() == PropertyGridProperty::Kind::Choice ? HitResult::Area::ListOption
                                                                                     : HitResult::Area::Swatch;
                hit.property = m_popup;
                hit.index = static_cast<int>(i);
                return hit;
            }
        }
        return hit;
    }
    if (m_header && y >= 0 && y < RowHeight()) {
        hit.area = HitResult::Area::Header;
        return hit;
    }
    if (m_description && Contains(DescriptionArea(), x, y)) {
        hit.area = HitResult::Area::Description;
        return hit;
    }
    const gfx::Rect list = ListArea();
    if (!Contains(list, x, y)) {
        return hit;
    }
    for (const Row& row : VisibleRows()) {
        if (!Contains(row.rect, x, y)) {
            continue;
        }
        hit.property = row.property;
        // For a group the expander spans one row height after the indent, so at depth 1 with
        // 20-pixel rows it is x 20 to 39. Right of that is the name, except that a value-list
        // group has a value area right of the column line.
        if (row.property->IsGroup()) {
            const int indent = row.depth * RowHeight();
            hit.area = x < indent + RowHeight() ? HitResult::Area::Expander : HitResult::Area::Name;
            if (row.property->IsValueList() && x > m_nameWidth) {
                hit.area = HitResult::Area::Value;
            }
            return hit;
        }
        if (x <= m_nameWidth) {
            hit.area = HitResult::Area::Name;
        } else if (row.property->HasSpin() && row.property == m_selected &&
                   Contains(SpinRect(row.property), x, y)) {
            const gfx::Rect spin = SpinRect(row.property);
            hit.area = y < spin.Y + spin.Height / 2 ? HitResult::Area::SpinUp : HitResult::Area::SpinDown;
        } else {
            hit.area = HitResult::Area::Value;
        }
        return hit;
    }
    return hit;
}

// Changing the selection commits any edit first.
void PropertyGrid::SetCurSel(PropertyGridProperty* property) {
    if (m_selected != property) {
        if (m_editing != nullptr) {
            EndEdit(true);
        }
        m_selected = property;
        Invalidate();
    }
}

// Groups, and choice lists without free text, cannot be typed into. Starting an edit commits an
// edit on another property, closes any popup and selects the property; the text starts from its
// formatted value.
bool PropertyGrid::BeginEdit(PropertyGridProperty* property) {
    if (property == nullptr || property->IsGroup() ||
        (property->GetKind() == PropertyGridProperty::Kind::Choice && !property->IsEditAllowed())) {
        return false;
    }
    if (m_editing != nullptr && m_editing != property) {
        EndEdit(true);
    }
    ClosePopup();
    m_selected = property;
    m_editing = property;
    m_editText = property->FormatValue();
    ShowNativeEditor();
    Invalidate();
    return true;
}

// Ignored outside an edit; if a native editor is open, its text replaces this one at EndEdit.
void PropertyGrid::SetEditText(std::string text) {
    if (m_editing != nullptr) {
        m_editText = std::move(text);
    }
}

// The native editor's text is read before the editor is destroyed. The edit state is cleared
// before committing, so notifications see no edit in progress. Cancelling returns true; committing
// returns whether the text parsed.
bool PropertyGrid::EndEdit(bool commit) {
    PropertyGridProperty* property = m_editing;
    if (property == nullptr) {
        return false;
    }
    if (m_nativeEditor != nullptr) {
        m_editText = GtkTextEditorText(m_nativeEditor);
    }
    DropNativeEditor();
    m_editing = nullptr;
    Invalidate();
    return !commit || CommitValue(property, m_editText);
}

bool PropertyGrid::Spin(PropertyGridProperty* property, int steps) {
    if (property == nullptr || !property->HasSpin()) {
        return false;
    }
    // Adds in long long and then clamps, so a step at the limit cannot overflow: 5 with a maximum
    // of 5 stays 5. The result is committed as text, like typed input.
    const long long value = std::clamp<long long>(static_cast<long long>(property->GetInteger()) + steps,
                                                  property->SpinMin(), property->SpinMax());
    return CommitValue(property, std::to_string(value));
}

// Only choice and colour kinds have a popup. The highlight starts on the current value, or at -1
// when that value is not listed; the first arrow key then goes to entry 0.
void PropertyGrid::OpenPopup(PropertyGridProperty* property) {
    if (property == nullptr || (property->GetKind() != PropertyGridProperty::Kind::Choice &&
                                property->GetKind() != PropertyGridProperty::Kind::Color)) {
        return;
    }
    if (m_editing != nullptr) {
        EndEdit(true);
    }
    m_selected = property;
    m_popup = property;
    m_popupIndex = -1;
    if (property->GetKind() == PropertyGridProperty::Kind::Choice) {
        const auto& options = property->Options();
        const auto current = std::find(options.begin(), options.end(), property->GetText());
        m_popupIndex = current != options.end() ? static_cast<int>(current - options.begin()) : -1;
    } else {
        const auto current = std::find(Palette().begin(), Palette().end(), property->GetColor());
        m_popupIndex = current != Palette().end() ? static_cast<int>(current - Palette().begin()) : -1;
    }
    Invalidate();
}

void PropertyGrid::ClosePopup() {
    if (m_popup != nullptr) {
        m_popup = nullptr;
        m_popupIndex = -1;
        Invalidate();
    }
}

bool PropertyGrid::ChooseOption(int index) {
    PropertyGridProperty* property = m_popup;
    if (property == nullptr || property->GetKind() != PropertyGridProperty::Kind::Choice || index < 0 ||
        index >= static_cast<int>(property->Options().size())) {
        return false;
    }
    // The popup closes before the commit, so the repaint and any notification happen without it. A
    // bad index or a popup of another kind returns false and leaves the popup open.
    ClosePopup();
    return CommitValue(property, property->Options()[static_cast<std::size_t>(index)]);
}

bool PropertyGrid::ChooseSwatch(int index) {
    PropertyGridProperty* property = m_popup;
    if (property == nullptr || property->GetKind() != PropertyGridProperty::Kind::Color || index < 0 ||
        index >= static_cast<int>(Palette().size())) {
        return false;
    }
    ClosePopup();
    const COLORREF color = Palette()[static_cast<std::size_t>(index)];
    // Commits "R, G, B" text, with red taken from the low byte: 0x00332211 becomes "17, 34, 51".
    return CommitValue(property, std::to_string(color & 0xFF) + ", " + std::to_string((color >> 8) & 0xFF) + ", " +
                                     std::to_string((color >> 16) & 0xFF));
}

const std::vector<COLORREF>& PropertyGrid::Palette() {
    // Forty colours in 0x00BBGGRR: rows of hues from dark to light, then greys.
    static const std::vector<COLORREF> palette = {
        0x000000, 0x003399, 0x003333, 0x003300, 0x663300, 0x800000, 0x993333, 0x333333,
        0x000080, 0x0066FF, 0x008080, 0x008000, 0x808000, 0xFF0000, 0x996666, 0x808080,
        0x0000FF, 0x0099FF, 0x00CC99, 0x669933, 0xCCCC33, 0xFF6633, 0x800080, 0x999999,
        0xFF00FF, 0x00CCFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFCC00, 0x663399, 0xC0C0C0,
        0xCC99FF, 0x99CCFF, 0x99FFFF, 0xCCFFCC, 0xFFFFCC, 0xFFCC99, 0xFF99CC, 0xFFFFFF,
    };
    return palette;
}

bool PropertyGrid::CommitValue(PropertyGridProperty* property, const std::string& text) {
    if (property == nullptr || property->IsGroup()) {
        return false;
    }
    // Comparing the formatted value before and after means text that parses to the current value
    // sends no notification. A failed parse still repaints.
    const std::string before = property->FormatValue();
    if (!property->ParseValue(text)) {
        Invalidate();
        return false;
    }
    Invalidate();
    if (property->FormatValue() != before) {
        Notify(property);
    }
    return true;
}

void PropertyGrid::Notify(PropertyGridProperty* property) {
    // The parent gets WM_PROPERTYCHANGED with the control id and the property pointer, then
    // onChanged runs.
    if (win::Window* parent = GetParent(); parent != nullptr) {
        parent->SendMessage(WM_PROPERTYCHANGED, static_cast<win::WPARAM>(m_controlId),
                            reinterpret_cast<win::LPARAM>(property));
    }
    if (onChanged) {
        onChanged(*property);
    }
}

void PropertyGrid::ShowNativeEditor() {
    // The old editor is always dropped first, so at most one exists. If the value rect has no
    // area, editing stays on without a native editor, and the row paints m_editText itself. Each
    // new editor gets a fresh serial, which it returns with kMsgEndEdit.
    DropNativeEditor();
    if (m_editing == nullptr) {
        return;
    }
    const gfx::Rect rect = GetEditRect(m_editing);
    if (rect.Width <= 0 || rect.Height <= 0) {
        return;
    }
    ++m_editorSerial;
    m_nativeEditor = CreateGtkTextEditor(GtkContainerOf(*this), rect, m_editText, GetHandle(), kMsgEndEdit,
                                         static_cast<win::LPARAM>(m_editorSerial));
}

void PropertyGrid::DropNativeEditor() {
    if (m_nativeEditor != nullptr) {
        DestroyGtkTextEditor(GtkContainerOf(*this), m_nativeEditor);
        m_nativeEditor = nullptr;
    }
}

void PropertyGrid::OnLButtonDown(int x, int y) {
    const HitResult hit = HitTest(x, y);
    using Area = HitResult::Area;
    // A click on a popup cell chooses and ends there; any other click closes the popup and commits
    // an edit on another row.
    if (hit.area == Area::ListOption) {
        ChooseOption(hit.index);
        return;
    }
    if (hit.area == Area::Swatch) {
        ChooseSwatch(hit.index);
        return;
    }
    ClosePopup();
    // A click anywhere on the row being edited keeps the edit going.
    if (m_editing != nullptr && hit.property != m_editing) {
        EndEdit(true);
    }
    if (hit.property == nullptr) {
        return;
    }
    // A group click selects the group and toggles it on the box or the name; a value-list group's
    // value area only selects.
    if (hit.property->IsGroup()) {
        SetCurSel(hit.property);
        if (hit.area == Area::Expander || hit.area == Area::Name) {
            hit.property->Expand(!hit.property->IsExpanded());
            Invalidate();
        }
        return;
    }
    // Read before SetCurSel: a row with spin buttons starts an edit only on a second click, so the
    // first click only selects it and shows the spins.
    const bool wasSelected = m_selected == hit.property;
    SetCurSel(hit.property);
    switch (hit.area) {
        case Area::SpinUp:
            Spin(hit.property, 1);
            break;
        case Area::SpinDown:
            Spin(hit.property, -1);
            break;
        // On colour rows, clicks within RowHeight+2 of the value cell's left open the palette;
        // clicks further right begin a text edit.
        case Area::Value:
            if (hit.property->GetKind() == PropertyGridProperty::Kind::Choice && !hit.property->IsEditAllowed()) {
                OpenPopup(hit.property);
            } else if (hit.property->GetKind() == PropertyGridProperty::Kind::Color &&
                       x < GetValueRect(hit.property).X + RowHeight() + 2) {
                OpenPopup(hit.property);  // the swatch opens the palette; the text is typed
            } else if (m_editing != hit.property && (wasSelected || !hit.property->HasSpin())) {
                BeginEdit(hit.property);
            }
            break;
        default:
            break;
    }
}

// Answers WM_GETDLGCODE. While editing, only Enter and Escape. With a popup, the keys it navigates
// with. Otherwise, unmodified arrows and page keys plus F2 and F4, which leaves Ctrl+arrows and
// Tab to the dialog.
bool PropertyGrid::WantsKey(int key, unsigned modifiers) const {
    if (m_editing != nullptr) {
        return key == VK_RETURN || key == VK_ESCAPE;
    }
    if (m_popup != nullptr) {
        return key == VK_RETURN || key == VK_ESCAPE || key == VK_SPACE || key == VK_F4 || IsArrowKey(key) ||
               IsPageKey(key);
    }
    return ((modifiers & kKeyControl) == 0 && (IsArrowKey(key) || IsPageKey(key))) || key == VK_F2 || key == VK_F4;
}

void PropertyGrid::OnKeyDown(int key, unsigned modifiers) {
    if (m_editing != nullptr) {
        // Any key that reaches here ends the edit; only Enter commits it, and Escape discards it.
        EndEdit(key == VK_RETURN);
        SetFocus();  // from the editor that went back to the grid
        return;
    }
    if (m_popup != nullptr) {
        OnPopupKey(key);
        return;
    }
    PropertyGridProperty* item = m_selected;
    // Colour rows and fixed-choice rows have a popup to open.
    const bool dropDown = item != nullptr && (item->GetKind() == PropertyGridProperty::Kind::Color ||
                                              (item->GetKind() == PropertyGridProperty::Kind::Choice &&
                                               !item->IsEditAllowed()));
    switch (key) {
        case VK_UP:
        case VK_DOWN: {
            // Alt+Down opens the popup and Alt+Up does nothing; neither moves the selection.
            if ((modifiers & kKeyAlt) != 0) {
                if (key == VK_DOWN && dropDown) {
                    OpenPopup(item);
                }
                return;
            }
            MoveSelection(key);
            return;
        }
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
            MoveSelection(key);
            return;
        case VK_LEFT:
        case VK_RIGHT:
            // Right expands a collapsed group and Left collapses an expanded one; every other case
            // does nothing.
            if (item != nullptr && item->IsGroup() && item->IsExpanded() != (key == VK_RIGHT)) {
                item->Expand(key == VK_RIGHT);
                Invalidate();
            }
            return;
        case VK_F2:
            // A list without free text has nothing to type: its list opens.
            if (item != nullptr && !BeginEdit(item) && dropDown) {
                OpenPopup(item);
            }
            return;
        case VK_F4:
            if (dropDown) {
                OpenPopup(item);
            }
            return;
        default:
            return;
    }
}

// Works on the visible rows in display order. With no selection, or one hidden in a collapsed
// group, Down and PageDown go to the first row and Up and PageUp to the last. A page moves
// rowsShown-1 rows, clamped to the ends: a 200-pixel list of 20-pixel rows moves 9.
void PropertyGrid::MoveSelection(int key) {
    const std::vector<Row> rows = VisibleRows();
    if (rows.empty()) {
        return;
    }
    const auto last = static_cast<std::ptrdiff_t>(rows.size()) - 1;
    const auto at = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.property == m_selected; });
    const bool forward = key == VK_DOWN || key == VK_NEXT;
    std::ptrdiff_t index = forward ? 0 : last;  // from no selection
    if (key == VK_HOME || key == VK_END) {
        index = key == VK_HOME ? 0 : last;
    } else if (at != rows.end()) {
        // A page keeps the row it leaves in sight, as a list box's does.
        const std::ptrdiff_t rowsShown = std::max(1, ListArea().Height / RowHeight());
        const std::ptrdiff_t step = key == VK_UP || key == VK_DOWN ? 1 : std::max<std::ptrdiff_t>(1, rowsShown - 1);
        index = std::clamp<std::ptrdiff_t>((at - rows.begin()) + (forward ? step : -step), 0, last);
    }
    SetCurSel(rows[static_cast<std::size_t>(index)].property);
}

// Choices move by 1 up or down and ignore Left and Right. In the palette, Up and Down move a whole
// row and Left and Right move by 1, crossing row ends: Left from 8 gives 7. A move off either end
// is ignored: Up from swatch 3 gives -5 and nothing changes.
void PropertyGrid::OnPopupKey(int key) {
    const bool choice = m_popup->GetKind() == PropertyGridProperty::Kind::Choice;
    const int count = static_cast<int>(choice ? m_popup->Options().size() : Palette().size());
    int step = 0;
    switch (key) {
        case VK_ESCAPE:
        case VK_F4:
            ClosePopup();
            return;
        case VK_RETURN:
        case VK_SPACE:
            // Enter or Space with nothing highlighted just closes.
            if (m_popupIndex < 0) {
                ClosePopup();
            } else if (choice) {
                ChooseOption(m_popupIndex);
            } else {
                ChooseSwatch(m_popupIndex);
            }
            return;
        case VK_UP:
            step = choice ? -1 : -kPaletteColumns;
            break;
        case VK_DOWN:
            step = choice ? 1 : kPaletteColumns;
            break;
        case VK_LEFT:
            step = choice ? 0 : -1;
            break;
        case VK_RIGHT:
            step = choice ? 0 : 1;
            break;
        case VK_PRIOR:
        case VK_HOME:
        case VK_NEXT:
        case VK_END:
            // The choices all show: a page reaches the first or the last.
            if (count > 0) {
                m_popupIndex = key == VK_PRIOR || key == VK_HOME ? 0 : count - 1;
                Invalidate();
            }
            return;
        default:
            return;
    }
    if (count == 0 || step == 0) {
        return;
    }
    // From no highlight, any move lands on entry 0.
    const int next = m_popupIndex < 0 ? 0 : m_popupIndex + step;
    if (next >= 0 && next < count) {
        m_popupIndex = next;
        Invalidate();
    }
}

win::LRESULT PropertyGrid::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        // A resize clamps the name column and re-places the editor.
        case win::WM_SIZE:
            AdjustLayout();
            return 0;
        case win::WM_LBUTTONDOWN:
            // A click gives the grid the focus, as the keyboard would.
            SetFocus();
            OnLButtonDown(win::LowWordSigned(lParam), win::HighWordSigned(lParam));
            return 0;
        case win::WM_SETFOCUS:
            // Tells the parent which child took the focus.
            if (win::Window* parent = GetParent(); parent != nullptr) {
                parent->SendMessage(WM_CHILDFOCUS, 0, reinterpret_cast<win::LPARAM>(static_cast<win::Window*>(this)));
            }
            return 0;
        case WM_SHOWFOCUS:
            // Losing the focus mark commits any edit and closes the popup.
            m_focusMark = wParam != 0;
            if (!m_focusMark) {
                if (m_editing != nullptr) {
                    EndEdit(true);
                }
                ClosePopup();
            }
            Invalidate();
            return 0;
        case WM_GETDLGCODE:
            // Here wParam carries the key and lParam the modifiers, the same way WM_KEYDOWN is
            // read below.
            return WantsKey(static_cast<int>(wParam), static_cast<unsigned>(lParam)) ? DLGC_WANTMESSAGE : 0;
        case WM_KEYDOWN:
            OnKeyDown(static_cast<int>(wParam), static_cast<unsigned>(lParam));
            return 0;
        case kMsgEndEdit:
            // Only from the editor still open: a click that ended one edit
            // and began the next must not end the new one too.
            if (m_editing != nullptr && m_nativeEditor != nullptr &&
                lParam == static_cast<win::LPARAM>(m_editorSerial)) {
                EndEdit(true);
                if (wParam == kEditorEnter) {
                    SetFocus();  // the keys go on to the grid
                }
            }
            return 0;
        case win::WM_DESTROY:
            // The editor goes with the window; the edit ends without a commit.
            DropNativeEditor();
            m_editing = nullptr;
            return 0;
        default:
            return Window::WindowProc(message, wParam, lParam);
    }
}

void PropertyGrid::OnPaint(gfx::Graphics& graphics, const gfx::Rect& invalid) {
    // Painting goes back to front: background, header, rows, list focus rectangle, description
    // pane, and the popup last, over everything.
    ControlPainter painter(graphics, invalid);
    const int width = GetClientWidth();
    const int rowHeight = RowHeight();
    const unsigned lineFormat = kTextLeft | kTextVCenter | kTextSingleLine;
    const Font bold{m_font.face, m_font.pointSize, true};
    painter.Fill(invalid, colors::kWindow);
    if (m_header) {
        // The header splits at the same m_nameWidth line as the rows.
        painter.Fill({0, 0, width, rowHeight}, colors::kFace);
        painter.Fill({0, rowHeight - 1, width, 1}, colors::kDarkLine);
        painter.Fill({m_nameWidth, 0, 1, rowHeight}, colors::kDarkLine);
        painter.Text({4, 0, m_nameWidth - 6, rowHeight}, m_nameTitle, m_font, colors::kText, lineFormat);
        painter.Text({m_nameWidth + 5, 0, width - m_nameWidth - 6, rowHeight}, m_valueTitle, m_font, colors::kText,
                     lineFormat);
    }
    const gfx::Rect list = ListArea();
    if (m_vsDotNetLook) {
        // With m_vsDotNetLook the expander column is filled in the face colour all the way down
        // the list.
        painter.Fill({0, list.Y, rowHeight, list.Height}, colors::kFace);
    }
    for (const Row& row : VisibleRows()) {
        // Rows are laid out past the list's bottom; painting stops at the first one below it.
        if (row.rect.Y >= list.Y + list.Height) {
            break;
        }
        PropertyGridProperty& item = *row.property;
        // Names start one row height in per depth level, plus one for the expander column: depth 2
        // with 20-pixel rows starts at 60.
        const int indent = row.depth * rowHeight + rowHeight;
        const bool selected = &item == m_selected;
        if (item.IsGroup()) {
            painter.Fill({m_vsDotNetLook ? 0 : indent - rowHeight, row.rect.Y, width, rowHeight},
                         m_vsDotNetLook ? colors::kFace : colors::kWindow);
            // A 9-pixel box centred in the expander column, with a minus always and the vertical
            // bar of a plus while collapsed.
            const gfx::Rect box{indent - rowHeight + (rowHeight - 9) / 2, row.rect.Y + (rowHeight - 9) / 2, 9, 9};
            painter.Fill(box, colors::kWindow);
            painter.Frame(box, colors::kDarkLine);
            painter.Fill({box.X + 2, box.Y + 4, 5, 1}, colors::kText);
            if (!item.IsExpanded()) {
                painter.Fill({box.X + 4, box.Y + 2, 1, 5}, colors::kText);
            }
            // A value-list group's name stops at the column line, so its value fits to the right.
            const int nameRight = item.IsValueList() ? m_nameWidth : width;
            if (selected) {
                painter.Fill({indent, row.rect.Y + 1, nameRight - indent, rowHeight - 2}, colors::kHighlight);
            }
            painter.Text({indent + 3, row.rect.Y, nameRight - indent - 4, rowHeight}, item.GetName(), bold,
                         selected ? colors::kHighlightText : colors::kText, lineFormat);
            if (item.IsValueList()) {
                painter.Fill({m_nameWidth, row.rect.Y, 1, rowHeight}, colors::kFrameLine);
                painter.Text({m_nameWidth + 5, row.rect.Y, width - m_nameWidth - 6, rowHeight}, item.FormatValue(),
                             m_markModified && item.IsModified() ? bold : m_font, colors::kText, lineFormat);
            }
        } else {
            if (selected) {
                painter.Fill({indent, row.rect.Y, m_nameWidth - indent, rowHeight}, colors::kHighlight);
            }
            painter.Text({indent + 3, row.rect.Y, m_nameWidth - indent - 4, rowHeight}, item.GetName(), m_font,
                         selected ? colors::kHighlightText : colors::kText, lineFormat);
            painter.Fill({m_nameWidth, row.rect.Y, 1, rowHeight}, colors::kFrameLine);
            int textLeft = m_nameWidth + 5;
            if (item.GetKind() == PropertyGridProperty::Kind::Color) {
                const gfx::Rect swatch = SwatchRect(row.rect);
                painter.Fill(swatch, ArgbOf(item.GetColor()));
                painter.Frame(swatch, colors::kText);
                textLeft = swatch.X + swatch.Width + 4;
            }
            // With a native editor open, the editor shows the text; without one, the row paints
            // m_editText so the typed text stays visible.
            if (&item != m_editing || m_nativeEditor == nullptr) {
                const std::string text = &item == m_editing ? m_editText : item.FormatValue();
                painter.Text({textLeft, row.rect.Y, width - textLeft - 1, rowHeight}, text,
                             m_markModified && item.IsModified() ? bold : m_font, colors::kText, lineFormat);
            }
            if (&item == m_editing) {
                painter.Frame(GetValueRect(&item), colors::kHighlight);
            }
            // Spin buttons appear only on the selected row, matching HitTest.
            if (item.HasSpin() && selected) {
                const gfx::Rect spin = SpinRect(&item);
                const gfx::Rect up{spin.X, spin.Y, spin.Width, spin.Height / 2};
                // The lower half takes the odd pixel: a height of 19 gives 9 up and 10 down.
                const gfx::Rect down{spin.X, spin.Y + spin.Height / 2, spin.Width, spin.Height - spin.Height / 2};
                for (const auto& [part, isUp] : {std::pair{up, true}, std::pair{down, false}}) {
                    painter.Fill(part, colors::kButtonFace);
                    painter.Frame(part, colors::kButtonBorder);
                    painter.Arrow(part, isUp, colors::kText);
                }
            }
        }
        // Each row's separator starts at its indent, leaving the expander column unbroken.
        painter.Fill({indent, row.rect.Y + rowHeight - 1, width - indent, 1}, colors::kFrameLine);
        // No focus rectangle while editing.
        if (selected && m_focusMark && m_editing == nullptr) {
            painter.FocusRect({indent, row.rect.Y, width - indent, rowHeight - 1});
        }
    }
    // With nothing selected, the whole list carries the focus rectangle when it is tall enough.
    if (m_focusMark && m_selected == nullptr && list.Height > 2) {
        painter.FocusRect({1, list.Y + 1, width - 2, list.Height - 2});
    }
    if (m_description) {
        const gfx::Rect area = DescriptionArea();
        painter.Fill(area, colors::kFace);
        painter.Frame({area.X + 1, area.Y + 2, area.Width - 2, area.Height - 3}, colors::kDarkLine);
        if (m_selected != nullptr) {
            // The selected property's name in bold on the first line, its description word-wrapped
            // below.
            const int line = LineHeight();
            painter.Text({area.X + 5, area.Y + 4, area.Width - 10, line}, m_selected->GetName(), bold, colors::kText,
                         kTextLeft | kTextSingleLine);
            painter.Text({area.X + 5, area.Y + 4 + line, area.Width - 10, area.Height - line - 6},
                         m_selected->GetDescription(), m_font, colors::kText, kTextLeft | kTextWordBreak);
        }
    }
    if (m_popup != nullptr) {
        const gfx::Rect popup = PopupRect();
        painter.Fill(popup, colors::kWindow);
        painter.Frame(popup, colors::kText);
        if (m_popup->GetKind() == PropertyGridProperty::Kind::Choice) {
            for (std::size_t i = 0; i < m_popup->Options().size(); ++i) {
                const gfx::Rect cell = PopupCell(static_cast<int>(i));
                const bool current = static_cast<int>(i) == m_popupIndex;
                if (current) {
                    painter.Fill(cell, colors::kHighlight);
                }
                painter.Text({cell.X + 4, cell.Y, cell.Width - 5, cell.Height}, m_popup->Options()[i], m_font,
                             current ? colors::kHighlightText : colors::kText, lineFormat);
            }
        } else {
            for (std::size_t i = 0; i < Palette().size(); ++i) {
                const gfx::Rect cell = PopupCell(static_cast<int>(i));
                painter.Fill(cell, ArgbOf(Palette()[i]));
                // The swatch equal to the property's colour is framed in the highlight colour, the
                // others in the dark line colour.
                painter.Frame(cell, Palette()[i] == m_popup->GetColor() ? colors::kHighlight : colors::kDarkLine);
                if (static_cast<int>(i) == m_popupIndex) {
                    // Where the arrow keys are: a second frame round the swatch.
                    painter.Frame({cell.X - 1, cell.Y - 1, cell.Width + 2, cell.Height + 2}, colors::kText);
                }
            }
        }
    }
}

}  // namespace kelm::ui
