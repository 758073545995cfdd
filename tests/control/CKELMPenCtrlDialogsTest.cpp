/*
 * Drives the control's modal dialogs (About, pressure curve, the property frame with its two
 * pages, and the hidden loading dialog) through ui::ScopedModalDriver, whose callback receives
 * each dialog once it is modal and must close it with a button so the opening call returns. Each
 * test starts the dialog with host.Call or a direct member call, works the dialog's controls
 * inside the callback, and then reads the control's properties back through the host. Edits made
 * in the pages are checked to land on the control at once. Edits made during playback are checked
 * to be refused. The last tests check that the dialogs keep the control alive and that the loading
 * dialog's window is created and destroyed with the control's.
 */
#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <string>
#include <vector>

#include "control/CKELMPenPropActionPage.h"
#include "control/CKELMPenPropPage.h"
#include "control/ControlIdTable.h"
#include "control/LoadProgressDialog.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/PropertyFrame.h"
#include "platform/ui/PropertyGrid.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessagePump.h"
#include "recording/playback/PenTrackPlayer.h"
#include "resources/dialogs/DialogResources.h"
#include "view/WritingView.h"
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
    // Each method is tried on an inactive host and an activated one, each time in a fresh host so
    // no state carries over.
    for (const bool withView : {false, true}) {
        for (const auto& c : cases) {
            ControlHost host;
            if (withView) {
                host.Activate();
            }
            int opened = 0;
            // templateId starts at -1 so a driver that was never called fails both checks below.
            int templateId = -1;
            ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
                ++opened;
                templateId = dialog.GetTemplate()->id;
                // Cancel ends the modal loop; without a click here host.Call would not return.
                dialog.ClickButton(ui::IDCANCEL);
            });
            host.Call(c.method);
            // Exactly one dialog per method: none is skipped and none opens twice.
            EXPECT_EQ(opened, 1) << c.method << " view " << withView;
            EXPECT_EQ(templateId, c.dialogTemplate) << c.method;
        }
    }
}

