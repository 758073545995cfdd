#include "platform/ui/PropertyGrid.h"

#include <gtest/gtest.h>

#include "tests/platform/ui/DarkPixels.h"

#include "platform/win/MessagePump.h"

namespace kelm::ui {
namespace {

using Kind = PropertyGridProperty::Kind;
using Area = PropertyGrid::HitResult::Area;

// The grid's parent: records the change messages it gets.
class Owner : public win::Window {
public:
    std::vector<std::pair<int, PropertyGridProperty*>> changes;
    ~Owner() override { Destroy(); }

protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == WM_PROPERTYCHANGED) {
            changes.emplace_back(static_cast<int>(wParam), reinterpret_cast<PropertyGridProperty*>(lParam));
        }
        return Window::WindowProc(message, wParam, lParam);
    }
};

class PropertyGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(owner.CreateTopLevel(500, 400, "owner"));
        grid.SetControlId(207);
        ASSERT_TRUE(grid.CreateChild(win::WindowParent::OfWindow(&owner), {10, 10, 400, 300}));
        grid.SetLeftColumnWidth(200);
        grid.EnableHeaderCtrl(true, "Property", "Value");
        grid.EnableDescriptionArea(true);
        auto normal = PropertyGridProperty::MakeGroup("Normal");
        auto colorItem = PropertyGridProperty::MakeColor("Pen Color", 0x00302010, "Set the pen color.");
        color = colorItem.get();
        normal->AddSubItem(std::move(colorItem));
        auto widthItem = PropertyGridProperty::MakeFloat("Pen Width", 0.5f, "Set the pen width.");
        width = widthItem.get();
        normal->AddSubItem(std::move(widthItem));
        auto modeItem = PropertyGridProperty::MakeChoice("Writing Mode", "Disable", "Writing mode");
        for (const char* option : {"Disable", "Write", "Edit"}) modeItem->AddOption(option);
        modeItem->AllowEdit(false);
        mode = modeItem.get();
        normal->AddSubItem(std::move(modeItem));
        auto offset = PropertyGridProperty::MakeGroup("Offset", true);
        offsetGroup = offset.get();
        auto xItem = PropertyGridProperty::MakeInteger("X", -12, "X");
        xItem->EnableSpinControl(true, -1000, 1000);
        x = xItem.get();
        offset->AddSubItem(std::move(xItem));
        offset->AddSubItem(PropertyGridProperty::MakeInteger("Y", 7, "Y"));
        normal->AddSubItem(std::move(offset));
        group = grid.AddProperty(std::move(normal));
        win::PumpMessages();
    }

    gfx::Rect ValueRect(const PropertyGridProperty* item) const { return grid.GetValueRect(item); }
    void ClickAt(int px, int py) {
        grid.InjectMouse(win::WM_LBUTTONDOWN, px, py, win::MK_LBUTTON);
        grid.InjectMouse(win::WM_LBUTTONUP, px, py, 0);
        win::PumpMessages();
    }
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
    EXPECT_EQ(colour->FormatValue(), "16, 32, 48");
    struct Case {
        PropertyGridProperty* item;
        const char* text;
        bool read;
        const char* shown;  // the value afterwards
    };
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
    EXPECT_EQ(colour->GetColor(), 0x302010u);
    EXPECT_TRUE(real->IsModified());
    real->ResetOriginalValue();
    EXPECT_FALSE(real->IsModified());
}

TEST_F(PropertyGridTest, RowsFoldAndAValueListShowsItsItemsTogether) {
    const std::vector<PropertyGrid::Row> rows = grid.VisibleRows();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].property, group);
    EXPECT_EQ(rows[4].property, offsetGroup);
    EXPECT_EQ(rows[5].depth, 2);
    EXPECT_EQ(offsetGroup->FormatValue(), "-12, 7");
    EXPECT_EQ(grid.FindItemByName("Y")->GetInteger(), 7);
    EXPECT_EQ(ValueRect(width).X, 201);
    const int indent = rows[4].depth * rows[4].rect.Height;
    EXPECT_EQ(grid.HitTest(indent + 3, rows[4].rect.Y + 3).area, Area::Expander);
    EXPECT_EQ(grid.HitTest(indent + rows[4].rect.Height + 5, rows[4].rect.Y + 3).area, Area::Name);
    EXPECT_EQ(grid.HitTest(250, rows[4].rect.Y + 3).area, Area::Value);
    ClickAt(indent + 3, rows[4].rect.Y + 3);  // the expander folds the group
    EXPECT_FALSE(offsetGroup->IsExpanded());
    EXPECT_EQ(grid.VisibleRows().size(), 5u);
    ClickAt(3, rows[0].rect.Y + 3);
    EXPECT_EQ(grid.VisibleRows().size(), 1u);
    EXPECT_EQ(grid.HitTest(5, 2).area, Area::Header);
    EXPECT_EQ(grid.HitTest(5, 295).area, Area::Description);
}

