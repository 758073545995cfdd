/*
 * Tests PropertyGrid and PropertyGridProperty: parsing and formatting typed values, folding rows,
 * hit areas, in-place editing, spin buttons, drop-down lists and the colour palette, drawing, and
 * keyboard navigation. The fixture creates the grid under an Owner window and fills it with one
 * group. That group holds a colour, a float, a fixed choice list and a nested Offset group of two
 * integers. Messages are pumped before the tests run. Owner records every change notification
 * together with its control id and property, so the tests count notifications through it. Raw
 * pointers to the items are kept after ownership moves into the grid.
 */
#include "platform/ui/PropertyGrid.h"

#include <gtest/gtest.h>

#include "tests/platform/ui/DarkPixels.h"

#include "platform/ui/DialogKeys.h"
#include "platform/win/MessagePump.h"

namespace kelm::ui {
namespace {

using Kind = PropertyGridProperty::Kind;
using Area = PropertyGrid::HitResult::Area;

// The grid's parent: records the change messages it gets.
class Owner : public win::Window {
public:
    // Each entry pairs the control id from wParam with the property from lParam of one
    // WM_PROPERTYCHANGED.
    std::vector<std::pair<int, PropertyGridProperty*>> changes;
    ~Owner() override { Destroy(); }

protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == WM_PROPERTYCHANGED) {
            changes.emplace_back(static_cast<int>(wParam), reinterpret_cast<PropertyGridProperty*>(lParam));
        }
        // The message still reaches the base handler after it is recorded.
        return Window::WindowProc(message, wParam, lParam);
    }
};

class PropertyGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(owner.CreateTopLevel(500, 400, "owner"));
        // The id is set before the window is created; change messages carry it, and the tests
        // check it as 207.
        grid.SetControlId(207);
        ASSERT_TRUE(grid.CreateChild(win::WindowParent::OfWindow(&owner), {10, 10, 400, 300}));
        // With a 200-pixel name column, the value rectangles start at x = 201.
        grid.SetLeftColumnWidth(200);
        grid.EnableHeaderCtrl(true, "Property", "Value");
        grid.EnableDescriptionArea(true);
        auto normal = PropertyGridProperty::MakeGroup("Normal");
        auto colorItem = PropertyGridProperty::MakeColor("Pen Color", 0x00302010, "Set the pen color.");
        // The pointer is taken before the unique_ptr moves into the group; afterwards the grid
        // owns the item.
        color = colorItem.get();
        normal->AddSubItem(std::move(colorItem));
        auto widthItem = PropertyGridProperty::MakeFloat("Pen Width", 0.5f, "Set the pen width.");
        width = widthItem.get();
        normal->AddSubItem(std::move(widthItem));
        auto modeItem = PropertyGridProperty::MakeChoice("Writing Mode", "Disable", "Writing mode");
        for (const char* option : {"Disable", "Write", "Edit"}) modeItem->AddOption(option);
        // A fixed choice can only be picked from its list, never typed, which is why
        // BeginEdit(mode) fails later on.
        modeItem->AllowEdit(false);
        mode = modeItem.get();
        normal->AddSubItem(std::move(modeItem));
        // Offset's formatted value joins its children's values, giving "-12, 7" in the fold test.
        auto offset = PropertyGridProperty::MakeGroup("Offset", true);
        offsetGroup = offset.get();
        auto xItem = PropertyGridProperty::MakeInteger("X", -12, "X");
        // Spin range -1000 to 1000; the spin test steps from -12 and checks the top limit of 1000.
        xItem->EnableSpinControl(true, -1000, 1000);
        x = xItem.get();
        offset->AddSubItem(std::move(xItem));
        offset->AddSubItem(PropertyGridProperty::MakeInteger("Y", 7, "Y"));
        normal->AddSubItem(std::move(offset));
        group = grid.AddProperty(std::move(normal));
        // Messages are pumped before any test reads row rectangles or hit tests.
        win::PumpMessages();
    }

    gfx::Rect ValueRect(const PropertyGridProperty* item) const { return grid.GetValueRect(item); }
    // Press and release at one point, then pump so the grid has acted on both before the caller
    // checks.
    void ClickAt(int px, int py) {
        grid.InjectMouse(win::WM_LBUTTONDOWN, px, py, win::MK_LBUTTON);
        grid.InjectMouse(win::WM_LBUTTONUP, px, py, 0);
        win::PumpMessages();
    }
    // dx is measured from the value rectangle's left edge, at the row's vertical middle; 6 hits a
    // colour's swatch and 100 hits its text.
    void ClickValue(const PropertyGridProperty* item, int dx = 40) {
        const gfx::Rect r = ValueRect(item);
        ClickAt(r.X + dx, r.Y + r.Height / 2);
    }

    Owner owner;
    PropertyGrid grid;
    PropertyGridProperty* group = nullptr;
    PropertyGridProperty* color = nullptr;
    PropertyGridProperty* width = nullptr;
    PropertyGridProperty* mode = nullptr;
    PropertyGridProperty* offsetGroup = nullptr;
    PropertyGridProperty* x = nullptr;
};

