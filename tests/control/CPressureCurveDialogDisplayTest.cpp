/*
 * On-screen tests that start GTK once for the suite and use the real pointer to drive the
 * pressure-curve and about dialogs through fake pointer moves and button events. The
 * ScopedModalDriver callback runs while the dialog is modal. It waits on the message pump for each
 * visible effect before taking the next step. After ShowPressureCurveDialog or ShowAboutDialog
 * returns, the test checks the result code and the stored table.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "control/CAboutDialog.h"
#include "control/CPressureCurveDialog.h"
#include "control/PressureCurveRef.h"
#include "platform/ui/ModalDriver.h"
#include "platform/win/MessagePump.h"
#include "tests/platform/win/GtkTestSupport.h"

namespace kelm {
namespace {

using std::chrono::seconds;
namespace wt = win::testing;

// Where screenshots go when KELM_SCREENSHOT_DIR names a folder.
void MaybeSaveScreenshot(win::Window& window, const char* name) {
    // An unset or empty variable skips the screenshot without failing the test, and a failed save
    // counts as a non-fatal failure.
    const char* dir = std::getenv("KELM_SCREENSHOT_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        EXPECT_TRUE(window.SaveSnapshotPng((std::filesystem::path(dir) / name).string()));
    }
}

// Moves the real pointer and waits until the window has seen the move.
bool MoveTo(const win::Window& window, int x, int y) {
    // Returns false so callers can ASSERT on it; the 30 ms pump gives the window time to receive
    // the motion before the next event.
    if (!wt::FakePointerMove(window, x, y)) {
        return false;
    }
    win::PumpFor(std::chrono::milliseconds(30));
    return true;
}

class PressureCurveDialogOnScreen : public ::testing::Test {
protected:
    // An ASSERT failing here skips every test in the suite, because none of them can run without a
    // display.
    static void SetUpTestSuite() { ASSERT_TRUE(wt::StartGtk()); }
};

TEST_F(PressureCurveDialogOnScreen, ARealDragMovesAPointAndSaveStoresIt) {
    PressureCurveTable table;
    PressureCurveRef curve(&table);
    ASSERT_TRUE(curve.FromText("(0 0), (0.5 0.5), (1 1)"));
    bool dragged = false;
    ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
        CPressureCurveView& view = static_cast<CPressureCurveDialog&>(dialog).GetView();
        int rootX = 0;
        int rootY = 0;
        // Polls for up to 10 seconds until the view has a screen position, so pixel reads and
        // pointer moves below have a mapped window to hit.
        ASSERT_TRUE(win::PumpUntil([&] { return wt::ScreenPoint(view, 0, 0, &rootX, &rootY); }, seconds(10)));
        // The view is on screen once a grid cell shows white and the point (50, 50) black.
        const gfx::PointF from = view.CurveToPixel({50, 50});
        const int fromX = static_cast<int>(from.X);
        const int fromY = static_cast<int>(from.Y);
        const gfx::PointF cell = view.CurveToPixel({55, 35});
        ASSERT_TRUE(win::PumpUntil(
            [&] {
                // Waiting on drawn pixels keeps the press from landing before the curve is painted
                // under it.
                return wt::ScreenPixel(view, static_cast<int>(cell.X), static_cast<int>(cell.Y)) == 0xFFFFFF &&
                       wt::ScreenPixel(view, fromX, fromY) == 0x000000;
            },
            seconds(10)));
        ASSERT_TRUE(MoveTo(view, fromX, fromY));
        wt::FakeButton(1, true);
        // Later moves only count as a drag once IsDragging is true, so the test waits for the
        // press to register first.
        ASSERT_TRUE(win::PumpUntil([&] { return view.IsDragging(); }, seconds(10)));
        const gfx::PointF to = view.CurveToPixel({30, 80});
        // The pointer goes in two steps, first 10 pixels up and left of the press point and then
        // to the pixel of curve point (30, 80).
        ASSERT_TRUE(MoveTo(view, fromX - 10, fromY - 10));
        ASSERT_TRUE(MoveTo(view, static_cast<int>(to.X), static_cast<int>(to.Y)));
        // Checks y > 75 instead of an exact 80, because pixel truncation can land a little off the
        // target value.
        ASSERT_TRUE(win::PumpUntil([&] { return view.Points()[1].y > 75.0f; }, seconds(10)));
        // Dragged above the dialog the point stops at the top of the plot, and a
        // release out there still ends the drag.
        ASSERT_TRUE(MoveTo(view, static_cast<int>(to.X), -100));
        ASSERT_TRUE(win::PumpUntil([&] { return view.Points()[1].y == 100.0f; }, seconds(10)));
        wt::FakeButton(1, false);
        ASSERT_TRUE(win::PumpUntil([&] { return !view.IsDragging(); }, seconds(10)));
        // Set only after every ASSERT above passes, because a failed ASSERT returns from the
        // callback early and leaves it false for the check after the dialog closes.
        dragged = true;
        win::PumpFor(std::chrono::milliseconds(100));
        MaybeSaveScreenshot(dialog, "pressure-curve-editor.png");
        // Clicks the centre of the Save control's rectangle, with a real press and release 30 ms
        // apart.
        const gfx::Rect save = dialog.FindControl(ui::IDOK)->rect;
        ASSERT_TRUE(MoveTo(dialog, save.X + save.Width / 2, save.Y + save.Height / 2));
        wt::FakeButton(1, true);
        win::PumpFor(std::chrono::milliseconds(30));
        wt::FakeButton(1, false);
        EXPECT_TRUE(win::PumpUntil([&] { return dialog.IsEnded(); }, seconds(10)));
    });
    EXPECT_EQ(ShowPressureCurveDialog(nullptr, &curve), ui::IDOK);
    EXPECT_TRUE(dragged);
    ASSERT_EQ(table.count, 3);
    // The view's x of 30 is stored as 0.3, with tolerance for pixel rounding, and the y clamped to
    // 100 is stored as exactly 1.0.
    EXPECT_NEAR(table.x[1], 0.3f, 0.02f);
    EXPECT_EQ(table.y[1], 1.0f);
}

}  // namespace
}  // namespace kelm

namespace kelm {
namespace {

TEST_F(PressureCurveDialogOnScreen, TheAboutDialogClosesWithItsOkButton) {
    ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
        const gfx::Rect ok = dialog.FindControl(ui::IDOK)->rect;
        int rootX = 0;
        int rootY = 0;
        ASSERT_TRUE(win::PumpUntil([&] { return wt::ScreenPoint(dialog, 0, 0, &rootX, &rootY); }, seconds(10)));
        // The extra 300 ms lets the dialog finish drawing before the screenshot.
        win::PumpFor(std::chrono::milliseconds(300));
        MaybeSaveScreenshot(dialog, "about.png");
        ASSERT_TRUE(MoveTo(dialog, ok.X + ok.Width / 2, ok.Y + ok.Height / 2));
        wt::FakeButton(1, true);
        win::PumpFor(std::chrono::milliseconds(30));
        wt::FakeButton(1, false);
        EXPECT_TRUE(win::PumpUntil([&] { return dialog.IsEnded(); }, seconds(10)));
    });
    EXPECT_EQ(ShowAboutDialog(nullptr), ui::IDOK);
}

}  // namespace
}  // namespace kelm
