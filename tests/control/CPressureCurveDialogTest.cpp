/*
 * Checks CPressureCurveDialog without a display by using a ScopedModalDriver callback that clicks
 * buttons or injects mouse messages and then pumps them. After ShowPressureCurveDialog returns,
 * each test checks the result code and the contents of the PressureCurveTable behind a
 * PressureCurveRef. Stored curve values run from 0 to 1 and view points from 0 to 100, so (0.5
 * 0.5) shows as {50, 50}. The tests cover an empty table, clearing the use box, saving against
 * cancelling a drag, a null curve and the template layout.
 */
#include "control/CPressureCurveDialog.h"

#include <gtest/gtest.h>

#include "control/PressureCurveRef.h"
#include "platform/ui/ModalDriver.h"
#include "platform/win/MessagePump.h"
#include "resources/dialogs/DialogResources.h"

namespace kelm {
namespace {

using ui::Dialog;

// The static_cast holds only because the driver is handed the dialog that ShowPressureCurveDialog
// opened.
CPressureCurveView& ViewOf(Dialog& dialog) { return static_cast<CPressureCurveDialog&>(dialog).GetView(); }

TEST(CPressureCurveDialog, WithoutADriverNothingAnswersAndTheCurveStays) {
    PressureCurveTable table;
    PressureCurveRef curve(&table);
    ASSERT_TRUE(curve.FromText("(0 0), (0.5 0.8), (1 1)"));
    // With no driver nothing presses a button, so the result is IDCANCEL and ToText still prints
    // the three points with three decimals each.
    EXPECT_EQ(ShowPressureCurveDialog(nullptr, &curve), ui::IDCANCEL);
    EXPECT_EQ(curve.ToText(), "(0.000 0.000), (0.500 0.800), (1.000 1.000)");
}

TEST(CPressureCurveDialog, OpensOnACurveThatIsOffWithTheBoxClearAndTheDiagonal) {
    PressureCurveTable table;
    PressureCurveRef curve(&table);
    bool seen = false;
    ui::ScopedModalDriver driver([&](Dialog& dialog) {
        seen = true;
        EXPECT_TRUE(static_cast<CPressureCurveDialog&>(dialog).IsInitialized());
        EXPECT_FALSE(dialog.IsDlgButtonChecked(IDC_USE_CURVE));
        using Point = CPressureCurveView::CurvePoint;
        // An empty table opens unchecked with just the diagonal from {0, 0} to {100, 100}.
        EXPECT_EQ(ViewOf(dialog).Points(), (std::vector<Point>{{0, 0}, {100, 100}}));
        // Clicks on a view that is off do nothing.
        const gfx::PointF middle = ViewOf(dialog).CurveToPixel({50, 50});
        EXPECT_FALSE(ViewOf(dialog).HitTestOrInsert(static_cast<int>(middle.X), static_cast<int>(middle.Y)));
        // Checking the box and then saving stores that diagonal, so ToText yields "(0.000 0.000),
        // (1.000 1.000)".
        dialog.ClickButton(IDC_USE_CURVE);
        dialog.ClickButton(ui::IDOK);
    });
    EXPECT_EQ(ShowPressureCurveDialog(nullptr, &curve), ui::IDOK);
    EXPECT_TRUE(seen);
    EXPECT_EQ(curve.ToText(), "(0.000 0.000), (1.000 1.000)");
}

TEST(CPressureCurveDialog, SavingWithTheBoxClearSwitchesTheCurveOff) {
    PressureCurveTable table;
    PressureCurveRef curve(&table);
    ASSERT_TRUE(curve.FromText("(0 0), (1 1)"));
    ui::ScopedModalDriver driver([](Dialog& dialog) {
        EXPECT_TRUE(dialog.IsDlgButtonChecked(IDC_USE_CURVE));
        dialog.ClickButton(IDC_USE_CURVE);
        // Clearing the box disables the view at once, before anything is saved.
        EXPECT_FALSE(ViewOf(dialog).IsEnabled());
        dialog.ClickButton(ui::IDOK);
    });
    EXPECT_EQ(ShowPressureCurveDialog(nullptr, &curve), ui::IDOK);
    // Saving with the box clear leaves the table with zero points.
    EXPECT_EQ(table.count, 0);
}

TEST(CPressureCurveDialog, AMouseDragThroughTheDialogChangesTheStoredCurveOnlyOnSave) {
    // Each pass builds a new table, so the OK result and the Cancel result are each checked
    // against the same starting curve.
    for (const int button : {ui::IDOK, ui::IDCANCEL}) {
        PressureCurveTable table;
        PressureCurveRef curve(&table);
        ASSERT_TRUE(curve.FromText("(0 0), (0.5 0.5), (1 1)"));
        ui::ScopedModalDriver driver([button](Dialog& dialog) {
            CPressureCurveView& view = ViewOf(dialog);
            const gfx::PointF from = view.CurveToPixel({50, 50});
            const gfx::PointF to = view.CurveToPixel({30, 80});
            // A press at {50, 50}, a move to {30, 80} and a release drag the middle point; on save
            // that is stored as about (0.3, 0.8).
            view.InjectMouse(win::WM_LBUTTONDOWN, static_cast<int>(from.X), static_cast<int>(from.Y), win::MK_LBUTTON);
            view.InjectMouse(win::WM_MOUSEMOVE, static_cast<int>(to.X), static_cast<int>(to.Y), win::MK_LBUTTON);
            view.InjectMouse(win::WM_LBUTTONUP, static_cast<int>(to.X), static_cast<int>(to.Y), 0);
            // The injected messages are only handled once pumped, so this runs before the button
            // click is sent.
            win::PumpMessages();
            // The buttons are pressed as a user would: down and up on them.
            const gfx::Rect rect = dialog.FindControl(button)->rect;
            const int x = rect.X + rect.Width / 2;
            const int y = rect.Y + rect.Height / 2;
            dialog.InjectMouse(win::WM_LBUTTONDOWN, x, y, win::MK_LBUTTON);
            dialog.InjectMouse(win::WM_LBUTTONUP, x, y, 0);
            win::PumpMessages();
        });
        EXPECT_EQ(ShowPressureCurveDialog(nullptr, &curve), button);
        ASSERT_EQ(table.count, 3);
        if (button == ui::IDOK) {
            EXPECT_NEAR(table.x[1], 0.3f, 0.01f);
            EXPECT_NEAR(table.y[1], 0.8f, 0.01f);
        } else {
            // On Cancel the drag is discarded and the text matches the starting curve exactly.
            EXPECT_EQ(curve.ToText(), "(0.000 0.000), (0.500 0.500), (1.000 1.000)");
        }
    }
}

TEST(CPressureCurveDialog, WithoutACurveItEditsAndStoresNothing) {
    ui::ScopedModalDriver driver([](Dialog& dialog) {
        CPressureCurveView& view = ViewOf(dialog);
        EXPECT_TRUE(view.Points().empty());
        // With no curve there are no points, and a click neither picks nor inserts one.
        EXPECT_FALSE(view.HitTestOrInsert(100, 100));
        dialog.ClickButton(ui::IDOK);
    });
    // OK is still returned, although nothing is stored because there is no curve.
    EXPECT_EQ(ShowPressureCurveDialog(nullptr, nullptr), ui::IDOK);
}

TEST(CPressureCurveDialog, LaysTheTemplateOutInDialogUnits) {
    ui::ScopedModalDriver driver([](Dialog& dialog) {
        const ui::DialogBaseUnits units = dialog.GetBaseUnits();
        // These lower bounds make sure a font was measured before the layout checks below rely on
        // it.
        ASSERT_GT(units.charWidth, 3);
        ASSERT_GT(units.charHeight, 8);
        // Sizes are compared against converted dialog units instead of fixed pixels, so the checks
        // hold for any font size.
        EXPECT_EQ(dialog.GetClientWidth(), units.ToPixelsX(387));
        EXPECT_EQ(dialog.GetClientHeight(), units.ToPixelsY(282));
        EXPECT_EQ(ViewOf(dialog).GetRect(), units.ToPixels(14, 15, 358, 233));
        EXPECT_EQ(dialog.FindControl(IDC_USE_CURVE)->rect, units.ToPixels(15, 258, 48, 10));
        EXPECT_EQ(dialog.GetDlgItemText(ui::IDOK), "保存");
        EXPECT_EQ(dialog.GetDlgItemText(ui::IDCANCEL), "取消");
    });
    // No button was pressed, so the dialog ends with IDCANCEL.
    EXPECT_EQ(ShowPressureCurveDialog(nullptr, nullptr), ui::IDCANCEL);
}

}  // namespace
}  // namespace kelm