TEST(PropertyGridProperty, ValuesPrintAndReadTheSameInEveryLocaleAndRefuseWhatDoesNotFit) {
    auto integer = PropertyGridProperty::MakeInteger("X", 0, "");
    integer->EnableSpinControl(true, -1000, 1000);
    auto real = PropertyGridProperty::MakeFloat("Zoom", 1.0f, "");
    auto colour = PropertyGridProperty::MakeColor("C", 0xFF302010, "");
    auto choice = PropertyGridProperty::MakeChoice("M", "Write", "");
    choice->AddOption("Write");
    choice->AddOption("Edit");
    choice->AllowEdit(false);
    EXPECT_EQ(colour->GetColor(), 0x302010u);  // the grid's colours carry no alpha
    // The text lists red, green, blue, while the stored value keeps red in the low byte: 0x302010
    // prints as "16, 32, 48".
    EXPECT_EQ(colour->FormatValue(), "16, 32, 48");
    struct Case {
        PropertyGridProperty* item;
        const char* text;
        bool read;
        const char* shown;  // the value afterwards
    };
    // Each case parses a text into its item and then checks the formatted value; a refused text
    // leaves the previous value. For example, "1001" is past the spin range, so the integer keeps
    // -1000 from the case before. The float refuses nan, infinity, values beyond float range and a
    // comma as the decimal mark.
    const Case cases[] = {
        {integer.get(), "40", true, "40"},       {integer.get(), " -1000 ", true, "-1000"},
        {integer.get(), "1001", false, "-1000"}, {integer.get(), "4x", false, "-1000"},
        {integer.get(), "", false, "-1000"},     {real.get(), "2.5", true, "2.5"},
        {real.get(), "500", true, "500"},        {real.get(), "nan", false, "500"},
        {real.get(), "inf", false, "500"},       {real.get(), "1e40", false, "500"},
        {real.get(), "0,5", false, "500"},       {colour.get(), "1, 2, 3", true, "1, 2, 3"},
        {colour.get(), "#102030", true, "16, 32, 48"}, {colour.get(), "256, 0, 0", false, "16, 32, 48"},
        {colour.get(), "1, 2", false, "16, 32, 48"},   {choice.get(), "Edit", true, "Edit"},
        {choice.get(), "Fly", false, "Edit"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.item->ParseValue(c.text), c.read) << c.item->GetName() << " " << c.text;
        EXPECT_EQ(c.item->FormatValue(), c.shown) << c.item->GetName() << " " << c.text;
    }
    // "#102030" read as 16, 32, 48 equals the colour the item was made with, less its alpha.
    EXPECT_EQ(colour->GetColor(), 0x302010u);
    EXPECT_TRUE(real->IsModified());
    real->ResetOriginalValue();
    EXPECT_FALSE(real->IsModified());
}

