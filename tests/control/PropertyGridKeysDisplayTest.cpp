/*
 * Opens a frame holding only the pen page on a real GTK display and presses End, Home, Page Down
 * and Page Up. After each key it reads the selection as an index into the visible rows, which are
 * taken once at the start. The test installs the fake control, lookup and factory itself and
 * clears all three after the frame returns.
 */
#include <gtest/gtest.h>

#include <vector>

#include "control/CKELMPenPropActionPage.h"
#include "control/CKELMPenPropPage.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/PropertyFrame.h"
#include "platform/win/MessagePump.h"
#include "tests/control/DialogOnScreen.h"
#include "tests/control/FakePageControl.h"
#include "tests/control/XTestKeyboard.h"
#include "tests/platform/ui/GLibWarnings.h"
#include "tests/platform/win/GtkTestSupport.h"

namespace kelm {
namespace {

using std::chrono::seconds;
using testing::TestKey;

// The property page's grid in a frame on the screen, its keys pressed on the
// keyboard: Home, End, Page Up and Page Down move the selection as in a list.
TEST(PropertyGridKeysOnScreen, HomeEndAndThePageKeysMoveTheSelection) {
    ASSERT_TRUE(win::testing::StartGtk());
    ui::testing::FailTestsOnGLibWarnings();
    com::ComPtr<testing::FakeControl> control = com::MakeCom<testing::FakeControl>(7);
    testing::Controls()[7] = control.Get();
    SetPageControlLookup(&testing::Lookup);
    // Only the pen page is made; any other class id relies on *page being null on entry.
    ui::SetPropertyPageFactory([](const com::CLSID& clsid, ui::IPropertyPage** page) -> com::HRESULT {
        if (clsid == CKELMPenPropPage::kClsid) *page = CKELMPenPropPage::CreateObject().Detach();
        return *page != nullptr ? com::S_OK : com::REGDB_E_CLASSNOTREG;
    });
    bool checked = false;
    ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
        auto& frame = static_cast<ui::PropertyFrame&>(dialog);
        ui::PropertyGrid& grid = static_cast<CKELMPenPropPage*>(frame.GetPage(0))->GetGrid();
        ASSERT_TRUE(testing::WaitForKeyboard(frame));
        ASSERT_TRUE(grid.HasFocusMark());
        // Rows are read once, so the indices below assume the visible row list does not change
        // while keys are pressed.
        const std::vector<ui::PropertyGrid::Row> rows = grid.VisibleRows();
        ASSERT_GT(rows.size(), 3u);
        // selected gives the current selection's index in rows, or -1 when it matches none of
        // them.
        const auto selected = [&] {
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].property == grid.GetCurSel()) return static_cast<int>(i);
            }
            return -1;
        };
        // press sends one key and reports whether the selection reaches the expected index within
        // 10 seconds.
        const auto press = [&](TestKey key, int expected) {
            testing::FakeKey(key);
            return win::PumpUntil([&] { return selected() == expected; }, seconds(10));
        };
        const int last = static_cast<int>(rows.size()) - 1;
        EXPECT_TRUE(press(TestKey::End, last)) << "at " << selected();
        EXPECT_TRUE(press(TestKey::Home, 0)) << "at " << selected();
        // A page down lands on a row that shows, further than one row.
        testing::FakeKey(TestKey::PageDown);
        // The selection must pass row 1, so a page moves more than one row.
        ASSERT_TRUE(win::PumpUntil([&] { return selected() > 1; }, seconds(10))) << "at " << selected();
        const ui::PropertyGrid::Row& paged = rows[static_cast<std::size_t>(selected())];
        // The paged row's bottom pixel line, 5 pixels in, must hit-test to that row's own
        // property.
        EXPECT_EQ(grid.HitTest(paged.rect.X + 5, paged.rect.Y + paged.rect.Height - 1).property, paged.property);
        ASSERT_TRUE(testing::WaitForScreen(grid));
        testing::MaybeSaveScreenshot(frame, "property-grid-page-down.png");
        EXPECT_TRUE(press(TestKey::PageUp, 0)) << "at " << selected();
        // Page after page, to the end and back.
        for (int i = 0; i < last && selected() != last; ++i) {
            const int before = selected();
            testing::FakeKey(TestKey::PageDown);
            ASSERT_TRUE(win::PumpUntil([&] { return selected() > before; }, seconds(10))) << "at " << before;
        }
        EXPECT_EQ(selected(), last);
        // The same walk back: each Page Up must move the selection back until row 0.
        for (int i = 0; i < last && selected() != 0; ++i) {
            const int before = selected();
            testing::FakeKey(TestKey::PageUp);
            ASSERT_TRUE(win::PumpUntil([&] { return selected() < before; }, seconds(10))) << "at " << before;
        }
        EXPECT_EQ(selected(), 0);
        checked = true;
        testing::FakeKey(TestKey::Escape);
        EXPECT_TRUE(win::PumpUntil([&] { return frame.IsEnded(); }, seconds(10)));
    });
    const com::CLSID pages[] = {CKELMPenPropPage::kClsid};
    com::IUnknown* objects[] = {control->GetUnknown()};
    EXPECT_EQ(ui::OleCreatePropertyFrame(nullptr, 10, 10, "KELMPen ", 1, objects, 1, pages, 0x0804), com::S_OK);
    EXPECT_TRUE(checked);
    // The control, lookup and factory were set up by this test, so it clears them itself.
    testing::Controls().clear();
    SetPageControlLookup(nullptr);
    ui::SetPropertyPageFactory(nullptr);
}

}  // namespace
}  // namespace kelm