TEST_F(PropertyGridTest, TypedValuesAreStoredAndReportedOnlyWhenTheyChange) {
    ClickValue(width);
    ASSERT_EQ(grid.GetEditedProperty(), width);
    EXPECT_EQ(grid.GetEditText(), "0.5");
    grid.SetEditText("0.25");
    EXPECT_TRUE(grid.EndEdit(true));
    EXPECT_EQ(width->GetFloat(), 0.25f);
    EXPECT_TRUE(width->IsModified());
    ASSERT_EQ(owner.changes.size(), 1u);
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
    EXPECT_EQ(owner.changes.size(), 1u);
    EXPECT_FALSE(grid.BeginEdit(mode));  // no free text for a fixed choice
    EXPECT_FALSE(grid.BeginEdit(group));
}

TEST_F(PropertyGridTest, SpinButtonsStepWithinTheRange) {
    ClickValue(x);  // selects the row; the spin buttons show
    const gfx::Rect r = ValueRect(x);
    EXPECT_EQ(grid.HitTest(r.X + r.Width - 4, r.Y + 2).area, Area::SpinUp);
    ClickAt(r.X + r.Width - 4, r.Y + 2);
    ClickAt(r.X + r.Width - 4, r.Y + 2);
    EXPECT_EQ(x->GetInteger(), -10);
    ClickAt(r.X + r.Width - 4, r.Y + r.Height - 2);
    EXPECT_EQ(x->GetInteger(), -11);
    EXPECT_EQ(owner.changes.size(), 3u);
    x->SetInteger(1000);
    EXPECT_FALSE(grid.Spin(x, 1) && x->GetInteger() != 1000);
    EXPECT_EQ(x->GetInteger(), 1000);
    EXPECT_EQ(owner.changes.size(), 3u);
}

TEST_F(PropertyGridTest, ChoicesAndColoursArePickedFromTheirPopups) {
    ClickValue(mode);
    ASSERT_EQ(grid.GetPopupProperty(), mode);
    const gfx::Rect r = ValueRect(mode);
    const int rowHeight = r.Height;
    const PropertyGrid::HitResult option = grid.HitTest(r.X + 10, r.Y + r.Height + 2 + rowHeight);
    EXPECT_EQ(option.area, Area::ListOption);
    EXPECT_EQ(option.index, 1);
    ClickAt(r.X + 10, r.Y + r.Height + 2 + rowHeight);
    EXPECT_EQ(mode->GetText(), "Write");
    EXPECT_EQ(grid.GetPopupProperty(), nullptr);

    ClickValue(color, 6);  // the swatch
    ASSERT_EQ(grid.GetPopupProperty(), color);
    grid.ChooseSwatch(13);
    EXPECT_EQ(color->GetColor(), PropertyGrid::Palette()[13]);
    ClickValue(color, 100);  // the text
    EXPECT_EQ(grid.GetEditedProperty(), color);
    grid.SetEditText("#FF0000");
    grid.EndEdit(true);
    EXPECT_EQ(color->GetColor(), 0x0000FFu);
    EXPECT_EQ(owner.changes.size(), 3u);
}

TEST_F(PropertyGridTest, DrawsTheHeaderTheRowsAndTheDescription) {
    grid.SetCurSel(width);
    grid.UpdateWindow();
    const gfx::Bitmap& pixels = *grid.GetBackBuffer();
    const auto inkIn = [&](const gfx::Rect& area) { return testing::DarkPixelsIn(pixels, area); };
    const std::vector<PropertyGrid::Row> rows = grid.VisibleRows();
    EXPECT_GT(inkIn({0, 0, 200, rows[0].rect.Y}), 10);               // "Property"
    EXPECT_GT(inkIn(ValueRect(color)), 10);                          // the swatch and "16, 32, 48"
    EXPECT_GT(inkIn({0, 240, 400, 60}), 20);                         // the description
    EXPECT_EQ(pixels.Row(rows[2].rect.Y + 3)[60], 0xFF0078D7u);      // the selected name
}

TEST_F(PropertyGridTest, AColoursTextIsEditedBesideItsSwatchNeverUnderIt) {
    const gfx::Rect value = grid.GetValueRect(color);
    const gfx::Rect edit = grid.GetEditRect(color);
    // The swatch is the square at the left of the value, as tall as the row less 6.
    EXPECT_GE(edit.X, value.X + 3 + value.Height);
    EXPECT_EQ(edit.X + edit.Width, value.X + value.Width);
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
    EXPECT_GT(testing::DarkPixelsIn(pixels, {swatchRight + 2, value.Y + 2, 60, value.Height - 4}), 10);
    grid.EndEdit(false);
}

}  // namespace
}  // namespace kelm::ui