TEST_F(PropertyGridTest, RowsFoldAndAValueListShowsItsItemsTogether) {
    const std::vector<PropertyGrid::Row> rows = grid.VisibleRows();
    // Seven rows while everything is open: Normal, its three items, Offset, X and Y.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].property, group);
    EXPECT_EQ(rows[4].property, offsetGroup);
    // X is at depth 2, inside Offset, which is inside Normal.
    EXPECT_EQ(rows[5].depth, 2);
    EXPECT_EQ(offsetGroup->FormatValue(), "-12, 7");
    EXPECT_EQ(grid.FindItemByName("Y")->GetInteger(), 7);
    EXPECT_EQ(ValueRect(width).X, 201);
    // Each depth level indents by one row height; for example, with 20-pixel rows, Offset at depth
    // 1 has its expander from x = 20.
    const int indent = rows[4].depth * rows[4].rect.Height;
    EXPECT_EQ(grid.HitTest(indent + 3, rows[4].rect.Y + 3).area, Area::Expander);
    // One more row height in, past the expander, is the name.
    EXPECT_EQ(grid.HitTest(indent + rows[4].rect.Height + 5, rows[4].rect.Y + 3).area, Area::Name);
    EXPECT_EQ(grid.HitTest(250, rows[4].rect.Y + 3).area, Area::Value);
    ClickAt(indent + 3, rows[4].rect.Y + 3);  // the expander folds the group
    EXPECT_FALSE(offsetGroup->IsExpanded());
    // Folding Offset hides X and Y, so seven rows become five.
    EXPECT_EQ(grid.VisibleRows().size(), 5u);
    // At x = 3, the top row's expander at depth 0 folds Normal, leaving only that row.
    ClickAt(3, rows[0].rect.Y + 3);
    EXPECT_EQ(grid.VisibleRows().size(), 1u);
    // y = 2 lies in the header, and y = 295 lies in the description area at the bottom of the
    // 300-pixel grid.
    EXPECT_EQ(grid.HitTest(5, 2).area, Area::Header);
    EXPECT_EQ(grid.HitTest(5, 295).area, Area::Description);
}

TEST_F(PropertyGridTest, TypedValuesAreStoredAndReportedOnlyWhenTheyChange) {
    ClickValue(width);
    ASSERT_EQ(grid.GetEditedProperty(), width);
    // Clicking a value starts an edit whose text is the formatted value.
    EXPECT_EQ(grid.GetEditText(), "0.5");
    grid.SetEditText("0.25");
    EXPECT_TRUE(grid.EndEdit(true));
    EXPECT_EQ(width->GetFloat(), 0.25f);
    EXPECT_TRUE(width->IsModified());
    ASSERT_EQ(owner.changes.size(), 1u);
    // One message, carrying the control id and the edited item.
    EXPECT_EQ(owner.changes[0], (std::pair<int, PropertyGridProperty*>{207, width}));

    ASSERT_TRUE(grid.BeginEdit(width));
    grid.SetEditText("0.25");
    EXPECT_TRUE(grid.EndEdit(true));  // the same value: no message
    ASSERT_TRUE(grid.BeginEdit(width));
    grid.SetEditText("wide");
    EXPECT_FALSE(grid.EndEdit(true));  // refused: the value stays
    ASSERT_TRUE(grid.BeginEdit(width));
    grid.SetEditText("0.75");
    EXPECT_TRUE(grid.EndEdit(false));  // dropped
    EXPECT_EQ(width->GetFloat(), 0.25f);
    // Still one message: the unchanged value, the refused text and the dropped edit sent nothing.
    EXPECT_EQ(owner.changes.size(), 1u);
    EXPECT_FALSE(grid.BeginEdit(mode));  // no free text for a fixed choice
    // A group has no value that can be typed either.
    EXPECT_FALSE(grid.BeginEdit(group));
}

TEST_F(PropertyGridTest, SpinButtonsStepWithinTheRange) {
    ClickValue(x);  // selects the row; the spin buttons show
    const gfx::Rect r = ValueRect(x);
    // The rightmost pixels of the value hold the spin buttons: up in the top half, down in the
    // bottom half.
    EXPECT_EQ(grid.HitTest(r.X + r.Width - 4, r.Y + 2).area, Area::SpinUp);
    ClickAt(r.X + r.Width - 4, r.Y + 2);
    ClickAt(r.X + r.Width - 4, r.Y + 2);
    // Two steps up from -12 give -10; one step down then gives -11, and each step sends one
    // message.
    EXPECT_EQ(x->GetInteger(), -10);
    ClickAt(r.X + r.Width - 4, r.Y + r.Height - 2);
    EXPECT_EQ(x->GetInteger(), -11);
    EXPECT_EQ(owner.changes.size(), 3u);
    x->SetInteger(1000);
    // At the top of the range, a step up must not move the value past 1000.
    EXPECT_FALSE(grid.Spin(x, 1) && x->GetInteger() != 1000);
    EXPECT_EQ(x->GetInteger(), 1000);
    // No message for the step, and none for SetInteger either: only changes made through the grid
    // are reported.
    EXPECT_EQ(owner.changes.size(), 3u);
}

