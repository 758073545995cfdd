/*
 * Drives two of the control's modal dialogs, the about box and the pressure-curve editor, from the
 * keyboard on a real GTK screen. For each case, a ScopedModalDriver callback runs once the dialog
 * is up. It waits until the dialog has the keyboard, sends fake key strokes and pumps until the
 * dialog ends, while the outer Show call returns the dialog's result. The suite starts GTK once
 * and turns GLib warnings into test failures, which the first test checks.
 */
#include <glib.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/CAboutDialog.h"
#include "control/CPressureCurveDialog.h"
#include "control/PressureCurveRef.h"
#include "platform/ui/ModalDriver.h"
#include "platform/win/MessagePump.h"
#include "resources/dialogs/DialogResources.h"
#include "tests/control/DialogOnScreen.h"
#include "tests/platform/ui/GLibWarnings.h"

namespace kelm {
namespace {

using std::chrono::seconds;
using testing::Stroke;
using testing::TestKey;

class DialogKeyboardOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(win::testing::StartGtk());
        ui::testing::FailTestsOnGLibWarnings();
    }
};

// g_log_set_always_fatal returns the previous mask, and the test restores it at the end so later
// tests keep their own setting.
TEST_F(DialogKeyboardOnScreen, AGLibWarningFailsTheTest) {
    // Display tests run with warnings fatal; these two must reach the test's
    // own check instead of ending the process.
    const GLogLevelFlags fatal = g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
    EXPECT_NONFATAL_FAILURE(g_warning("a warning the dialog tests must not give"), "GLib warning");
    EXPECT_NONFATAL_FAILURE(g_critical("a critical message"), "GLib critical");
    g_log_set_always_fatal(fatal);
}

// OK holds the focus from the start, so Return and Space both give IDOK. The two Tab strokes leave
// the focus on OK, so the final Return still gives IDOK.
TEST_F(DialogKeyboardOnScreen, TheAboutDialogAnswersReturnEscapeSpaceAndTab) {
    const struct {
        std::vector<Stroke> keys;
        int result;
    } cases[] = {
        {{{TestKey::Return}}, ui::IDOK},
        {{{TestKey::Escape}}, ui::IDCANCEL},
        {{{TestKey::Space}}, ui::IDOK},
        {{{TestKey::Tab}, {TestKey::Tab, true}, {TestKey::Return}}, ui::IDOK},  // one stop: the focus stays
    };
    for (const auto& c : cases) {
        // &c - cases is the case's index, used to label failures. The screenshot is taken for the
        // first case only.
        const std::string name = "case " + std::to_string(&c - cases);
        ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
            ASSERT_TRUE(testing::WaitForKeyboard(dialog)) << name;
            EXPECT_EQ(dialog.GetFocusedControl(), ui::IDOK) << name;
            if (&c == cases) {
                testing::MaybeSaveScreenshot(dialog, "about-keyboard.png");
            }
            testing::FakeKeys(c.keys);
            EXPECT_TRUE(win::PumpUntil([&] { return dialog.IsEnded(); }, seconds(10))) << name;
        });
        EXPECT_EQ(ShowAboutDialog(nullptr), c.result) << name;
    }
}

// Each case builds a fresh three-point curve. All keys but the last run first, and the test waits
// until the focus reaches c.focused; the last key then ends the dialog. Only the case that clears
// the check box and then confirms leaves count 0. Cancelling, or confirming with the box still
// checked, keeps the 3 points.
TEST_F(DialogKeyboardOnScreen, TheCurveEditorAnswersTheKeysInTemplateOrder) {
    // Tab stops in template order: 保存, 取消, then the check box (the view
    // and the group box are none).
    const struct {
        std::vector<Stroke> keys;
        int focused;  // once the keys before the last are done
        int result;
        int count;  // the curve's points afterwards
    } cases[] = {
        {{{TestKey::Return}}, ui::IDOK, ui::IDOK, 3},
        {{{TestKey::Escape}}, ui::IDOK, ui::IDCANCEL, 3},
        {{{TestKey::Tab}, {TestKey::Return}}, ui::IDCANCEL, ui::IDCANCEL, 3},
        {{{TestKey::Tab}, {TestKey::Tab}, {TestKey::Space}, {TestKey::Return}}, IDC_USE_CURVE, ui::IDOK, 0},
        {{{TestKey::Tab, true}, {TestKey::Space}, {TestKey::Escape}}, IDC_USE_CURVE, ui::IDCANCEL, 3},
        {{{TestKey::Tab}, {TestKey::Tab, true}, {TestKey::Space}}, ui::IDOK, ui::IDOK, 3},
        {{{TestKey::Down}, {TestKey::Right}, {TestKey::Return}}, ui::IDOK, ui::IDOK, 3},
    };
    for (const auto& c : cases) {
        const std::string name = "case " + std::to_string(&c - cases);
        PressureCurveTable table;
        PressureCurveRef curve(&table);
        ASSERT_TRUE(curve.FromText("(0 0), (0.5 0.8), (1 1)"));
        ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
            ASSERT_TRUE(testing::WaitForKeyboard(dialog)) << name;
            EXPECT_EQ(dialog.GetFocusedControl(), ui::IDOK) << name;
            // Every case lists at least one key, which end() - 1 requires.
            const std::vector<Stroke> before(c.keys.begin(), c.keys.end() - 1);
            testing::FakeKeys(before);
            EXPECT_TRUE(win::PumpUntil([&] { return dialog.GetFocusedControl() == c.focused; }, seconds(10)))
                << name << " focus " << dialog.GetFocusedControl();
            // This matches only the case that clears the check box and confirms. The screenshot
            // waits until the box reads unchecked and the window has been painted.
            if (c.focused == IDC_USE_CURVE && c.result == ui::IDOK) {
                ASSERT_TRUE(win::PumpUntil([&] { return !dialog.IsDlgButtonChecked(IDC_USE_CURVE); }, seconds(10)));
                ASSERT_TRUE(testing::WaitForScreen(dialog));
                testing::MaybeSaveScreenshot(dialog, "pressure-curve-keyboard.png");
            }
            testing::FakeKeys({c.keys.back()});
            EXPECT_TRUE(win::PumpUntil([&] { return dialog.IsEnded(); }, seconds(10))) << name;
        });
        EXPECT_EQ(ShowPressureCurveDialog(nullptr, &curve), c.result) << name;
        EXPECT_EQ(table.count, c.count) << name;
    }
}

}  // namespace
}  // namespace kelm
