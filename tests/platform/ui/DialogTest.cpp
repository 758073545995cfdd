/*
 * Tests Dialog against DialogTemplate: converting dialog units to pixels, modal runs, mouse and
 * keyboard handling, custom child controls, modeless dialogs and painting into the back buffer.
 * During DoModal, the latest live ScopedModalDriver is called with the running dialog. It acts on
 * the dialog with injected mouse messages, posted keys or ClickButton, each pumped before the next
 * check, and a dialog still open when the driver returns ends with IDCANCEL. Most tests share
 * Sample's controls and use CountingDialog to see which commands fired.
 */
#include "platform/ui/Dialog.h"

#include <gtest/gtest.h>

#include "tests/platform/ui/DarkPixels.h"

#include "platform/gfx/Bitmap.h"
#include "platform/ui/ControlPainter.h"
#include "platform/ui/DialogKeys.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/WindowClass.h"
#include "platform/win/MessagePump.h"

namespace kelm::ui {
namespace {

// Control ids of the check box and of the disabled push button.
constexpr int kCheck = 300;
constexpr int kPlain = 301;

// Positions and sizes are in dialog units. The dialog is 200 by 100, and each control gives its
// id, text, x, y, width and height; Plain also gives an empty class name and kControlDisabled.
DialogTemplate Sample() {
    return DialogTemplate{77,
                          200,
                          100,
                          "样例",
                          Font{"MS Shell Dlg", 8, false},
                          kDialogCaption,
                          {
                              {ControlKind::DefPushButton, IDOK, "确定", 90, 80, 50, 14},
                              {ControlKind::PushButton, IDCANCEL, "取消", 145, 80, 50, 14},
                              {ControlKind::AutoCheckBox, kCheck, "使用曲线", 10, 10, 60, 10},
                              {ControlKind::PushButton, kPlain, "Plain", 10, 30, 50, 14, "", kControlDisabled},
                              {ControlKind::Static, -1, "中文标题", 10, 50, 100, 10},
                          }};
}

// Counts the commands it gets.
class CountingDialog : public Dialog {
public:
    using Dialog::Dialog;
    std::vector<int> commands;
    int inits = 0;

protected:
    // Counts initialisations, so a test can tell whether a window was ever made.
    bool OnInitDialog() override {
        ++inits;
        return true;
    }
    // Passing the id on keeps whatever the base does with it, such as ending a modal run on IDOK.
    void OnCommand(int id) override {
        commands.push_back(id);
        Dialog::OnCommand(id);
    }
};

// Presses at the down point, drags there with the button held, releases at the up point, then
// pumps so the dialog acts before the caller checks. A button fires only when the release lands on
// the control that was pressed.
void Click(Dialog& dialog, int downX, int downY, int upX, int upY) {
    dialog.InjectMouse(win::WM_LBUTTONDOWN, downX, downY, win::MK_LBUTTON);
    dialog.InjectMouse(win::WM_MOUSEMOVE, upX, upY, win::MK_LBUTTON);
    dialog.InjectMouse(win::WM_LBUTTONUP, upX, upY, 0);
    win::PumpMessages();
}

// Pixels are the units times the base size, divided by 4 across and by 8 down, then rounded:
// 14*6/4 = 21, 15*13/8 = 24.375 gives 24, 358*6/4 = 537, and 233*13/8 = 378.625 gives 379.
TEST(DialogBaseUnits, ConvertDialogUnitsThroughTheFontsAverageCharacter) {
    const DialogBaseUnits units{6, 13};
    EXPECT_EQ(units.ToPixelsX(4), 6);
    EXPECT_EQ(units.ToPixelsY(8), 13);
    EXPECT_EQ(units.ToPixels(14, 15, 358, 233), (gfx::Rect{21, 24, 537, 379}));
    EXPECT_EQ(units.ToPixelsX(-4), -6);
    const DialogBaseUnits measured = DialogBaseUnits::ForFont(Font{"MS Shell Dlg", 8, false});
    // The measured sizes depend on the installed font, so only a plausible range is checked.
    EXPECT_GE(measured.charWidth, 4);
    EXPECT_LE(measured.charWidth, 9);
    EXPECT_GE(measured.charHeight, 10);
    EXPECT_LE(measured.charHeight, 20);
    // A larger font makes larger units.
    const DialogBaseUnits larger = DialogBaseUnits::ForFont(Font{"MS Shell Dlg", 16, false});
    EXPECT_GT(larger.charWidth, measured.charWidth);
    EXPECT_GT(larger.charHeight, measured.charHeight);
}

TEST(Dialog, WithoutADisplayOrDriverDoModalAnswersCancelWithoutMakingAWindow) {
    const DialogTemplate sample = Sample();
    CountingDialog dialog(&sample);
    // With no driver and no display, DoModal gives IDCANCEL at once and OnInitDialog never runs.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.inits, 0);
    // A null template returns -1 even with a driver installed.
    Dialog none(nullptr);
    ScopedModalDriver driver([](Dialog&) {});
    EXPECT_EQ(none.DoModal(), -1);
}

TEST(Dialog, ADriverThatLeavesTheDialogOpenGetsCancel) {
    const DialogTemplate sample = Sample();
    CountingDialog dialog(&sample);
    int runs = 0;
    // Runs once per DoModal while the dialog is live; its client width is the template's 200 units
    // in pixels.
    ScopedModalDriver driver([&](Dialog& d) {
        ++runs;
        EXPECT_TRUE(d.IsModalRunning());
        EXPECT_EQ(d.GetClientWidth(), d.GetBaseUnits().ToPixelsX(200));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(dialog.inits, 1);
    // The window is destroyed on return, and the same object can still run again.
    EXPECT_TRUE(dialog.GetHandle().IsNull());
    // It can run again.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(runs, 2);
}

TEST(Dialog, ButtonsClickOnReleaseInsideAndNotOutsideOrWhenDisabled) {
    const DialogTemplate sample = Sample();
    CountingDialog dialog(&sample);
    ScopedModalDriver driver([&](Dialog& d) {
        const gfx::Rect check = d.FindControl(kCheck)->rect;
        const gfx::Rect plain = d.FindControl(kPlain)->rect;
        const gfx::Rect ok = d.FindControl(IDOK)->rect;
        Click(d, check.X + 2, check.Y + 2, check.X + 2, check.Y + 2);
        EXPECT_TRUE(d.IsDlgButtonChecked(kCheck));
        Click(d, check.X + 2, check.Y + 2, check.X + 2, check.Y + 200);  // slid off: no click
        EXPECT_TRUE(d.IsDlgButtonChecked(kCheck));
        // Plain is disabled: pressing it takes no capture, and ButtonAt finds no button there.
        Click(d, plain.X + 2, plain.Y + 2, plain.X + 2, plain.Y + 2);
        EXPECT_TRUE(win::Window::GetCapture().IsNull());
        EXPECT_EQ(d.ButtonAt(plain.X + 2, plain.Y + 2), -1);
        // The rect is half-open: its top-left corner hits, while x = X + Width lies outside.
        EXPECT_EQ(d.ButtonAt(ok.X, ok.Y), IDOK);
        EXPECT_EQ(d.ButtonAt(ok.X + ok.Width, ok.Y), -1);
        // Pressed at OK's bottom-right pixel and released at its top-left one; both points are
        // inside, so the click fires and ends the run with IDOK.
        Click(d, ok.X + ok.Width - 1, ok.Y + ok.Height - 1, ok.X + 1, ok.Y + 1);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Only the toggle and OK sent commands; the slid-off click and the disabled click sent none.
    EXPECT_EQ(dialog.commands, (std::vector<int>{kCheck, IDOK}));
}

TEST(Dialog, ModalDialogsNestAndEachReturnsItsOwnResult) {
    const DialogTemplate sample = Sample();
    CountingDialog outer(&sample);
    int innerResult = 0;
    ScopedModalDriver driver([&](Dialog& d) {
        // The driver is called for the inner dialog too, and that run takes OK. The outer dialog
        // waits in inner.DoModal until then and is still running afterwards.
        if (&d != &outer) {
            d.ClickButton(IDOK);
            return;
        }
        CountingDialog inner(&sample);
        innerResult = inner.DoModal(&outer);
        EXPECT_TRUE(outer.IsModalRunning());
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
    EXPECT_EQ(innerResult, IDOK);
}

TEST(Dialog, ACustomControlNeedsItsClassAndBecomesAChildWindow) {
    DialogTemplate withCustom = Sample();
    // Id 400 names a class that is never registered.
    withCustom.controls.push_back({ControlKind::Custom, 400, "", 100, 10, 80, 40, "DialogTestUnregistered"});
    ScopedModalDriver driver([](Dialog& d) { d.ClickButton(IDOK); });
    CountingDialog refused(&withCustom);
    // An unregistered class makes the modal run fail with -1, even though the driver would click
    // OK.
    EXPECT_EQ(refused.DoModal(), -1);

    withCustom.controls.back().className = "DialogTestView";
    ASSERT_TRUE(RegisterWindowClass("DialogTestView"));
    win::Window view;
    CountingDialog dialog(&withCustom);
    // Binds view to control 400, so it becomes the dialog's child window when the dialog is
    // created.
    dialog.SubclassDlgItem(400, &view);
    // While both drivers are alive, this one is the one called.
    ScopedModalDriver check([&](Dialog& d) {
        EXPECT_EQ(view.GetParent(), &d);
        EXPECT_EQ(view.GetRect(), d.GetBaseUnits().ToPixels(100, 10, 80, 40));
        EXPECT_EQ(d.FindControl(400)->window, &view);
        d.ClickButton(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(view.GetHandle().IsNull());
}

TEST(Dialog, AHiddenModelessDialogKeepsItsStateAndEndDialogHides) {
    DialogTemplate hidden = Sample();
    // Style 0 lacks kDialogVisible, so the modeless dialog stays hidden yet keeps the text set on
    // its controls.
    hidden.style = 0;
    win::Window owner;
    ASSERT_TRUE(owner.CreateTopLevel(300, 200, "owner"));
    CountingDialog dialog(&hidden);
    ASSERT_TRUE(dialog.CreateModeless(&owner));
    EXPECT_FALSE(dialog.IsShown());
    dialog.SetProgressRange(kCheck, 0, 10);
    dialog.SetDlgItemText(kPlain, "新");
    EXPECT_EQ(dialog.GetDlgItemText(kPlain), "新");
    EXPECT_EQ(dialog.GetDlgItemText(999), "");

    DialogTemplate visible = Sample();
    visible.style = kDialogVisible;
    CountingDialog shown(&visible);
    ASSERT_TRUE(shown.CreateModeless(nullptr));
    EXPECT_TRUE(shown.IsShown());
    // Ending a modeless dialog hides it but keeps its window.
    EXPECT_TRUE(shown.ClickButton(IDOK));
    EXPECT_FALSE(shown.IsShown());
    EXPECT_FALSE(shown.GetHandle().IsNull());
}

TEST(Dialog, DrawsItsControlsAndChineseText) {
    const DialogTemplate sample = Sample();
    Dialog dialog(&sample);
    DialogTemplate visible = sample;
    visible.style = kDialogVisible;
    Dialog shown(&visible);
    ASSERT_TRUE(shown.CreateModeless(nullptr));
    shown.CheckDlgButton(kCheck, true);
    shown.UpdateWindow();
    const gfx::Bitmap& pixels = *shown.GetBackBuffer();
    const auto inkIn = [&](const gfx::Rect& area) { return testing::DarkPixelsIn(pixels, area); };
    const gfx::Rect label = shown.GetBaseUnits().ToPixels(10, 50, 100, 10);
    EXPECT_GT(inkIn(label), 30);  // the four characters drew
    const gfx::Rect check = shown.FindControl(kCheck)->rect;
    // A strip 9 pixels wide at the left of the check control, where the tick is drawn.
    EXPECT_GT(inkIn({check.X + 2, check.Y + 2, 9, check.Height - 4}), 4);  // the tick
    // Pixel (2, 2) lies above and to the left of every control, so it shows the dialog's face
    // colour.
    EXPECT_EQ(pixels.Row(2)[2], 0xFFF0F0F0u);                               // the face
}

// A key as the GTK side delivers it: posted to the dialog, then pumped.
void Press(Dialog& dialog, int key, unsigned modifiers = 0) {
    // The key goes in wParam and the modifier bits in lParam; pumping lets the dialog handle the
    // key before the caller checks.
    dialog.PostMessage(WM_KEYDOWN, static_cast<win::WPARAM>(key), static_cast<win::LPARAM>(modifiers));
    win::PumpMessages();
}

struct Key {
    int key;
    unsigned modifiers = 0;
};

// Each row runs a fresh dialog and lists the keys pressed, the control focused just before the
// dialog ends, DoModal's result, and the commands sent. Space on the check box sends kCheck and
// toggles it. Return presses the focused push button, or else the default one. Space presses a
// focused push button, and Escape ends with IDCANCEL.
TEST(Dialog, TheKeyboardMovesTheFocusAndPressesButtonsAsADialogManagerDoes) {
    const DialogTemplate sample = Sample();  // tab stops: 确定, 取消, the check box (Plain is disabled)
    const struct {
        std::vector<Key> keys;
        int focused;  // before the dialog ends
        int result;
        std::vector<int> commands;
    } cases[] = {
        {{}, IDOK, IDCANCEL, {}},
        {{{VK_TAB}}, IDCANCEL, IDCANCEL, {}},
        {{{VK_TAB}, {VK_TAB}}, kCheck, IDCANCEL, {}},
        {{{VK_TAB}, {VK_TAB}, {VK_TAB}}, IDOK, IDCANCEL, {}},  // round again
        {{{VK_TAB, kKeyShift}}, kCheck, IDCANCEL, {}},
        {{{VK_TAB, kKeyShift}, {VK_TAB, kKeyShift}}, IDCANCEL, IDCANCEL, {}},
        {{{VK_TAB, kKeyShift}, {VK_SPACE}}, kCheck, IDCANCEL, {kCheck}},
        {{{VK_TAB, kKeyShift}, {VK_SPACE}, {VK_SPACE}}, kCheck, IDCANCEL, {kCheck, kCheck}},
        {{{VK_RETURN}}, IDOK, IDOK, {IDOK}},
        {{{VK_TAB}, {VK_RETURN}}, IDCANCEL, IDCANCEL, {IDCANCEL}},                   // the focused push button
        {{{VK_TAB, kKeyShift}, {VK_RETURN}}, kCheck, IDOK, {IDOK}},                  // else the default one
        {{{VK_TAB}, {VK_TAB}, {VK_ESCAPE}}, kCheck, IDCANCEL, {IDCANCEL}},
        {{{VK_TAB}, {VK_SPACE}}, IDCANCEL, IDCANCEL, {IDCANCEL}},
        {{{VK_SPACE}}, IDOK, IDOK, {IDOK}},
        {{{VK_DOWN}, {VK_RIGHT}, {VK_TAB, kKeyControl}}, IDOK, IDCANCEL, {}},  // not a dialog's keys
    };
    for (const auto& c : cases) {
        CountingDialog dialog(&sample);
        // -2 matches no control and is not -1, so a driver that never ran shows up.
        int focused = -2;
        bool checked = false;
        ScopedModalDriver driver([&](Dialog& d) {
            for (const Key& key : c.keys) {
                // Read before each press, so if a key ends the dialog, focused names the control
                // that had the focus when that key was pressed.
                focused = d.GetFocusedControl();
                Press(d, key.key, key.modifiers);
                if (d.IsEnded()) {
                    return;
                }
            }
            focused = d.GetFocusedControl();
            checked = d.IsDlgButtonChecked(kCheck);
        });
        const std::string name = "case " + std::to_string(&c - cases);
        EXPECT_EQ(dialog.DoModal(), c.result) << name;
        EXPECT_EQ(focused, c.focused) << name;
        EXPECT_EQ(dialog.commands, c.commands) << name;
        // The box ends checked only after exactly one toggle; two toggles leave it clear.
        EXPECT_EQ(checked, c.commands.size() == 1 && c.commands[0] == kCheck) << name;
    }
}

TEST(Dialog, EscapeClosesADialogWithoutACancelButtonAndAClickMovesTheFocus) {
    // One static and one default push button, with no IDCANCEL control.
    const DialogTemplate about{1, 235, 62, "关于", Font{"MS Shell Dlg", 8, false}, kDialogCaption,
                               {{ControlKind::Static, -1, "KELMPen", 12, 10, 210, 10},
                                {ControlKind::DefPushButton, IDOK, "确定", 178, 41, 50, 14}}};
    CountingDialog dialog(&about);
    ScopedModalDriver escape([](Dialog& d) {
        EXPECT_EQ(d.FocusStops().size(), 1u);
        Press(d, VK_TAB);  // the one stop keeps the focus
        EXPECT_EQ(d.GetFocusedControl(), IDOK);
        Press(d, VK_ESCAPE);
    });
    // Escape ends the run with IDCANCEL and sends no command, although no control has that id.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(dialog.commands.empty());

    const DialogTemplate sample = Sample();
    CountingDialog clicked(&sample);
    ScopedModalDriver click([](Dialog& d) {
        const gfx::Rect check = d.FindControl(kCheck)->rect;
        // A press and release on the box moves the focus to it and toggles it on; Space then
        // toggles it back, which sends the second kCheck.
        d.InjectMouse(win::WM_LBUTTONDOWN, check.X + 2, check.Y + 2, win::MK_LBUTTON);
        d.InjectMouse(win::WM_LBUTTONUP, check.X + 2, check.Y + 2, 0);
        win::PumpMessages();
        EXPECT_EQ(d.GetFocusedControl(), kCheck);
        Press(d, VK_SPACE);
        EXPECT_FALSE(d.IsDlgButtonChecked(kCheck));
        EXPECT_TRUE(d.SetFocusStop({d.GetHandle(), kPlain}) == false);  // disabled: no stop
        EXPECT_EQ(d.GetFocusedControl(), kCheck);
        // Return with the check box focused presses the default OK.
        Press(d, VK_RETURN);
    });
    EXPECT_EQ(clicked.DoModal(), IDOK);
    EXPECT_EQ(clicked.commands, (std::vector<int>{kCheck, kCheck, IDOK}));
}

TEST(Dialog, TheFocusedControlCarriesAFocusMarkAndAFocusedPushButtonLooksDefault) {
    DialogTemplate visible = Sample();
    visible.style = kDialogVisible;
    Dialog dialog(&visible);
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    const gfx::Rect ok = dialog.FindControl(IDOK)->rect;
    const gfx::Rect cancel = dialog.FindControl(IDCANCEL)->rect;
    const gfx::Rect check = dialog.FindControl(kCheck)->rect;
    // The dots of the mark along a row inside the button's border.
    const auto markDots = [&](const gfx::Rect& button) {
        dialog.UpdateWindow();
        return testing::DarkPixelsIn(*dialog.GetBackBuffer(), {button.X + 3, button.Y + 3, button.Width - 6, 1});
    };
    const auto border = [&](const gfx::Rect& button) {
        dialog.UpdateWindow();
        return dialog.GetBackBuffer()->Row(button.Y + button.Height / 2)[button.X];
    };
    EXPECT_EQ(dialog.GetFocusedControl(), IDOK);
    // The mark is dotted, so a row inside a focused button's border has about one dark pixel in
    // two: at least (Width - 6) / 2 - 1 of its Width - 6 pixels.
    EXPECT_GE(markDots(ok), (ok.Width - 6) / 2 - 1);
    EXPECT_EQ(markDots(cancel), 0);
    EXPECT_EQ(border(ok), colors::kDefaultBorder);
    Press(dialog, VK_TAB);
    EXPECT_EQ(markDots(ok), 0);
    EXPECT_GE(markDots(cancel), (cancel.Width - 6) / 2 - 1);
    // The focused push button takes the default border, and OK loses it.
    EXPECT_EQ(border(cancel), colors::kDefaultBorder);
    EXPECT_EQ(border(ok), colors::kButtonBorder);
    Press(dialog, VK_TAB);
    EXPECT_EQ(border(ok), colors::kDefaultBorder);  // a check box has the focus: the default is 确定 again
    // The check box's mark runs along its top row to the right of the box, starting 15 pixels in.
    EXPECT_GT(testing::DarkPixelsIn(*dialog.GetBackBuffer(), {check.X + 15, check.Y, check.Width - 15, 1}), 4);
}

// A custom control that takes the arrow keys, as a list does.
class ListLike : public win::Window {
public:
    // Keys that reached this window, and the wParam of each focus-mark message, both in order.
    std::vector<int> keys;
    std::vector<win::WPARAM> marks;
    // Destroy runs while the object is still a ListLike, so any message it causes still reaches
    // this WindowProc.
    ~ListLike() override { Destroy(); }

protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        switch (message) {
            case WM_GETDLGCODE:
                // Asking only for arrow keys leaves Tab and Return to the dialog.
                return IsArrowKey(static_cast<int>(wParam)) ? DLGC_WANTMESSAGE : 0;
            case WM_KEYDOWN:
                keys.push_back(static_cast<int>(wParam));
                return 0;
            case WM_SHOWFOCUS:
                marks.push_back(wParam);
                return 0;
            default:
                return Window::WindowProc(message, wParam, lParam);
        }
    }
};

TEST(Dialog, AFocusedCustomControlGetsTheKeysItAsksForAndTheRestStayWithTheDialog) {
    ASSERT_TRUE(RegisterWindowClass("DialogTestList"));
    DialogTemplate withList = Sample();
    // Inserted first and given kControlTabStop, so it is the first focus stop and takes the
    // initial focus.
    withList.controls.insert(withList.controls.begin(),
                             {ControlKind::Custom, 400, "", 100, 10, 80, 40, "DialogTestList", kControlTabStop});
    withList.controls.push_back({ControlKind::Custom, 401, "", 100, 55, 20, 20, "DialogTestList"});  // no tab stop
    ListLike list;
    ListLike passive;
    CountingDialog dialog(&withList);
    dialog.SubclassDlgItem(400, &list);
    dialog.SubclassDlgItem(401, &passive);
    ScopedModalDriver driver([&](Dialog& d) {
        const std::vector<FocusStop> stops = d.FocusStops();
        // Four stops: the list, OK, Cancel and the check box; 401 has none.
        ASSERT_EQ(stops.size(), 4u);
        EXPECT_EQ(stops[0], (FocusStop{d.GetHandle(), 400}));
        EXPECT_EQ(d.GetFocusedControl(), 400);
        EXPECT_TRUE(list.HasFocus());
        Press(d, VK_DOWN);
        Press(d, VK_UP);
        Press(d, VK_TAB);
        EXPECT_EQ(d.GetFocusedControl(), IDOK);
        // While a built-in control is focused, the dialog window itself holds the keyboard focus.
        EXPECT_TRUE(d.HasFocus());
        Press(d, VK_DOWN);  // no list has the focus: nothing
        Press(d, VK_TAB, kKeyShift);
        EXPECT_EQ(d.GetFocusedControl(), 400);
        Press(d, VK_RETURN);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Only the two arrows pressed while the list had the focus reached it.
    EXPECT_EQ(list.keys, (std::vector<int>{VK_DOWN, VK_UP}));
    EXPECT_EQ(list.marks, (std::vector<win::WPARAM>{1, 0, 1, 0}));  // closing takes it away
    EXPECT_TRUE(passive.keys.empty());
}

}  // namespace
}  // namespace kelm::ui