TEST_F(PropertyGridTest, ChoicesAndColoursArePickedFromTheirPopups) {
    ClickValue(mode);
    ASSERT_EQ(grid.GetPopupProperty(), mode);
    const gfx::Rect r = ValueRect(mode);
    const int rowHeight = r.Height;
    // The list opens 2 pixels below the value with one row per option, so one row into it is
    // option 1, "Write".
    const PropertyGrid::HitResult option = grid.HitTest(r.X + 10, r.Y + r.Height + 2 + rowHeight);
    EXPECT_EQ(option.area, Area::ListOption);
    EXPECT_EQ(option.index, 1);
    ClickAt(r.X + 10, r.Y + r.Height + 2 + rowHeight);
    EXPECT_EQ(mode->GetText(), "Write");
    // Picking an option closes the list.
    EXPECT_EQ(grid.GetPopupProperty(), nullptr);

    ClickValue(color, 6);  // the swatch
    ASSERT_EQ(grid.GetPopupProperty(), color);
    // Chooses palette swatch 13 as if it were clicked in the popup.
    grid.ChooseSwatch(13);
    EXPECT_EQ(color->GetColor(), PropertyGrid::Palette()[13]);
    ClickValue(color, 100);  // the text
    EXPECT_EQ(grid.GetEditedProperty(), color);
    grid.SetEditText("#FF0000");
    grid.EndEdit(true);
    // "#FF0000" is red first in the text, so red lands in the low byte of the stored value.
    EXPECT_EQ(color->GetColor(), 0x0000FFu);
    // Three messages: the option, the swatch and the typed colour.
    EXPECT_EQ(owner.changes.size(), 3u);
}

TEST_F(PropertyGridTest, DrawsTheHeaderTheRowsAndTheDescription) {
    // Selecting Pen Width, row 2, so its name is drawn in the selection colour checked below.
    grid.SetCurSel(width);
    grid.UpdateWindow();
    const gfx::Bitmap& pixels = *grid.GetBackBuffer();
    const auto inkIn = [&](const gfx::Rect& area) { return testing::DarkPixelsIn(pixels, area); };
    const std::vector<PropertyGrid::Row> rows = grid.VisibleRows();
    EXPECT_GT(inkIn({0, 0, 200, rows[0].rect.Y}), 10);               // "Property"
    EXPECT_GT(inkIn(ValueRect(color)), 10);                          // the swatch and "16, 32, 48"
    // The bottom 60 pixels of the 300-pixel grid hold the description.
    EXPECT_GT(inkIn({0, 240, 400, 60}), 20);                         // the description
    EXPECT_EQ(pixels.Row(rows[2].rect.Y + 3)[60], 0xFF0078D7u);      // the selected name
}

// A key as a dialog hands it to its focused control: only one it asks for.
bool Key(PropertyGrid& grid, int key, unsigned modifiers = 0) {
    // modifiers travel in lParam for both messages; the return value tells whether the key was
    // delivered.
    if ((grid.SendMessage(WM_GETDLGCODE, static_cast<win::WPARAM>(key), modifiers) & DLGC_WANTMESSAGE) == 0) {
        return false;
    }
    grid.SendMessage(WM_KEYDOWN, static_cast<win::WPARAM>(key), modifiers);
    return true;
}