TEST(CKELMPenCtrl, ThePropertyFrameShowsBothPagesOnTheControlAndTheyApplyToIt) {
    // The control lists the main page first and the action page second; the frame's pages below
    // follow the same order.
    const std::span<const com::CLSID> ids = CKELMPenCtrl::GetPropPageIDs();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], CLSID_KELMPenPropPage);
    EXPECT_EQ(ids[1], CLSID_KELMPenPropActionPage);
    ControlHost host;
    host.Activate();
    // Writing mode 1 and zoom 2 are set first so the page's initial values can be compared with
    // them.
    host.Put(id::WritingMode, Variant(SHORT{1}));
    host.Put(id::Zoom, Variant(FLOAT{2.0f}));
    bool driven = false;
    ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
        driven = true;
        auto& frame = static_cast<ui::PropertyFrame&>(dialog);
        EXPECT_EQ(frame.GetTemplate()->caption, "KELMPen ");
        EXPECT_EQ(frame.GetLocaleID(), 0x0409u);  // no ambient locale: the default
        ASSERT_EQ(frame.GetPageCount(), 2);
        // Page 0 is the main page with the property grid and page 1 the action page, in the order
        // GetPropPageIDs gives.
        auto& page = *static_cast<CKELMPenPropPage*>(frame.GetPage(0));
        auto& action = *static_cast<CKELMPenPropActionPage*>(frame.GetPage(1));
        EXPECT_EQ(page.GetControl(), host.dispatch.Get());
        EXPECT_EQ(action.GetControl(), host.dispatch.Get());
        ui::PropertyGrid& grid = page.GetGrid();
        ui::PropertyGridProperty* zoom = grid.FindItemByName("Zoom");
        ASSERT_NE(zoom, nullptr);
        EXPECT_EQ(zoom->GetFloat(), 2.0f);
        // Writing mode 1 is shown by its name in the grid, not as a number.
        EXPECT_EQ(grid.FindItemByName("Writing Mode")->GetText(), "Write");
        ASSERT_TRUE(grid.BeginEdit(zoom));
        grid.SetEditText("3.5");
        // EndEdit(true) commits as Enter would; the zoom already reads 3.5 on the control without
        // an apply.
        ASSERT_TRUE(grid.EndEdit(true));
        EXPECT_EQ(AsDouble(host.Get(id::Zoom)), 3.5);  // at once, without an apply step
        // The action page's About button reaches the control's About dialog.
        frame.SelectPage(1);
        int abouts = 0;
        // A second driver handles the About dialog opened from inside the frame, so the frame's
        // own callback is not re-entered for it.
        ui::ScopedModalDriver about([&](ui::Dialog& aboutDialog) {
            ++abouts;
            EXPECT_EQ(aboutDialog.GetTemplate()->id, IDD_ABOUTBOX_KELMPENCONTROLLIB);
            aboutDialog.ClickButton(ui::IDOK);
        });
        action.GetDialog().ClickButton(IDC_BUTTON_ABOUT);
        EXPECT_EQ(abouts, 1);
        frame.ClickButton(ui::IDCANCEL);  // takes nothing back
    });
    host.Call(id::ShowPropertiesPage);
    EXPECT_TRUE(driven);
    // Cancelling the frame left the zoom at 3.5: page edits are never rolled back.
    EXPECT_EQ(AsDouble(host.Get(id::Zoom)), 3.5);
    // The frame's page classes are the registered ones again after.
    const com::CLSID pages[] = {CLSID_KELMPenPropPage};
    int framePages = -1;
    ui::ScopedModalDriver after([&](ui::Dialog& dialog) {
        framePages = static_cast<ui::PropertyFrame&>(dialog).GetPageCount();
        dialog.ClickButton(ui::IDCANCEL);
    });
    // OleCreatePropertyFrame is called directly with the main page's class; it builds no page, so
    // the pages seen above existed only while the control's own frame was open.
    ui::OleCreatePropertyFrame(nullptr, 0, 0, "", 0, nullptr, 1, pages, 0);
    EXPECT_EQ(framePages, 0);  // the module is not registered in this process
}

// As a user types into the main page: the item's editor, then Enter.
void TypeInto(CKELMPenPropPage& page, const char* name, const std::string& text) {
    // The ASSERTs here return from this helper only, not from the calling test, which goes on with
    // its next step.
    ui::PropertyGrid& grid = page.GetGrid();
    ui::PropertyGridProperty* item = grid.FindItemByName(name);
    ASSERT_NE(item, nullptr) << name;
    ASSERT_TRUE(grid.BeginEdit(item)) << name;
    grid.SetEditText(text);
    EXPECT_TRUE(grid.EndEdit(true)) << name;
}

// Colours are typed as comma-separated red, green, blue and read back as ARGB with full alpha:
// 255, 0, 0 reads as 0xFFFF0000; a negative Y is taken as it stands.
TEST(CKELMPenCtrl, EachPageEditReachesTheControlAtOnce) {
    ControlHost host;
    host.Activate();
    bool driven = false;
    ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
        driven = true;
        auto& page = *static_cast<CKELMPenPropPage*>(static_cast<ui::PropertyFrame&>(dialog).GetPage(0));
        const struct {
            const char* item;
            const char* typed;
            DISPID property;
            double read;
        } cases[] = {
            {"Pen Color", "255, 0, 0", id::PenColor, 0xFFFF0000u},
            {"Background Color", "0, 0, 128", id::BackgroundColor, 0xFF000080u},
            {"Zoom", "2", id::Zoom, 2.0},
            {"X", "40", id::MoveX, 40.0},
            {"Y", "-7", id::MoveY, -7.0},
        };
        for (const auto& c : cases) {
            TypeInto(page, c.item, c.typed);
            EXPECT_EQ(AsDouble(host.Get(c.property)), c.read) << c.item;
        }
        const double widthBefore = AsDouble(host.Get(id::PenWidth));
        TypeInto(page, "Pen Width", "0.25");
        // Only a change is checked, because the control may round 0.25 to a width of its own.
        EXPECT_NE(AsDouble(host.Get(id::PenWidth)), widthBefore);  // the pen keeps its own steps
        ui::PropertyGrid& grid = page.GetGrid();
        // Writing Mode is picked from a popup list; option 2 becomes writing mode 2 on the control
        // at once.
        grid.OpenPopup(grid.FindItemByName("Writing Mode"));
        grid.ChooseOption(2);
        EXPECT_EQ(AsLong(host.Get(id::WritingMode)), 2);
        dialog.ClickButton(ui::IDCANCEL);
    });
    host.Call(id::ShowPropertiesPage);
    EXPECT_TRUE(driven);
}

