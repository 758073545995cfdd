/*
 * Drives the control's two property pages through a real property frame against a fake control
 * that is looked up by number, and checks what the grid shows and what each edit writes to the
 * control. The fixture registers the fake under id 7, installs the page lookup and a factory that
 * makes only the two page classes, and TearDown undoes all three so no process-wide state reaches
 * the next test. ShowPages opens the modal frame and hands the first page to a callback that runs
 * while the frame is up, so every check in that callback runs before OleCreatePropertyFrame
 * returns. The later tests cover the colour helpers, the page factories and their registry
 * entries, the grid's column layout and the module's own page factory.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <vector>

#include "tests/control/FakePageControl.h"
#include "control/CKELMPenPropActionPage.h"
#include "control/CKELMPenPropPage.h"
#include "control/PropertyPageControl.h"
#include "control/PropertyPageFactories.h"
#include "platform/com/DispatchObject.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/PropertyFrame.h"
#include "platform/win/MessagePump.h"
#include "resources/dialogs/DialogResources.h"

namespace kelm {
namespace {

using testing::Controls;
using testing::FakeControl;
using testing::Lookup;

class PropertyPages : public ::testing::Test {
protected:
    void SetUp() override {
        // The key matches the id the fake is made with below; a fake under any other id, as in the
        // stranger test, is not found by the lookup.
        Controls()[7] = control.Get();
        SetPageControlLookup(&Lookup);
        // Only these two class ids yield a page; any other answers class-not-registered, so the
        // frame can open no page the tests don't know.
        ui::SetPropertyPageFactory([](const com::CLSID& clsid, ui::IPropertyPage** page) -> com::HRESULT {
            if (clsid == CKELMPenPropPage::kClsid) {
                *page = CKELMPenPropPage::CreateObject().Detach();
            } else if (clsid == CKELMPenPropActionPage::kClsid) {
                *page = CKELMPenPropActionPage::CreateObject().Detach();
            } else {
                return com::REGDB_E_CLASSNOTREG;
            }
            return com::S_OK;
        });
    }
    void TearDown() override {
        // Cleared here rather than in each test because the control table, the lookup and the
        // factory are process-wide.
        Controls().clear();
        SetPageControlLookup(nullptr);
        ui::SetPropertyPageFactory(nullptr);
    }

    // Opens the frame on the object with both pages; `drive` gets the main page.
    com::HRESULT ShowPages(com::IUnknown* object,
                           const std::function<void(ui::PropertyFrame&, CKELMPenPropPage&)>& drive) {
        // The driver's callback runs once the frame's modal loop starts; an ASSERT_EQ inside it
        // leaves only the lambda, so a wrong page count skips `drive`.
        ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
            auto& frame = static_cast<ui::PropertyFrame&>(dialog);
            ASSERT_EQ(frame.GetPageCount(), 2);
            drive(frame, *static_cast<CKELMPenPropPage*>(frame.GetPage(0)));
        });
        const com::CLSID pages[] = {CKELMPenPropPage::kClsid, CKELMPenPropActionPage::kClsid};
        com::IUnknown* objects[] = {object};
        // With no object the frame gets a count of 0 and a null array, rather than an array that
        // holds null.
        return ui::OleCreatePropertyFrame(nullptr, 10, 10, "KELMPen ", object != nullptr ? 1 : 0,
                                          object != nullptr ? objects : nullptr, 2, pages, 0x0804);
    }

    static ui::PropertyGridProperty& Item(CKELMPenPropPage& page, const char* name) {
        // Finds the item by its display name; the failure message carries that name.
        ui::PropertyGridProperty* item = page.GetGrid().FindItemByName(name);
        EXPECT_NE(item, nullptr) << name;
        return *item;
    }

    // As a user types a value into an item.
    static void Type(CKELMPenPropPage& page, const char* name, const std::string& text) {
        ui::PropertyGrid& grid = page.GetGrid();
        // BeginEdit, SetEditText and EndEdit(true) together commit the text; the commit itself
        // writes to the control, with no later Apply.
        ASSERT_TRUE(grid.BeginEdit(&Item(page, name))) << name;
        grid.SetEditText(text);
        ASSERT_TRUE(grid.EndEdit(true)) << name;
    }

    // Made with id 7 so that SetUp can register it under the same key.
    com::ComPtr<FakeControl> control = com::MakeCom<FakeControl>(7);
};

// Background 0x80102030 shows as 0x302010: the alpha byte is dropped and the red, green and blue
// bytes reverse order. Offsets truncate toward zero, -12.7 to -12 and 3.9 to 3, and the Offset
// parent formats both as "-12, 3". Opening the pages writes nothing to the control.
TEST_F(PropertyPages, TheGridShowsTheControlsValuesInItsOwnForms) {
    control->background = 0x80102030;
    control->pen = 0xFF0000FF;
    control->width = 0.75f;
    control->moveX = -12.7f;
    control->moveY = 3.9f;
    control->zoom = 2.5f;
    control->m_mode = 3;
    ShowPages(control->GetUnknown(), [&](ui::PropertyFrame&, CKELMPenPropPage& page) {
        EXPECT_EQ(page.GetControl(), static_cast<com::IDispatch*>(control.Get()));
        EXPECT_EQ(Item(page, "Background Color").GetColor(), 0x302010u);
        EXPECT_EQ(Item(page, "Pen Color").GetColor(), 0xFF0000u);
        EXPECT_EQ(Item(page, "Pen Width").GetFloat(), 0.75f);
        EXPECT_EQ(Item(page, "Writing Mode").GetText(), "Disable");  // playback shows as Disable
        EXPECT_EQ(Item(page, "X").GetInteger(), -12);
        EXPECT_EQ(Item(page, "Y").GetInteger(), 3);
        EXPECT_EQ(Item(page, "Zoom").GetFloat(), 2.5f);
        EXPECT_EQ(Item(page, "Offset").FormatValue(), "-12, 3");
        EXPECT_EQ(Item(page, "X").SpinMax(), 1000);
        EXPECT_EQ(Item(page, "Writing Mode").Options(), (std::vector<std::string>{"Disable", "Write", "Edit"}));
        EXPECT_FALSE(Item(page, "Writing Mode").IsEditAllowed());
        EXPECT_EQ(Item(page, "Zoom").GetParent(), &Item(page, "Action"));
        // The name column is half the client width, by integer division.
        EXPECT_EQ(page.GetGrid().GetLeftColumnWidth(), page.GetGrid().GetClientWidth() / 2);
        EXPECT_TRUE(page.GetGrid().IsHeaderCtrlEnabled());
        EXPECT_TRUE(page.GetGrid().IsMarkModifiedProperties());
    });
    EXPECT_TRUE(control->writes.empty());
}

// Each committed edit reaches its setter at commit time, with one DISPID per change. A value equal
// to the current one writes nothing: the second 0.5, or choosing Write while m_mode is already 1.
// Apply stays disabled throughout.
TEST_F(PropertyPages, EachCommittedValueReachesItsSetterAtOnceAndAloneWithoutAnApplyStep) {
    control->background = 0x80102030;
    ShowPages(control->GetUnknown(), [&](ui::PropertyFrame& frame, CKELMPenPropPage& page) {
        Type(page, "Pen Color", "255, 128, 0");
        EXPECT_EQ(control->pen, 0xFFFF8000u);
        EXPECT_EQ(control->writes, (std::vector<com::DISPID>{kDispidPenColor}));
        Type(page, "Pen Width", "0.5");
        EXPECT_EQ(control->width, 0.5f);
        // The same value again is no change: nothing is written.
        Type(page, "Pen Width", "0.5");
        page.GetGrid().OpenPopup(&Item(page, "Writing Mode"));
        page.GetGrid().ChooseOption(1);  // "Write", the mode the control has
        EXPECT_EQ(control->writes, (std::vector<com::DISPID>{kDispidPenColor, kDispidPenWidth}));
        EXPECT_FALSE(frame.IsApplyEnabled());
        // The background colour changed and chosen back keeps its colour and
        // becomes opaque.
        Type(page, "Background Color", "1, 2, 3");
        // Both background writes are recorded in order; the final 0x102030 gets alpha 0xFF, so the
        // 0x80 alpha set at the start is lost.
        Type(page, "Background Color", "#102030");
        EXPECT_EQ(control->background, 0xFF102030u);
        Type(page, "X", "40");
        EXPECT_EQ(control->moveX, 40.0f);
        // Spinning Y down once from 0 writes -1.
        ASSERT_TRUE(page.GetGrid().Spin(&Item(page, "Y"), -1));
        EXPECT_EQ(control->moveY, -1.0f);
        Type(page, "Zoom", "500");
        EXPECT_EQ(control->zoom, 100.0f);
        // The control clamps the zoom of 500 to 100, while the item still shows the typed 500
        // because the page does not read the value back.
        EXPECT_EQ(Item(page, "Zoom").GetFloat(), 500.0f);  // the grid is not refreshed
        // Cancel closes the frame but does not undo writes already made; the list checked below
        // still holds all seven.
        frame.ClickButton(ui::IDCANCEL);
    });
    EXPECT_EQ(control->writes,
              (std::vector<com::DISPID>{kDispidPenColor, kDispidPenWidth, kDispidBackgroundColor,
                                        kDispidBackgroundColor, kDispidMoveX, kDispidMoveY, kDispidZoom}));
    EXPECT_EQ(control->m_mode, 1);
}

// With both OK and Cancel, a value left in the editor is written once when the frame closes and
// not before; the writes stay empty while it is being typed.
TEST_F(PropertyPages, AValueStillBeingTypedIsCommittedWhenTheFrameCloses) {
    for (const int button : {ui::IDOK, ui::IDCANCEL}) {
        control->writes.clear();
        ShowPages(control->GetUnknown(), [&](ui::PropertyFrame& frame, CKELMPenPropPage& page) {
            ui::PropertyGrid& grid = page.GetGrid();
            EXPECT_TRUE(grid.HasFocusMark());  // the page's first control has the focus
            ASSERT_TRUE(grid.BeginEdit(&Item(page, "Pen Width")));
            grid.SetEditText(button == ui::IDOK ? "0.75" : "0.125");
            EXPECT_TRUE(control->writes.empty());
            frame.ClickButton(button);
        });
        EXPECT_EQ(control->writes, (std::vector<com::DISPID>{kDispidPenWidth})) << button;
        EXPECT_EQ(control->width, button == ui::IDOK ? 0.75f : 0.125f);
    }
}

// In mode 3 the pen colour and width still go through, the mode stays 3 and playbackStops stays 0.
// The control itself refuses the Y offset, so moveY keeps 0.
TEST_F(PropertyPages, EditingThePenDuringPlaybackLeavesThePlaybackRunning) {
    control->m_mode = 3;
    ShowPages(control->GetUnknown(), [&](ui::PropertyFrame& frame, CKELMPenPropPage& page) {
        Type(page, "Pen Color", "0, 0, 255");
        Type(page, "Pen Width", "0.9");
        EXPECT_EQ(control->pen, 0xFF0000FFu);
        EXPECT_EQ(control->width, 0.9f);
        Type(page, "Y", "12");  // refused by the control in playback
        frame.ClickButton(ui::IDOK);
    });
    EXPECT_EQ(control->m_mode, 3);
    EXPECT_EQ(control->playbackStops, 0);
    EXPECT_EQ(control->moveY, 0.0f);
}

// The option index is the mode number: choosing index 2 sets m_mode to 2.
TEST_F(PropertyPages, ChoosingAWritingModeSetsItsNumber) {
    ShowPages(control->GetUnknown(), [&](ui::PropertyFrame& frame, CKELMPenPropPage& page) {
        ui::PropertyGrid& grid = page.GetGrid();
        grid.OpenPopup(&Item(page, "Writing Mode"));
        grid.ChooseOption(2);
        frame.ClickButton(ui::IDOK);
    });
    EXPECT_EQ(control->m_mode, 2);
}

TEST_F(PropertyPages, WithoutAControlThePagesShowDefaultsAndIgnoreEdits) {
    // Id 99 is not in Controls(), so the lookup finds no control for it, the same as for a null
    // object.
    com::ComPtr<FakeControl> stranger = com::MakeCom<FakeControl>(99);  // names no live control
    for (com::IUnknown* object : {static_cast<com::IUnknown*>(nullptr), stranger->GetUnknown()}) {
        ShowPages(object, [&](ui::PropertyFrame& frame, CKELMPenPropPage& page) {
            EXPECT_EQ(page.GetControl(), nullptr);
            EXPECT_EQ(static_cast<CKELMPenPropActionPage*>(frame.GetPage(1))->GetControl(), nullptr);
            // With no control the grid shows fixed defaults: 0x00FFFFFF background, pen 0, width
            // 0.5, Disable and zoom 0.
            EXPECT_EQ(Item(page, "Background Color").GetColor(), 0x00FFFFFFu);
            EXPECT_EQ(Item(page, "Pen Color").GetColor(), 0u);
            EXPECT_EQ(Item(page, "Pen Width").GetFloat(), 0.5f);
            EXPECT_EQ(Item(page, "Writing Mode").GetText(), "Disable");
            EXPECT_EQ(Item(page, "Zoom").GetFloat(), 0.0f);
            // The edit commits in the grid but has no control to reach, and Apply stays off.
            Type(page, "Pen Width", "0.1");
            EXPECT_FALSE(frame.IsApplyEnabled());
            int abouts = 0;
            // This driver counts every modal dialog opened while it is in scope, so a count of
            // zero means the About button opened nothing without a control.
            ui::ScopedModalDriver about([&](ui::Dialog&) { ++abouts; });
            static_cast<CKELMPenPropActionPage*>(frame.GetPage(1))->GetDialog().ClickButton(IDC_BUTTON_ABOUT);
            EXPECT_EQ(abouts, 0);
            frame.ClickButton(ui::IDOK);
        });
    }
    // The stranger fake, never registered, receives no writes in either pass.
    EXPECT_TRUE(stranger->writes.empty());
}

TEST_F(PropertyPages, TheActionPagesAboutButtonShowsTheAboutDialog) {
    ShowPages(control->GetUnknown(), [&](ui::PropertyFrame& frame, CKELMPenPropPage&) {
        auto* action = static_cast<CKELMPenPropActionPage*>(frame.GetPage(1));
        EXPECT_EQ(action->GetControl(), static_cast<com::IDispatch*>(control.Get()));
        frame.SelectPage(1);
        int abouts = 0;
        ui::ScopedModalDriver about([&](ui::Dialog& dialog) {
            ++abouts;
            EXPECT_EQ(dialog.GetTemplate()->id, IDD_ABOUTBOX_KELMPENCONTROLLIB);
            dialog.ClickButton(ui::IDOK);
        });
        // The test-file button opens no modal dialog, so the count stays 0. Only the About button
        // opens the box with the expected template, and the driver closes it with OK.
        action->GetDialog().ClickButton(IDC_BUTTON_TESTFILE);
        EXPECT_EQ(abouts, 0);
        action->GetDialog().ClickButton(IDC_BUTTON_ABOUT);
        EXPECT_EQ(abouts, 1);
    });
}

// Each offset is truncated toward zero and clamped to the int range. 2147483520 is exact in float
// and shows unchanged, while 2147483648 (2^31) is one past int's maximum and clamps to kMax.
// -2147483648 is exactly kMin, both NaN signs show 0, and the infinities clamp.
TEST_F(PropertyPages, OffsetsShowTruncatedAndClampedToTheIntRangeAndNotANumberAsZero) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float move;
        int shown;
    } cases[] = {
        {1e30f, kMax}, {-1e30f, kMin}, {nan, 0}, {-nan, 0}, {inf, kMax}, {-inf, kMin},
        {2147483520.0f, 2147483520}, {-2147483648.0f, kMin}, {2147483648.0f, kMax}, {-12.7f, -12}, {0.9f, 0},
    };
    for (const auto& c : cases) {
        control->moveX = c.move;
        control->moveY = c.move;
        ShowPages(control->GetUnknown(), [&](ui::PropertyFrame& frame, CKELMPenPropPage& page) {
            EXPECT_EQ(Item(page, "X").GetInteger(), c.shown) << c.move;
            EXPECT_EQ(Item(page, "Y").GetInteger(), c.shown) << c.move;
            frame.ClickButton(ui::IDCANCEL);
        });
    }
    EXPECT_TRUE(control->writes.empty());
}

TEST(PropertyPageColors, ConvertBetweenArgbAndTheGridsForm) {
    // ArgbToColorRef drops alpha and swaps red and blue, so 0x80102030 becomes 0x00302010.
    // ColorRefToArgb swaps them back and sets alpha to 0xFF, so a round trip of 0x12ABCDEF loses
    // its 0x12 alpha.
    EXPECT_EQ(ArgbToColorRef(0x80102030), 0x00302010u);
    EXPECT_EQ(ColorRefToArgb(0x00302010), 0xFF102030u);
    EXPECT_EQ(ColorRefToArgb(ArgbToColorRef(0x12ABCDEF)), 0xFFABCDEFu);
}

}  // namespace
}  // namespace kelm

namespace kelm {
namespace {

// Each factory entry makes a page whose GetPageInfo gives its title and a width over 300.
// Registering writes a CLSID key with a description and an InprocServer32 path but no ProgID, and
// unregistering removes both CLSID keys.
TEST(PropertyPageFactories, MakePagesAndRegisterTheirClassesWithoutAProgId) {
    for (const com::FactoryEntry& entry : {PropPageFactoryEntry(), PropActionPageFactoryEntry()}) {
        com::ComPtr<ui::IPropertyPage> page;
        ASSERT_EQ(entry.factory->CreateInstance(nullptr, ui::IPropertyPage::kIid, page.ReleaseAndGetVoidAddressOf()),
                  com::S_OK);
        ui::PROPPAGEINFO info;
        ASSERT_EQ(page->GetPageInfo(&info), com::S_OK);
        EXPECT_EQ(info.title, *entry.clsid == CKELMPenPropPage::kClsid ? "常规" : "操作");
        EXPECT_GT(info.width, 300);
    }
    com::Registry registry;
    ASSERT_EQ(UpdatePropPageRegistry(registry, true, "/opt/kelm/libkelmpen.so"), com::S_OK);
    ASSERT_EQ(UpdatePropActionPageRegistry(registry, true, "/opt/kelm/libkelmpen.so"), com::S_OK);
    for (const com::CLSID& clsid : {CKELMPenPropPage::kClsid, CKELMPenPropActionPage::kClsid}) {
        const std::string key = "CLSID\\" + com::GuidToString(clsid);
        std::string value;
        ASSERT_EQ(registry.GetString(key, "", &value), com::S_OK);
        EXPECT_EQ(value, "KELMPen 属性页");
        ASSERT_EQ(registry.GetString(key + "\\InprocServer32", "", &value), com::S_OK);
        EXPECT_EQ(value, "/opt/kelm/libkelmpen.so");
        EXPECT_FALSE(registry.KeyExists(key + "\\ProgID"));
    }
    // No key named by the page's ProgId constant is created at the registry root either.
    EXPECT_FALSE(registry.KeyExists(CKELMPenPropPage::kProgId));
    ASSERT_EQ(UpdatePropPageRegistry(registry, false, "/opt/kelm/libkelmpen.so"), com::S_OK);
    ASSERT_EQ(UpdatePropActionPageRegistry(registry, false, "/opt/kelm/libkelmpen.so"), com::S_OK);
    EXPECT_FALSE(registry.KeyExists("CLSID\\" + com::GuidToString(CKELMPenPropPage::kClsid)));
    EXPECT_FALSE(registry.KeyExists("CLSID\\" + com::GuidToString(CKELMPenPropActionPage::kClsid)));
}

}  // namespace
}  // namespace kelm

namespace kelm {
namespace {

// The grid sets the name column to half its width on each layout: 301 gives 150 by integer
// division, and 480 gives 240. A width set by hand (30) is replaced at the next AdjustLayout.
TEST(CKELMPropertyGrid, TheNameColumnTakesHalfTheWidthAfterEveryLayout) {
    CKELMPropertyGrid grid;
    ASSERT_TRUE(grid.CreateTopLevel(301, 120, "grid"));
    EXPECT_EQ(grid.GetLeftColumnWidth(), 150);
    ASSERT_TRUE(grid.SetSize(480, 120));
    EXPECT_EQ(grid.GetLeftColumnWidth(), 240);
    grid.SetLeftColumnWidth(30);
    grid.AdjustLayout();
    EXPECT_EQ(grid.GetLeftColumnWidth(), 240);
}

}  // namespace
}  // namespace kelm

namespace kelm {
namespace {

TEST(PropertyPageFactories, TheFrameTakesTheModulesOwnPages) {
    // Installs the module's own factory in place of any fixture factory; even with no object
    // given, the frame still builds both pages.
    UseModulePropertyPages();
    int pages = -1;
    ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
        pages = static_cast<ui::PropertyFrame&>(dialog).GetPageCount();
        dialog.ClickButton(ui::IDCANCEL);
    });
    const com::CLSID classes[] = {CKELMPenPropPage::kClsid, CKELMPenPropActionPage::kClsid};
    EXPECT_EQ(ui::OleCreatePropertyFrame(nullptr, 10, 10, "KELMPen ", 0, nullptr, 2, classes, 0), com::S_OK);
    EXPECT_EQ(pages, 2);
    // This test has no fixture, so it resets the process-wide factory itself.
    ui::SetPropertyPageFactory(nullptr);
}

}  // namespace
}  // namespace kelm