TEST_F(PropertyGridTest, TheArrowKeysMoveThroughTheRowsAndTheDropDownList) {
    EXPECT_FALSE(Key(grid, VK_RETURN));  // the dialog's default button
    EXPECT_FALSE(Key(grid, VK_TAB));
    EXPECT_FALSE(Key(grid, VK_ESCAPE));
    // With nothing selected, Down selects the first row.
    ASSERT_TRUE(Key(grid, VK_DOWN));
    EXPECT_EQ(grid.GetCurSel(), group);
    Key(grid, VK_UP);
    EXPECT_EQ(grid.GetCurSel(), group);  // no further than the first row
    // Left folds the selected group, and Right opens it again.
    Key(grid, VK_LEFT);
    EXPECT_EQ(grid.VisibleRows().size(), 1u);
    Key(grid, VK_RIGHT);
    EXPECT_EQ(grid.VisibleRows().size(), 7u);
    // Three Down presses: Pen Color, Pen Width, Writing Mode.
    for (int i = 0; i < 3; ++i) Key(grid, VK_DOWN);
    ASSERT_EQ(grid.GetCurSel(), mode);
    // Alt+Down opens the selected row's list at its current option.
    ASSERT_TRUE(Key(grid, VK_DOWN, kKeyAlt));
    ASSERT_EQ(grid.GetPopupProperty(), mode);
    EXPECT_EQ(grid.GetPopupIndex(), 0);  // "Disable", the value
    EXPECT_TRUE(Key(grid, VK_RETURN));   // the list's now
    EXPECT_EQ(grid.GetPopupProperty(), nullptr);
    EXPECT_TRUE(owner.changes.empty());  // the same option again changes nothing
    // F4 also opens the list; Down stops at option 2, the last.
    Key(grid, VK_F4);
    Key(grid, VK_DOWN);
    Key(grid, VK_DOWN);
    Key(grid, VK_DOWN);  // stays on the last option
    EXPECT_EQ(grid.GetPopupIndex(), 2);
    Key(grid, VK_UP);
    // Up to option 1, then Return picks "Write", which is the only change message so far.
    Key(grid, VK_RETURN);
    EXPECT_EQ(mode->GetText(), "Write");
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].second, mode);
    Key(grid, VK_F4);
    Key(grid, VK_DOWN);
    Key(grid, VK_ESCAPE);  // closes, chooses nothing
    EXPECT_EQ(grid.GetPopupProperty(), nullptr);
    EXPECT_EQ(mode->GetText(), "Write");
}

TEST_F(PropertyGridTest, PageUpPageDownHomeAndEndMoveAsInAList) {
    // Four of the seven rows fit: a page moves three, keeping the row it leaves in sight.
    grid.EnableHeaderCtrl(false);
    grid.EnableDescriptionArea(false);
    const int rowHeight = grid.VisibleRows().front().rect.Height;
    // A height of 4.5 rows: four whole rows fit, and the half row does not count.
    ASSERT_TRUE(grid.SetSize(400, 4 * rowHeight + rowHeight / 2));
    const std::vector<PropertyGrid::Row> rows = grid.VisibleRows();
    ASSERT_EQ(rows.size(), 7u);  // Normal, Pen Color, Pen Width, Writing Mode, Offset, X, Y
    const auto indexOf = [&](const PropertyGridProperty* item) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].property == item) return static_cast<int>(i);
        }
        return -1;
    };
    // from and to are indices into the seven rows. With nothing selected, Page Down and Home go to
    // the first row, and Page Up and End go to the last. From row 5, Page Down stops at row 6, the
    // last.
    const struct {
        int from;  // -1: nothing selected
        int key;
        int to;
    } cases[] = {
        {-1, VK_NEXT, 0}, {-1, VK_END, 6},  {-1, VK_HOME, 0}, {-1, VK_PRIOR, 6},
        {0, VK_NEXT, 3},  {3, VK_NEXT, 6},  {6, VK_NEXT, 6},  {5, VK_NEXT, 6},
        {6, VK_PRIOR, 3}, {2, VK_PRIOR, 0}, {0, VK_PRIOR, 0}, {4, VK_HOME, 0},
        {0, VK_HOME, 0},  {2, VK_END, 6},   {6, VK_END, 6},
    };
    for (const auto& c : cases) {
        // Each case sets its own starting row, independent of the case before.
        grid.SetCurSel(c.from < 0 ? nullptr : rows[static_cast<std::size_t>(c.from)].property);
        ASSERT_TRUE(Key(grid, c.key)) << c.key;
        EXPECT_EQ(indexOf(grid.GetCurSel()), c.to) << "from " << c.from << " key " << c.key;
    }
    EXPECT_FALSE(Key(grid, VK_HOME, kKeyControl));  // the dialog's, as Ctrl+arrows are
    // A list that is open: the ends of its choices.
    grid.SetCurSel(mode);
    // F4 opens the list at the current value, "Disable", which is option 0.
    ASSERT_TRUE(Key(grid, VK_F4));
    ASSERT_EQ(grid.GetPopupProperty(), mode);
    // In the open list, End and Page Down reach the last option and Home and Page Up reach the
    // first, while the selected row stays on Writing Mode.
    const struct {
        int key;
        int option;
    } listCases[] = {{VK_END, 2}, {VK_HOME, 0}, {VK_NEXT, 2}, {VK_PRIOR, 0}, {VK_NEXT, 2}};
    for (const auto& c : listCases) {
        ASSERT_TRUE(Key(grid, c.key));
        EXPECT_EQ(grid.GetPopupIndex(), c.option) << c.key;
        EXPECT_EQ(grid.GetCurSel(), mode) << c.key;
    }
    // Return picks option 2, "Edit".
    Key(grid, VK_RETURN);
    EXPECT_EQ(mode->GetText(), "Edit");
    // While a value is typed, the keys are the text field's.
    ASSERT_TRUE(grid.BeginEdit(width));
    EXPECT_FALSE(Key(grid, VK_HOME));
    EXPECT_FALSE(Key(grid, VK_END));
    EXPECT_FALSE(Key(grid, VK_NEXT));
    EXPECT_EQ(grid.GetEditedProperty(), width);
}

