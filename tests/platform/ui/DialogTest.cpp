#include "platform/ui/Dialog.h"

#include <gtest/gtest.h>

#include "tests/platform/ui/DarkPixels.h"

#include "platform/gfx/Bitmap.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/WindowClass.h"
#include "platform/win/MessagePump.h"

namespace kelm::ui {
namespace {

constexpr int kCheck = 300;
constexpr int kPlain = 301;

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
    bool OnInitDialog() override {
        ++inits;
        return true;
    }
    void OnCommand(int id) override {
        commands.push_back(id);
        Dialog::OnCommand(id);
    }
};

void Click(Dialog& dialog, int downX, int downY, int upX, int upY) {
    dialog.InjectMouse(win::WM_LBUTTONDOWN, downX, downY, win::MK_LBUTTON);
    dialog.InjectMouse(win::WM_MOUSEMOVE, upX, upY, win::MK_LBUTTON);
    dialog.InjectMouse(win::WM_LBUTTONUP, upX, upY, 0);
    win::PumpMessages();
}

TEST(DialogBaseUnits, ConvertDialogUnitsThroughTheFontsAverageCharacter) {
    const DialogBaseUnits units{6, 13};
    EXPECT_EQ(units.ToPixelsX(4), 6);
    EXPECT_EQ(units.ToPixelsY(8), 13);
    EXPECT_EQ(units.ToPixels(14, 15, 358, 233), (gfx::Rect{21, 24, 537, 379}));
    EXPECT_EQ(units.ToPixelsX(-4), -6);
    const DialogBaseUnits measured = DialogBaseUnits::ForFont(Font{"MS Shell Dlg", 8, false});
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
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.inits, 0);
    Dialog none(nullptr);
    ScopedModalDriver driver([](Dialog&) {});
    EXPECT_EQ(none.DoModal(), -1);
}

TEST(Dialog, ADriverThatLeavesTheDialogOpenGetsCancel) {
    const DialogTemplate sample = Sample();
    CountingDialog dialog(&sample);
    int runs = 0;
    ScopedModalDriver driver([&](Dialog& d) {
        ++runs;
        EXPECT_TRUE(d.IsModalRunning());
        EXPECT_EQ(d.GetClientWidth(), d.GetBaseUnits().ToPixelsX(200));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(dialog.inits, 1);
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
        Click(d, plain.X + 2, plain.Y + 2, plain.X + 2, plain.Y + 2);
        EXPECT_TRUE(win::Window::GetCapture().IsNull());
        EXPECT_EQ(d.ButtonAt(plain.X + 2, plain.Y + 2), -1);
        EXPECT_EQ(d.ButtonAt(ok.X, ok.Y), IDOK);
        EXPECT_EQ(d.ButtonAt(ok.X + ok.Width, ok.Y), -1);
        Click(d, ok.X + ok.Width - 1, ok.Y + ok.Height - 1, ok.X + 1, ok.Y + 1);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.commands, (std::vector<int>{kCheck, IDOK}));
}

TEST(Dialog, ModalDialogsNestAndEachReturnsItsOwnResult) {
    const DialogTemplate sample = Sample();
    CountingDialog outer(&sample);
    int innerResult = 0;
    ScopedModalDriver driver([&](Dialog& d) {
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
    withCustom.controls.push_back({ControlKind::Custom, 400, "", 100, 10, 80, 40, "DialogTestUnregistered"});
    ScopedModalDriver driver([](Dialog& d) { d.ClickButton(IDOK); });
    CountingDialog refused(&withCustom);
    EXPECT_EQ(refused.DoModal(), -1);

    withCustom.controls.back().className = "DialogTestView";
    ASSERT_TRUE(RegisterWindowClass("DialogTestView"));
    win::Window view;
    CountingDialog dialog(&withCustom);
    dialog.SubclassDlgItem(400, &view);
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
    EXPECT_GT(inkIn({check.X + 2, check.Y + 2, 9, check.Height - 4}), 4);  // the tick
    EXPECT_EQ(pixels.Row(2)[2], 0xFFF0F0F0u);                               // the face
}

}  // namespace
}  // namespace kelm::ui
