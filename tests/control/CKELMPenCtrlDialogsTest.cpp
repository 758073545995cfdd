#include <gtest/gtest.h>

#include <span>
#include <string>

#include "control/CKELMPenPropActionPage.h"
#include "control/CKELMPenPropPage.h"
#include "control/ControlIdTable.h"
#include "control/LoadProgressDialog.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/PropertyFrame.h"
#include "platform/ui/PropertyGrid.h"
#include "platform/win/MessagePump.h"
#include "resources/dialogs/DialogResources.h"
#include "tests/control/ControlHost.h"

namespace kelm {
namespace {

using namespace testing;
namespace id = dispid;

// Each dialog method opens its own dialog, with or without a view.
TEST(CKELMPenCtrl, EachDialogMethodOpensItsDialog) {
    const struct {
        DISPID method;
        int dialogTemplate;
    } cases[] = {
        {id::AboutBox, IDD_ABOUTBOX_KELMPENCONTROLLIB},
        {id::ShowPressureCurve, IDD_PRESSURE_CURVE},
        {id::ShowPropertiesPage, 0},  // the frame's own template
    };
    for (const bool withView : {false, true}) {
        for (const auto& c : cases) {
            ControlHost host;
            if (withView) {
                host.Activate();
            }
            int opened = 0;
            int templateId = -1;
            ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
                ++opened;
                templateId = dialog.GetTemplate()->id;
                dialog.ClickButton(ui::IDCANCEL);
            });
            host.Call(c.method);
            EXPECT_EQ(opened, 1) << c.method << " view " << withView;
            EXPECT_EQ(templateId, c.dialogTemplate) << c.method;
        }
    }
}

TEST(CKELMPenCtrl, ThePropertyFrameShowsBothPagesOnTheControlAndTheyApplyToIt) {
    const std::span<const com::CLSID> ids = CKELMPenCtrl::GetPropPageIDs();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], CLSID_KELMPenPropPage);
    EXPECT_EQ(ids[1], CLSID_KELMPenPropActionPage);
    ControlHost host;
    host.Activate();
    host.Put(id::WritingMode, Variant(SHORT{1}));
    host.Put(id::Zoom, Variant(FLOAT{2.0f}));
    bool driven = false;
    ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
        driven = true;
        auto& frame = static_cast<ui::PropertyFrame&>(dialog);
        EXPECT_EQ(frame.GetTemplate()->caption, "KELMPen ");
        EXPECT_EQ(frame.GetLocaleID(), 0x0409u);  // no ambient locale: the default
        ASSERT_EQ(frame.GetPageCount(), 2);
        auto& page = *static_cast<CKELMPenPropPage*>(frame.GetPage(0));
        auto& action = *static_cast<CKELMPenPropActionPage*>(frame.GetPage(1));
        EXPECT_EQ(page.GetControl(), host.dispatch.Get());
        EXPECT_EQ(action.GetControl(), host.dispatch.Get());
        ui::PropertyGrid& grid = page.GetGrid();
        ui::PropertyGridProperty* zoom = grid.FindItemByName("Zoom");
        ASSERT_NE(zoom, nullptr);
        EXPECT_EQ(zoom->GetFloat(), 2.0f);
        EXPECT_EQ(grid.FindItemByName("Writing Mode")->GetText(), "Write");
        ASSERT_TRUE(grid.BeginEdit(zoom));
        grid.SetEditText("3.5");
        ASSERT_TRUE(grid.EndEdit(true));
        // The action page's About button reaches the control's About dialog.
        frame.SelectPage(1);
        int abouts = 0;
        ui::ScopedModalDriver about([&](ui::Dialog& aboutDialog) {
            ++abouts;
            EXPECT_EQ(aboutDialog.GetTemplate()->id, IDD_ABOUTBOX_KELMPENCONTROLLIB);
            aboutDialog.ClickButton(ui::IDOK);
        });
        action.GetDialog().ClickButton(IDC_BUTTON_ABOUT);
        EXPECT_EQ(abouts, 1);
        frame.ClickButton(ui::IDOK);
    });
    host.Call(id::ShowPropertiesPage);
    EXPECT_TRUE(driven);
    EXPECT_EQ(AsDouble(host.Get(id::Zoom)), 3.5);
    // The frame's page classes are the registered ones again after.
    const com::CLSID pages[] = {CLSID_KELMPenPropPage};
    int framePages = -1;
    ui::ScopedModalDriver after([&](ui::Dialog& dialog) {
        framePages = static_cast<ui::PropertyFrame&>(dialog).GetPageCount();
        dialog.ClickButton(ui::IDCANCEL);
    });
    ui::OleCreatePropertyFrame(nullptr, 0, 0, "", 0, nullptr, 1, pages, 0);
    EXPECT_EQ(framePages, 0);  // the module is not registered in this process
}