TEST_F(PropertyGridTest, KeysEditAValueAndPickAColour) {
    grid.SetCurSel(width);
    // F2 starts typing into the selected row's value.
    ASSERT_TRUE(Key(grid, VK_F2));
    ASSERT_EQ(grid.GetEditedProperty(), width);
    EXPECT_FALSE(Key(grid, VK_DOWN));  // the editor's
    grid.SetEditText("0.3");
    // Return commits the typed text; Escape, below, drops it.
    ASSERT_TRUE(Key(grid, VK_RETURN));
    EXPECT_EQ(width->GetFloat(), 0.3f);
    Key(grid, VK_F2);
    grid.SetEditText("0.9");
    ASSERT_TRUE(Key(grid, VK_ESCAPE));
    EXPECT_EQ(width->GetFloat(), 0.3f);
    EXPECT_EQ(grid.GetEditedProperty(), nullptr);
    // Losing the focus commits what is being typed.
    Key(grid, VK_F2);
    grid.SetEditText("0.4");
    grid.SendMessage(WM_SHOWFOCUS, 0, 0);
    EXPECT_EQ(width->GetFloat(), 0.4f);
    EXPECT_FALSE(grid.HasFocusMark());

    grid.SetCurSel(color);
    Key(grid, VK_F4);
    ASSERT_EQ(grid.GetPopupProperty(), color);
    EXPECT_EQ(grid.GetPopupIndex(), -1);  // 0x302010 is not in the palette
    // The first Right lands on swatch 0, the second moves to 1, Down adds a row of eight to reach
    // 9, and Left gives 8.
    Key(grid, VK_RIGHT);
    Key(grid, VK_RIGHT);
    Key(grid, VK_DOWN);
    Key(grid, VK_LEFT);
    EXPECT_EQ(grid.GetPopupIndex(), 8);  // the first arrow lands on the first swatch
    // Space picks the highlighted swatch.
    Key(grid, VK_SPACE);
    EXPECT_EQ(color->GetColor(), PropertyGrid::Palette()[8]);
    // Three messages: 0.3 committed by Return, 0.4 committed on focus loss, and the swatch.
    EXPECT_EQ(owner.changes.size(), 3u);
}

TEST_F(PropertyGridTest, AColoursTextIsEditedBesideItsSwatchNeverUnderIt) {
    const gfx::Rect value = grid.GetValueRect(color);
    const gfx::Rect edit = grid.GetEditRect(color);
    // The swatch is the square at the left of the value, as tall as the row less 6.
    EXPECT_GE(edit.X, value.X + 3 + value.Height);
    EXPECT_EQ(edit.X + edit.Width, value.X + value.Width);
    // A float's text field takes the whole value area.
    EXPECT_EQ(grid.GetEditRect(width), grid.GetValueRect(width));
    const gfx::Rect xValue = grid.GetValueRect(x);
    EXPECT_LT(grid.GetEditRect(x).Width, xValue.Width);  // the spin buttons keep their place
    // What is drawn while it is typed: the swatch, then the text right of it.
    ClickValue(color, 100);
    ASSERT_EQ(grid.GetEditedProperty(), color);
    grid.SetEditText("255, 255, 255");
    grid.UpdateWindow();
    const gfx::Bitmap& pixels = *grid.GetBackBuffer();
    const int swatchRight = value.X + 3 + value.Height;
    // Dark pixels just right of the swatch show that the typed text is drawn there.
    EXPECT_GT(testing::DarkPixelsIn(pixels, {swatchRight + 2, value.Y + 2, 60, value.Height - 4}), 10);
    // The edit is dropped, so the typed colour is never stored.
    grid.EndEdit(false);
}

}  // namespace
}  // namespace kelm::ui