TEST(CKELMPenCtrl, PageEditsDuringPlaybackLeaveThePlaybackRunning) {
    // Playback is timed by this manual clock, so it advances only when the test moves the clock.
    win::ManualClock clock(5000);
    ControlHost host;
    host.Activate();
    DrawTwoStrokesASecondApart(host, clock);
    host.Call(id::TrackPlay);
    // Playback is running once one waiter sleeps on the clock; pumping then delivers what it
    // posted, and the control reports writing mode 3.
    clock.WaitForSleepers(1);
    win::PumpMessages();
    ASSERT_EQ(AsLong(host.Get(id::WritingMode)), 3);
    // Events from drawing and starting playback are dropped, so the loop below sees only what
    // happened from the dialog on.
    host.sink->events.clear();
    bool driven = false;
    ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
        driven = true;
        auto& page = *static_cast<CKELMPenPropPage*>(static_cast<ui::PropertyFrame&>(dialog).GetPage(0));
        ui::PropertyGrid& grid = page.GetGrid();
        // During playback the grid shows writing mode 3 as Disable.
        EXPECT_EQ(grid.FindItemByName("Writing Mode")->GetText(), "Disable");
        // The control refuses these while it plays; the grid keeps what was typed.
        TypeInto(page, "X", "40");
        TypeInto(page, "Zoom", "3");
        TypeInto(page, "Background Color", "0, 0, 255");
        // A spin step on Y is refused just like typed values.
        EXPECT_TRUE(grid.Spin(grid.FindItemByName("Y"), 1));
        EXPECT_EQ(AsDouble(host.Get(id::MoveX)), 0.0);
        EXPECT_EQ(AsDouble(host.Get(id::MoveY)), 0.0);
        EXPECT_EQ(AsDouble(host.Get(id::Zoom)), 1.0);
        EXPECT_EQ(AsLong(host.Get(id::WritingMode)), 3);
        // OK rather than Cancel: even closing the frame with OK writes no value back, which the
        // checks after it show.
        dialog.ClickButton(ui::IDOK);
    });
    host.Call(id::ShowPropertiesPage);
    ASSERT_TRUE(driven);
    // The writing mode the page showed was never written: the playback goes on to its end.
    win::PumpMessages();
    EXPECT_EQ(AsLong(host.Get(id::WritingMode)), 3);
    // No status change was reported, so the playback was neither stopped nor restarted by the
    // page.
    for (const HeardEvent& e : host.sink->events) {
        EXPECT_NE(e.id, id::OnTrackPlayStatusChanged);
    }
    // The playback reaches 100 percent, and the writing mode then goes back to 1.
    PlayToTheEnd(host, clock);
    const std::vector<SHORT> progress = ShortsHeard(*host.sink, id::OnTrackPlayProgressChanged);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(AsLong(host.Get(id::WritingMode)), 1);
}

