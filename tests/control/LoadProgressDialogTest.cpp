/*
 * Checks two dialogs. The load-progress dialog holds its loading text before any window exists,
 * and it is created hidden under a top-level window with that text and a 0 to 100 bar at 0. The
 * about dialog ends with IDOK when a modal driver clicks its OK button.
 */
#include "control/LoadProgressDialog.h"

#include <gtest/gtest.h>

#include "control/CAboutDialog.h"
#include "platform/ui/ModalDriver.h"
#include "platform/win/MessagePump.h"
#include "resources/dialogs/DialogResources.h"

namespace kelm {
namespace {

TEST(LoadProgressDialog, ItsWindowExistsHiddenWithTheLoadingTextAndAnEmptyBar) {
    win::Window control;
    ASSERT_TRUE(control.CreateTopLevel(400, 300, "control"));
    LoadProgressDialog dialog;
    EXPECT_EQ(dialog.GetText(), "正在加载数据，请稍侯...");
    ASSERT_TRUE(dialog.Create(&control));
    // Queued messages are handled before the new window's state is read.
    win::PumpMessages();
    EXPECT_FALSE(dialog.GetHandle().IsNull());
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(dialog.GetDlgItemText(IDC_LOAD_TEXT), "正在加载数据，请稍侯...");
    // FindControl gives null for an unknown id, so the ASSERT stops the test before bar is
    // dereferenced.
    const ui::DialogControl* bar = dialog.FindControl(IDC_LOAD_PROGRESS);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->kind, ui::ControlKind::ProgressBar);
    EXPECT_EQ(bar->rangeLow, 0);
    EXPECT_EQ(bar->rangeHigh, 100);
    EXPECT_EQ(bar->position, 0);
    dialog.DestroyWindow();
    EXPECT_TRUE(dialog.GetHandle().IsNull());
}

TEST(CAboutDialog, ItsOkButtonClosesIt) {
    bool shown = false;
    ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
        shown = true;
        const ui::DialogControl* ok = dialog.FindControl(ui::IDOK);
        ASSERT_NE(ok, nullptr);
        // The press and the release land 3 pixels inside the OK button's top-left corner, as a
        // real click would.
        dialog.InjectMouse(win::WM_LBUTTONDOWN, ok->rect.X + 3, ok->rect.Y + 3, win::MK_LBUTTON);
        dialog.InjectMouse(win::WM_LBUTTONUP, ok->rect.X + 3, ok->rect.Y + 3, 0);
        win::PumpMessages();
    });
    // The call blocks while the driver's callback runs, and its result must be the id of the
    // button that ended the dialog.
    EXPECT_EQ(ShowAboutDialog(nullptr), ui::IDOK);
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace kelm