TEST(CKELMPenCtrl, ThePressureCurveDialogEditsTheControlsCurve) {
    ControlHost host;
    host.Activate();
    ASSERT_EQ(host.Put(id::PressureCurve, Variant(std::string("(0 0), (0.5 0.8), (1 1)"))), S_OK);
    ui::ScopedModalDriver saveOff([&](ui::Dialog& dialog) {
        EXPECT_TRUE(dialog.IsDlgButtonChecked(IDC_USE_CURVE));
        dialog.ClickButton(IDC_USE_CURVE);
        dialog.ClickButton(ui::IDOK);
    });
    host.Call(id::ShowPressureCurve);
    EXPECT_EQ(AsText(host.Get(id::PressureCurve)), "");

    ui::ScopedModalDriver saveOn([&](ui::Dialog& dialog) {
        EXPECT_FALSE(dialog.IsDlgButtonChecked(IDC_USE_CURVE));
        dialog.ClickButton(IDC_USE_CURVE);
        dialog.ClickButton(ui::IDOK);
    });
    host.Call(id::ShowPressureCurve);
    EXPECT_EQ(AsText(host.Get(id::PressureCurve)), "(0.000 0.000), (1.000 1.000)");
}

TEST(CKELMPenCtrl, TheHiddenLoadingDialogLivesWithTheControlsWindow) {
    win::WindowHandle dialogWindow;
    {
        ControlHost host;
        auto* control = static_cast<CKELMPenCtrl*>(host.dispatch.Get());
        ASSERT_NE(control->GetLoadingDialog(), nullptr);
        EXPECT_TRUE(control->GetLoadingDialog()->GetHandle().IsNull());  // no window yet
        host.Activate();
        win::PumpMessages();
        LoadProgressDialog* dialog = control->GetLoadingDialog();
        dialogWindow = dialog->GetHandle();
        ASSERT_FALSE(dialogWindow.IsNull());
        EXPECT_FALSE(dialog->IsShown());
        EXPECT_EQ(dialog->GetDlgItemText(IDC_LOAD_TEXT), "正在加载数据，请稍侯...");
        // Loading a file leaves it hidden.
        host.Call(id::OpenFile, {Variant(std::string("/nonexistent/track.zvpt"))});
        win::PumpMessages();
        EXPECT_FALSE(dialog->IsShown());
    }
    win::PumpMessages();
    EXPECT_EQ(win::Window::FromHandle(dialogWindow), nullptr);
}

// A host that closes the control and lets it go while one of its modal
// dialogs runs: the dialog holds the control until it returns.
TEST(CKELMPenCtrl, AHostMayReleaseTheControlWhileADialogRuns) {
    using Method = void (CKELMPenCtrl::*)();
    for (const Method method : {&CKELMPenCtrl::AboutBox, &CKELMPenCtrl::ShowPressureCurve,
                                &CKELMPenCtrl::ShowPropertiesPage}) {
        ControlHost host;
        host.Activate();
        const LONG controlId = AsLong(host.Get(id::ControlPointer));
        auto* control = static_cast<CKELMPenCtrl*>(host.dispatch.Get());
        bool aliveInside = false;
        ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
            ComPtr<IOleObject> object;
            ASSERT_EQ(host.dispatch.As(&object), S_OK);
            object->Close(0);
            object = nullptr;
            host.point->Unadvise(host.cookie);
            host.point = nullptr;
            host.dispatch = nullptr;  // the last reference of the host
            win::PumpMessages();
            aliveInside = FindControlById(controlId) != nullptr;
            dialog.ClickButton(ui::IDOK);
        });
        (control->*method)();
        EXPECT_TRUE(aliveInside);
        EXPECT_EQ(FindControlById(controlId), nullptr);
    }
}

}  // namespace
}  // namespace kelm