TEST(CKELMPenCtrl, ThePageShowsTheOffsetsTheViewTookUpToTheCoordinateRangesEnds) {
    constexpr float kFloatMax = std::numeric_limits<float>::max();
    // Each case pairs the offsets put into the view with the integers the page shows; -12.7 shows
    // as -12, so the page truncates toward zero.
    const struct {
        float moveX;
        float moveY;
        int shownX;
        int shownY;
    } cases[] = {
        {16777216.0f, -16777216.0f, 16777216, -16777216},
        {-12.7f, 16777215.0f, -12, 16777215},
        // Offsets past the range are refused: the view keeps its move.
        {1e30f, -1e30f, 0, 0},
        {-kFloatMax, kFloatMax, 0, 0},
    };
    for (const auto& c : cases) {
        ControlHost host;
        host.Activate();
        // Put returns S_OK even for an offset the view refuses: the refusal is silent and only
        // shows in the value read back.
        ASSERT_EQ(host.Put(id::MoveX, Variant(FLOAT{c.moveX})), S_OK);
        ASSERT_EQ(host.Put(id::MoveY, Variant(FLOAT{c.moveY})), S_OK);
        // A case expecting X 0 counts as refused; this works only because no accepted case has an
        // X of 0.
        const bool taken = c.shownX != 0;
        ASSERT_EQ(AsDouble(host.Get(id::MoveX)), taken ? double{c.moveX} : 0.0);
        int shownX = 0;
        int shownY = 0;
        ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
            auto& page = *static_cast<CKELMPenPropPage*>(static_cast<ui::PropertyFrame&>(dialog).GetPage(0));
            shownX = page.GetGrid().FindItemByName("X")->GetInteger();
            shownY = page.GetGrid().FindItemByName("Y")->GetInteger();
            dialog.ClickButton(ui::IDCANCEL);
        });
        host.Call(id::ShowPropertiesPage);
        EXPECT_EQ(shownX, c.shownX) << c.moveX;
        EXPECT_EQ(shownY, c.shownY) << c.moveY;
    }
}

// The first dialog opens with Use Curve checked because the control has a three-point curve;
// unchecking it and choosing OK empties the curve.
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

    // The curve is now empty, so the box opens unchecked; checking it writes a two-point straight
    // curve with three decimals, not the earlier three points.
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
        // The loading dialog object exists from construction but has no window until the control
        // is activated.
        ASSERT_NE(control->GetLoadingDialog(), nullptr);
        EXPECT_TRUE(control->GetLoadingDialog()->GetHandle().IsNull());  // no window yet
        host.Activate();
        // Pumping lets the control finish creating its window and the dialog's window with it.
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
    // Leaving the scope released the host; pumping runs the destruction, after which the handle
    // maps to no window.
    win::PumpMessages();
    EXPECT_EQ(win::Window::FromHandle(dialogWindow), nullptr);
}

// A host that closes the control and lets it go while one of its modal
// dialogs runs: the dialog holds the control until it returns.
TEST(CKELMPenCtrl, AHostMayReleaseTheControlWhileADialogRuns) {
    using Method = void (CKELMPenCtrl::*)();
    // Each method is called directly on the C++ object, so the test itself holds no COM reference
    // once the host lets go.
    for (const Method method : {&CKELMPenCtrl::AboutBox, &CKELMPenCtrl::ShowPressureCurve,
                                &CKELMPenCtrl::ShowPropertiesPage}) {
        ControlHost host;
        host.Activate();
        // The control's id lets the test look for it after every pointer to it is dropped, which a
        // raw pointer could not do.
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
            // Pumping lets any queued release or destruction run while the dialog is still open.
            win::PumpMessages();
            aliveInside = FindControlById(controlId) != nullptr;
            dialog.ClickButton(ui::IDOK);
        });
        (control->*method)();
        EXPECT_TRUE(aliveInside);
        // Once the method returns, the dialog's reference is gone and the control with it.
        EXPECT_EQ(FindControlById(controlId), nullptr);
    }
}

}  // namespace
}  // namespace kelm
