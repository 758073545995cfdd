/*
 * Runs the pen control's property frame on a real GTK display and drives it with faked pointer and
 * key input. A fixture installs a fake control under id 7, a lookup that finds it, and a factory
 * for the two pen pages. Each test then runs the frame modally through OleCreatePropertyFrame
 * while a ScopedModalDriver callback acts on the open frame. The callback waits for keyboard or
 * screen readiness before input and pumps until each effect shows. It checks the grid and the fake
 * control, whose recorded writes give which properties reached it and in what order.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "control/CKELMPenPropActionPage.h"
#include "control/CKELMPenPropPage.h"
#include "platform/ui/GtkTextEditor.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/PropertyFrame.h"
#include "platform/win/MessagePump.h"
#include "resources/dialogs/DialogResources.h"
#include "tests/control/DialogOnScreen.h"
#include "tests/control/FakePageControl.h"
#include "tests/control/XTestKeyboard.h"
#include "tests/platform/ui/GLibWarnings.h"
#include "tests/platform/win/GtkTestSupport.h"

namespace kelm {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
namespace wt = win::testing;

// GTK is started once for the suite. Each test's control and hooks are installed in SetUp and
// removed in TearDown, so no frame can reach a control from an earlier test.
class PropertyFrameOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(wt::StartGtk());
        // From here on, GLib warnings count as test failures.
        ui::testing::FailTestsOnGLibWarnings();
    }
    void SetUp() override {
        // The key 7 matches the id the control was made with, so the page lookup finds this
        // control.
        testing::Controls()[7] = control.Get();
        SetPageControlLookup(&testing::Lookup);
        // The factory relies on *page being null on entry: any class id other than the two pen
        // pages leaves it null and gets REGDB_E_CLASSNOTREG.
        ui::SetPropertyPageFactory([](const com::CLSID& clsid, ui::IPropertyPage** page) -> com::HRESULT {
            if (clsid == CKELMPenPropPage::kClsid) *page = CKELMPenPropPage::CreateObject().Detach();
            if (clsid == CKELMPenPropActionPage::kClsid) *page = CKELMPenPropActionPage::CreateObject().Detach();
            return *page != nullptr ? com::S_OK : com::REGDB_E_CLASSNOTREG;
        });
    }
    void TearDown() override {
        // Emptying the map and resetting both hooks keeps a finished test's control and pages out
        // of the next test.
        testing::Controls().clear();
        SetPageControlLookup(nullptr);
        ui::SetPropertyPageFactory(nullptr);
    }

    // A press and release of the real pointer at a client point of the window.
    static void ClickAt(const win::Window& window, int x, int y) {
        // Move, press and release are separate events with pumping between them, so the widget
        // handles each one. A failing ASSERT here returns only from this helper, not from the
        // test.
        ASSERT_TRUE(wt::FakePointerMove(window, x, y));
        win::PumpFor(milliseconds(40));
        wt::FakeButton(1, true);
        win::PumpFor(milliseconds(40));
        wt::FakeButton(1, false);
        win::PumpFor(milliseconds(60));
    }

    com::ComPtr<testing::FakeControl> control = com::MakeCom<testing::FakeControl>(7);
};

// A mode picked from the grid's drop-down list by mouse and a width typed into its entry are each
// written to the control as soon as they are chosen. Apply stays disabled throughout.
TEST_F(PropertyFrameOnScreen, AWritingModePickedAndAWidthTypedReachTheControlAtOnce) {
    control->background = 0xFFFFE0C0;
    control->pen = 0xFF2040A0;
    control->moveX = 12.0f;
    bool picked = false;
    ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
        auto& frame = static_cast<ui::PropertyFrame&>(dialog);
        auto& page = *static_cast<CKELMPenPropPage*>(frame.GetPage(0));
        ui::PropertyGrid& grid = page.GetGrid();
        ASSERT_TRUE(testing::WaitForKeyboard(frame));
        ui::PropertyGridProperty* mode = grid.FindItemByName("Writing Mode");
        const gfx::Rect value = grid.GetValueRect(mode);
        // The click lands 30 pixels into the value cell at its vertical middle, which must open
        // the mode's list popup.
        ClickAt(grid, value.X + 30, value.Y + value.Height / 2);
        ASSERT_TRUE(win::PumpUntil([&] { return grid.GetPopupProperty() == mode; }, seconds(10)));
        int editY = -1;
        // The scan goes down one pixel row at a time from just below the value cell to the first
        // row that hit-tests as list option 2. editY is set 3 pixels below that row so the click
        // falls inside the option, and the loop stops once editY is set.
        for (int y = value.Y + value.Height; y < grid.GetClientHeight() && editY < 0; ++y) {
            const ui::PropertyGrid::HitResult hit = grid.HitTest(value.X + 30, y);
            if (hit.area == ui::PropertyGrid::HitResult::Area::ListOption && hit.index == 2) editY = y + 3;
        }
        // If option 2 was never found, editY is still -1 and the test stops here.
        ASSERT_GT(editY, 0);
        // The popup must be drawn before it is saved or clicked.
        ASSERT_TRUE(testing::WaitForScreen(grid));
        testing::MaybeSaveScreenshot(frame, "property-frame.png");
        ClickAt(grid, value.X + 30, editY);
        // Option 2 shows as "Edit", and the control's m_mode becomes 2.
        ASSERT_TRUE(win::PumpUntil([&] { return mode->GetText() == "Edit"; }, seconds(10)));
        picked = true;
        EXPECT_EQ(control->m_mode, 2);  // at once: the pages have no apply step
        EXPECT_FALSE(frame.IsApplyEnabled());
        // A value typed into the grid's entry.
        ui::PropertyGridProperty* width = grid.FindItemByName("Pen Width");
        const gfx::Rect widthValue = grid.GetValueRect(width);
        ClickAt(grid, widthValue.X + 30, widthValue.Y + widthValue.Height / 2);
        ASSERT_TRUE(win::PumpUntil([&] { return grid.GetEditedProperty() == width; }, seconds(10)));
        // The entry must be drawn before keys are sent to it.
        ASSERT_TRUE(testing::WaitForScreen(grid));  // the entry is on the screen
        // The width counts as committed once the grid reports no edited property.
        testing::FakeTypeLine("0.75");
        ASSERT_TRUE(win::PumpUntil([&] { return grid.GetEditedProperty() == nullptr; }, seconds(10)));
        EXPECT_EQ(width->GetFloat(), 0.75f);
        EXPECT_EQ(control->width, 0.75f);
        // OK is clicked at its centre, and the frame must end so that OleCreatePropertyFrame can
        // return.
        const gfx::Rect ok = frame.FindControl(ui::IDOK)->rect;
        ClickAt(frame, ok.X + ok.Width / 2, ok.Y + ok.Height / 2);
        EXPECT_TRUE(win::PumpUntil([&] { return frame.IsEnded(); }, seconds(10)));
    });
    const com::CLSID pages[] = {CKELMPenPropPage::kClsid, CKELMPenPropActionPage::kClsid};
    com::IUnknown* objects[] = {control->GetUnknown()};
    // This call runs the frame modally and returns only after the callback has ended it. The
    // checks after it show the values survive OK.
    EXPECT_EQ(ui::OleCreatePropertyFrame(nullptr, 10, 10, "KELMPen ", 1, objects, 2, pages, 0x0804), com::S_OK);
    EXPECT_TRUE(picked);
    EXPECT_EQ(control->m_mode, 2);
    EXPECT_EQ(control->width, 0.75f);
    // Exactly two writes are recorded, mode then width, so clicking OK writes nothing further.
    EXPECT_EQ(control->writes, (std::vector<com::DISPID>{kDispidWritingMode, kDispidPenWidth}));
}

// The end of typing that an entry posted as it was left, handled only after
// the next entry opened, leaves that one open; the open entry's own end
// closes it.
TEST_F(PropertyFrameOnScreen, AnEndOfTypingFromAClosedEntryLeavesTheNextOneOpen) {
    bool checked = false;
    ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
        auto& frame = static_cast<ui::PropertyFrame&>(dialog);
        auto& page = *static_cast<CKELMPenPropPage*>(frame.GetPage(0));
        ui::PropertyGrid& grid = page.GetGrid();
        ASSERT_TRUE(testing::WaitForKeyboard(frame));
        ui::PropertyGridProperty* width = grid.FindItemByName("Pen Width");
        ui::PropertyGridProperty* background = grid.FindItemByName("Background Color");
        // postEnd posts the grid's end-of-edit message with kEditorLeft as wParam and a given
        // editor serial as lParam.
        const auto postEnd = [&](std::uint64_t serial) {
            win::PostMessage(grid.GetHandle(), ui::PropertyGrid::kMsgEndEdit, ui::kEditorLeft,
                             static_cast<win::LPARAM>(serial));
        };
        // Opening the background editor while the width editor is open gives a new serial. The
        // width editor's serial is kept so a stale end can be posted later.
        ASSERT_TRUE(grid.BeginEdit(width));
        const std::uint64_t closed = grid.GetEditorSerial();
        ASSERT_TRUE(grid.BeginEdit(background));
        ASSERT_NE(grid.GetEditorSerial(), closed);
        postEnd(closed);
        win::PumpMessages();
        // The stale end is handled after the background entry opened, yet background stays edited
        // because the serial does not match.
        EXPECT_EQ(grid.GetEditedProperty(), background);
        // An end carrying the current serial does close the entry.
        postEnd(grid.GetEditorSerial());
        EXPECT_TRUE(win::PumpUntil([&] { return grid.GetEditedProperty() == nullptr; }, seconds(10)));
        checked = true;
        // Escape ends the frame so the modal call can return.
        testing::FakeKey(testing::TestKey::Escape);
        EXPECT_TRUE(win::PumpUntil([&] { return frame.IsEnded(); }, seconds(10)));
    });
    const com::CLSID pages[] = {CKELMPenPropPage::kClsid, CKELMPenPropActionPage::kClsid};
    com::IUnknown* objects[] = {control->GetUnknown()};
    EXPECT_EQ(ui::OleCreatePropertyFrame(nullptr, 10, 10, "KELMPen ", 1, objects, 2, pages, 0x0804), com::S_OK);
    EXPECT_TRUE(checked);
}

// Drives the page with keys alone. Down and F4 choose a writing mode from the list, and Up and F2
// open the background colour for typing. Tab, Right, Space and modified Tabs then move through the
// frame's buttons, its tabs and the action page's buttons.
TEST_F(PropertyFrameOnScreen, TheKeyboardEditsThePageAndMovesThroughTheFrame) {
    using testing::Stroke;
    using testing::TestKey;
    control->background = 0xFFFFE0C0;
    int abouts = 0;
    ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
        auto& frame = static_cast<ui::PropertyFrame&>(dialog);
        auto& page = *static_cast<CKELMPenPropPage*>(frame.GetPage(0));
        auto& action = *static_cast<CKELMPenPropActionPage*>(frame.GetPage(1));
        ui::PropertyGrid& grid = page.GetGrid();
        ASSERT_TRUE(testing::WaitForKeyboard(frame));
        EXPECT_TRUE(grid.HasFocusMark());  // the page's first control
        ui::PropertyGridProperty* mode = grid.FindItemByName("Writing Mode");
        ui::PropertyGridProperty* background = grid.FindItemByName("Background Color");
        // A writing mode from the list: at once.
        testing::FakeKeys(std::vector<Stroke>(6, Stroke{TestKey::Down}));
        ASSERT_TRUE(win::PumpUntil([&] { return grid.GetCurSel() == mode; }, seconds(10)));
        testing::FakeKey(TestKey::F4);
        ASSERT_TRUE(win::PumpUntil([&] { return grid.GetPopupProperty() == mode; }, seconds(10)));
        ASSERT_TRUE(testing::WaitForScreen(grid));
        testing::MaybeSaveScreenshot(frame, "property-frame-list-keyboard.png");
        // Down then Return picks the next option, which must set m_mode to 2.
        testing::FakeKeys({{TestKey::Down}, {TestKey::Return}});
        ASSERT_TRUE(win::PumpUntil([&] { return control->m_mode == 2; }, seconds(10)));
        // A colour typed beside its swatch, which stays in sight.
        testing::FakeKeys(std::vector<Stroke>(4, Stroke{TestKey::Up}));
        ASSERT_TRUE(win::PumpUntil([&] { return grid.GetCurSel() == background; }, seconds(10)));
        testing::FakeKey(TestKey::F2);
        ASSERT_TRUE(win::PumpUntil([&] { return grid.GetEditedProperty() == background; }, seconds(10)));
        ASSERT_TRUE(testing::WaitForScreen(grid));
        const gfx::Rect value = grid.GetValueRect(background);
        // The sampled point is 3 pixels plus half a row height into the value cell, at its middle
        // height. While typing, its pixel must equal the low three bytes of the background set
        // above.
        const int swatchX = value.X + 3 + value.Height / 2;
        const int swatchY = value.Y + value.Height / 2;
        EXPECT_EQ(wt::ScreenPixel(grid, swatchX, swatchY), 0xFFE0C0);  // not under the typed text
        testing::MaybeSaveScreenshot(frame, "property-frame-colour-edit.png");
        // The typed triple must reach the control as 0xFF0000FF, and the swatch must redraw as
        // 0x0000FF.
        testing::FakeTypeLine("0, 0, 255");
        ASSERT_TRUE(win::PumpUntil([&] { return control->background == 0xFF0000FFu; }, seconds(10)));
        EXPECT_TRUE(win::PumpUntil([&] { return wt::ScreenPixel(grid, swatchX, swatchY) == 0x0000FF; }, seconds(10)));
        // Tab: the frame's buttons, then the tabs (Apply is disabled); Right: the action page.
        testing::FakeKey(TestKey::Tab);
        ASSERT_TRUE(win::PumpUntil([&] { return frame.GetFocusedControl() == ui::IDOK; }, seconds(10)));
        testing::FakeKeys({{TestKey::Tab}, {TestKey::Tab}, {TestKey::Right}});
        ASSERT_TRUE(win::PumpUntil([&] { return frame.GetActivePage() == 1; }, seconds(10)));
        EXPECT_EQ(frame.GetFocusedControl(), ui::IDC_TABCONTROL);
        // The action page fills its panel: once its About button shows, the
        // panel is grey to its corner (the frame under it is white).
        ui::Dialog& actionDialog = action.GetDialog();
        // The action page's dialog must occupy exactly the frame's page rectangle.
        EXPECT_EQ(actionDialog.GetRect(), frame.GetPageRect());
        const gfx::Rect about = actionDialog.FindControl(IDC_BUTTON_ABOUT)->rect;
        ASSERT_TRUE(testing::WaitForScreen(actionDialog));
        EXPECT_EQ(wt::ScreenPixel(actionDialog, about.X + 3, about.Y + 3), 0xE1E1E1);
        const gfx::Rect panel = frame.GetPageRect();
        EXPECT_EQ(wt::ScreenPixel(frame, panel.X + panel.Width - 2, panel.Y + panel.Height - 2), 0xF0F0F0);
        EXPECT_EQ(wt::ScreenPixel(frame, panel.X + panel.Width - 2, panel.Y + 2), 0xF0F0F0);
        testing::MaybeSaveScreenshot(frame, "property-frame-action-page.png");
        // Two Tabs from the tab control reach the action page's About button.
        testing::FakeKeys({{TestKey::Tab}, {TestKey::Tab}});
        ASSERT_TRUE(
            win::PumpUntil([&] { return actionDialog.GetFocusedControl() == IDC_BUTTON_ABOUT; }, seconds(10)));
        {
            // This nested driver handles the About box that Space opens and closes it with Escape.
            // Its scope ends before the frame is driven again, and abouts shows it ran once.
            ui::ScopedModalDriver about([&](ui::Dialog& aboutDialog) {
                ++abouts;
                ASSERT_TRUE(testing::WaitForKeyboard(aboutDialog));
                testing::FakeKey(TestKey::Escape);
                EXPECT_TRUE(win::PumpUntil([&] { return aboutDialog.IsEnded(); }, seconds(10)));
            });
            testing::FakeKey(TestKey::Space);
            ASSERT_TRUE(win::PumpUntil([&] { return abouts == 1; }, seconds(10)));
        }
        // After the About box is gone, the frame must take keys again before the next Tab.
        ASSERT_TRUE(testing::WaitForKeyboard(frame));
        // Tab with this flag set moves from About to the test-file button.
        testing::FakeKey(TestKey::Tab, true);
        ASSERT_TRUE(
            win::PumpUntil([&] { return actionDialog.GetFocusedControl() == IDC_BUTTON_TESTFILE; }, seconds(10)));
        // Tab with the other flag set switches back to page 0, with focus on the tab control.
        testing::FakeKey(TestKey::Tab, false, true);
        ASSERT_TRUE(win::PumpUntil([&] { return frame.GetActivePage() == 0; }, seconds(10)));
        EXPECT_EQ(frame.GetFocusedControl(), ui::IDC_TABCONTROL);
        testing::FakeKey(TestKey::Escape);
        EXPECT_TRUE(win::PumpUntil([&] { return frame.IsEnded(); }, seconds(10)));
    });
    const com::CLSID pages[] = {CKELMPenPropPage::kClsid, CKELMPenPropActionPage::kClsid};
    com::IUnknown* objects[] = {control->GetUnknown()};
    EXPECT_EQ(ui::OleCreatePropertyFrame(nullptr, 10, 10, "KELMPen ", 1, objects, 2, pages, 0x0804), com::S_OK);
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(control->m_mode, 2);
    // Only mode and background were written, in that order.
    EXPECT_EQ(control->writes, (std::vector<com::DISPID>{kDispidWritingMode, kDispidBackgroundColor}));
}

// The x and y passed to OleCreatePropertyFrame are taken from the owner window's screen origin, or
// as screen coordinates when the owner is null. With the owner at screen (ox, oy), the case (130,
// 25) expects the frame at (ox + 130, oy + 25).
TEST_F(PropertyFrameOnScreen, TheFrameGoesWhereItsOwnerAsks) {
    win::Window top;
    ASSERT_TRUE(top.CreateTopLevel(400, 300, "owner"));
    win::Window owner;
    ASSERT_TRUE(owner.CreateChild(win::WindowParent::OfWindow(&top), {50, 40, 200, 150}));
    int ownerX = 0;
    int ownerY = 0;
    // ScreenPoint is retried until it succeeds, which gives the owner's screen origin.
    ASSERT_TRUE(win::PumpUntil([&] { return wt::ScreenPoint(owner, 0, 0, &ownerX, &ownerY); }, seconds(10)));
    const struct {
        win::Window* owner;
        int x;
        int y;
        int expectedX;
        int expectedY;
    } cases[] = {
        {&owner, 10, 10, ownerX + 10, ownerY + 10},
        {&owner, 130, 25, ownerX + 130, ownerY + 25},
        {nullptr, 30, 20, 30, 20},  // no owner: on the screen
    };
    for (const auto& c : cases) {
        int frameX = -1;
        int frameY = -1;
        ui::ScopedModalDriver driver([&](ui::Dialog& frame) {
            // The wait's result is ignored: frameX and frameY keep the last position read, so a
            // wrong placement shows in the checks after the call. Cancel then ends the frame.
            win::PumpUntil(
                [&] {
                    return wt::ScreenPoint(frame, 0, 0, &frameX, &frameY) && frameX == c.expectedX &&
                           frameY == c.expectedY;
                },
                seconds(10));
            frame.ClickButton(ui::IDCANCEL);
        });
        const com::CLSID pages[] = {CKELMPenPropPage::kClsid};
        com::IUnknown* objects[] = {control->GetUnknown()};
        EXPECT_EQ(ui::OleCreatePropertyFrame(c.owner, c.x, c.y, "KELMPen ", 1, objects, 1, pages, 0), com::S_OK);
        EXPECT_EQ(frameX, c.expectedX) << c.x;
        EXPECT_EQ(frameY, c.expectedY) << c.y;
    }
}

}  // namespace
}  // namespace kelm
