/*
 * Tests OleCreatePropertyFrame with pages built by a factory that the fixture installs. It covers
 * which classes become tabs, switching tabs by mouse and keyboard, how Apply, OK and Cancel reach
 * each page's OnApply, the page layout, and the empty and driverless cases. Most tests set a
 * ScopedModalDriver callback that drives the frame while it is modal and closes it, and then Show
 * returns. TestPage's static counters record what the frame did and are checked after Show, so
 * SetUp resets them for every test.
 */
#include "platform/ui/PropertyFrame.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/ui/DialogKeys.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/OlePropertyPage.h"
#include "platform/win/MessagePump.h"

namespace kelm::ui {
namespace {

// The factory builds pages only for the first two classes, so the third shows how a class that
// cannot be created is handled.
constexpr com::CLSID kFirstPage = com::MakeGuid("{6E1B5C61-0F3A-4A2B-9C11-2B8C3D4E5F01}");
constexpr com::CLSID kSecondPage = com::MakeGuid("{6E1B5C61-0F3A-4A2B-9C11-2B8C3D4E5F02}");
constexpr com::CLSID kUnknownPage = com::MakeGuid("{6E1B5C61-0F3A-4A2B-9C11-2B8C3D4E5F03}");
// Control id of the single push button on each page; clicking it marks the page modified.
constexpr int kChange = 500;

// An object with IDispatch that answers nothing.
class Thing : public com::ComObject<com::IDispatch> {
public:
    com::HRESULT GetTypeInfoCount(com::UINT*) noexcept override { return com::E_NOTIMPL; }
    com::HRESULT GetTypeInfo(com::UINT, com::LCID, com::ITypeInfo**) noexcept override { return com::E_NOTIMPL; }
    com::HRESULT GetIDsOfNames(com::REFIID, com::LPOLESTR*, com::UINT, com::LCID, com::DISPID*) noexcept override {
        return com::E_NOTIMPL;
    }
    com::HRESULT Invoke(com::DISPID, com::REFIID, com::LCID, com::WORD, com::DISPPARAMS*, com::VARIANT*,
                        com::EXCEPINFO*, com::UINT*) noexcept override {
        return com::E_NOTIMPL;
    }
};

// A page with one button that marks it changed; counts what the frame does.
// The second page is the smaller one.
class TestPage : public OlePropertyPage {
public:
    // These are static because the pages are reached only through the frame and are gone once Show
    // returns. applied counts OnApply calls, inits counts OnInitDialog calls, and objectsSeen
    // holds the object count given to the page initialised last.
    static inline int applied = 0;
    static inline int inits = 0;
    static inline std::size_t objectsSeen = 0;

    // small chooses SmallTemplate, the smaller of the two templates; the layout test checks that
    // the frame still stretches that page to fill its page area.
    TestPage(const char* caption, bool small) : OlePropertyPage(small ? &SmallTemplate() : &Template(), caption) {}

    static const DialogTemplate& Template() {
        static const DialogTemplate page{900, 160, 80, "", Font{"MS Shell Dlg", 8, false}, kDialogChild,
                                         {ControlTemplate(ControlKind::PushButton, kChange, "Change", 10, 10, 50, 14)}};
        return page;
    }
    static const DialogTemplate& SmallTemplate() {
        static const DialogTemplate page{901, 120, 60, "", Font{"MS Shell Dlg", 8, false}, kDialogChild,
                                         {ControlTemplate(ControlKind::PushButton, kChange, "Change", 10, 10, 50, 14)}};
        return page;
    }

protected:
    bool OnInitDialog() override {
        ++inits;
        objectsSeen = GetObjectArray().size();
        return true;
    }
    void OnCommand(int id) override {
        // A modified page enables the frame's Apply button, as the tests check.
        if (id == kChange) SetModifiedFlag();
    }
    // Every apply succeeds in these tests, so only the count matters.
    bool OnApply() override {
        ++applied;
        return true;
    }
};

class PropertyFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestPage::applied = 0;
        TestPage::inits = 0;
        TestPage::objectsSeen = 0;
        // Any other class gets REGDB_E_CLASSNOTREG, and the frame then leaves that page out. The
        // first class gets the first caption; the second gets the second caption and the small
        // template.
        SetPropertyPageFactory([](const com::CLSID& clsid, IPropertyPage** page) -> com::HRESULT {
            if (clsid != kFirstPage && clsid != kSecondPage) return com::REGDB_E_CLASSNOTREG;
            *page = com::MakeCom<TestPage>(clsid == kFirstPage ? "常规" : "操作", clsid == kSecondPage).Detach();
            return com::S_OK;
        });
    }
    // Cleared so that no later test in the process builds pages through this fixture's factory.
    void TearDown() override { SetPropertyPageFactory(nullptr); }

    // Shows a frame at (10, 10) for the one Thing, asking for three page classes of which only two
    // can be created, and passes a locale id that the frame and pages are checked to carry.
    com::HRESULT Show() {
        com::IUnknown* objects[] = {thing->GetUnknown()};
        const com::CLSID pages[] = {kFirstPage, kUnknownPage, kSecondPage};
        return OleCreatePropertyFrame(nullptr, 10, 10, "KELMPen ", 1, objects, 3, pages, 0x0804);
    }

    // GetPage returns an interface pointer; the cast relies on the factory having built only
    // OlePropertyPage objects.
    static OlePropertyPage& PageOf(PropertyFrame& frame, int index) {
        return *static_cast<OlePropertyPage*>(frame.GetPage(index));
    }

    com::ComPtr<Thing> thing = com::MakeCom<Thing>();
};

TEST_F(PropertyFrameTest, ShowsATabPerPageWithTheFirstPageUp) {
    ScopedModalDriver driver([](Dialog& dialog) {
        auto& frame = static_cast<PropertyFrame&>(dialog);
        ASSERT_EQ(frame.GetPageCount(), 2);  // the unknown class is left out
        EXPECT_EQ(frame.GetTemplate()->caption, "KELMPen ");
        EXPECT_EQ(frame.GetPageTitle(0), "常规");
        EXPECT_EQ(frame.GetPageTitle(1), "操作");
        EXPECT_EQ(frame.GetLocaleID(), 0x0804u);
        EXPECT_EQ(frame.GetActivePage(), 0);
        EXPECT_TRUE(PageOf(frame, 0).GetDialog().IsShown());
        EXPECT_FALSE(PageOf(frame, 1).GetDialog().IsShown());
        EXPECT_EQ(PageOf(frame, 0).GetDialog().GetRect().X, frame.GetPageRect().X);
        EXPECT_EQ(PageOf(frame, 1).GetLocaleID(), 0x0804u);
        const gfx::Rect tab = frame.GetTabRect(1);
        // A press three pixels inside the second tab; the switch is seen only after the message
        // pump has run.
        frame.InjectMouse(win::WM_LBUTTONDOWN, tab.X + 3, tab.Y + 3, win::MK_LBUTTON);
        win::PumpMessages();
        EXPECT_EQ(frame.GetActivePage(), 1);
        EXPECT_TRUE(PageOf(frame, 1).GetDialog().IsShown());
        EXPECT_FALSE(PageOf(frame, 0).GetDialog().IsShown());
        // Nothing has been changed yet, so Apply stays disabled even after the page switch.
        EXPECT_FALSE(frame.IsApplyEnabled());
        frame.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(Show(), com::S_OK);
    // The last page initialised was handed exactly the one object passed to Show.
    EXPECT_EQ(TestPage::inits, 2);
    EXPECT_EQ(TestPage::objectsSeen, 1u);
}

TEST_F(PropertyFrameTest, ApplyAndOkWriteChangedPagesAndCancelWritesNothing) {
    ScopedModalDriver apply([](Dialog& dialog) {
        auto& frame = static_cast<PropertyFrame&>(dialog);
        EXPECT_FALSE(frame.ClickButton(IDC_APPLY));  // disabled while nothing changed
        PageOf(frame, 0).GetDialog().ClickButton(kChange);
        EXPECT_TRUE(frame.IsApplyEnabled());
        // Applying calls OnApply on the changed first page only and clears the modified state, so
        // Apply greys out again.
        frame.ClickButton(IDC_APPLY);
        EXPECT_EQ(TestPage::applied, 1);
        EXPECT_FALSE(frame.IsApplyEnabled());
        PageOf(frame, 1).GetDialog().ClickButton(kChange);
        // OK applies the second page, which was just changed, bringing the total to two.
        frame.ClickButton(IDOK);
    });
    EXPECT_EQ(Show(), com::S_OK);
    EXPECT_EQ(TestPage::applied, 2);

    ScopedModalDriver cancel([](Dialog& dialog) {
        auto& frame = static_cast<PropertyFrame&>(dialog);
        PageOf(frame, 0).GetDialog().ClickButton(kChange);
        // Cancel drops the first page's change, so the count is still 2 afterwards.
        frame.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(Show(), com::S_OK);
    EXPECT_EQ(TestPage::applied, 2);
}

TEST_F(PropertyFrameTest, EveryPageFillsThePageAreaAndTheFrameKeepsItsPlace) {
    ScopedModalDriver driver([](Dialog& dialog) {
        auto& frame = static_cast<PropertyFrame&>(dialog);
        EXPECT_EQ(frame.GetOrigin(), std::optional(gfx::Point{10, 10}));
        const TextSize small = Dialog::PixelSizeOf(TestPage::SmallTemplate());
        // The small page is narrower than the page area, so the loop below shows that pages are
        // stretched rather than kept at their template size.
        EXPECT_LT(small.width, frame.GetPageRect().Width);
        for (int i = 0; i < frame.GetPageCount(); ++i) {
            EXPECT_EQ(PageOf(frame, i).GetDialog().GetRect(), frame.GetPageRect()) << i;
        }
        // Drawn grey to its edges.
        frame.SelectPage(1);
        Dialog& page = PageOf(frame, 1).GetDialog();
        page.UpdateWindow();
        const gfx::Bitmap& pixels = *page.GetBackBuffer();
        EXPECT_EQ(pixels.Row(pixels.GetHeight() - 1)[pixels.GetWidth() - 1], 0xFFF0F0F0u);
        frame.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(Show(), com::S_OK);
}

TEST_F(PropertyFrameTest, TheKeysMoveThroughTabsPageAndButtonsAndChangeThePage) {
    // Posts the key to the given dialog and pumps messages, so the key has been handled before the
    // next check.
    const auto press = [](Dialog& dialog, int key, unsigned modifiers = 0) {
        dialog.PostMessage(WM_KEYDOWN, static_cast<win::WPARAM>(key), static_cast<win::LPARAM>(modifiers));
        win::PumpMessages();
    };
    ScopedModalDriver driver([&](Dialog& dialog) {
        auto& frame = static_cast<PropertyFrame&>(dialog);
        Dialog& first = PageOf(frame, 0).GetDialog();
        Dialog& second = PageOf(frame, 1).GetDialog();
        const FocusStop tabs{frame.GetHandle(), IDC_TABCONTROL};
        // Only the visible page's button is in the order, and Apply is missing while it is
        // disabled.
        EXPECT_EQ(frame.FocusStops(), (std::vector<FocusStop>{tabs, {first.GetHandle(), kChange},
                                                               {frame.GetHandle(), IDOK},
                                                               {frame.GetHandle(), IDCANCEL}}));
        EXPECT_EQ(first.GetFocusedControl(), kChange);  // the page's first control
        press(first, VK_SPACE);                         // a page's key goes to the frame's focus
        EXPECT_TRUE(PageOf(frame, 0).IsModified());
        // From the page's button, Tab moves on to OK.
        press(frame, VK_TAB);
        EXPECT_EQ(frame.GetFocusedControl(), IDOK);
        press(frame, VK_TAB);
        press(frame, VK_TAB);  // Apply is enabled now
        EXPECT_EQ(frame.GetFocusedControl(), IDC_APPLY);
        // Past Apply, the order wraps round to the tab strip.
        press(frame, VK_TAB);
        EXPECT_EQ(frame.GetFocusStop(), tabs);
        press(frame, VK_RIGHT);
        EXPECT_EQ(frame.GetActivePage(), 1);
        press(frame, VK_RIGHT);  // the last tab stays
        EXPECT_EQ(frame.GetActivePage(), 1);
        // From the tab strip, Tab goes into the now active second page.
        press(frame, VK_TAB);
        EXPECT_EQ(second.GetFocusedControl(), kChange);
        press(frame, VK_TAB, kKeyControl);  // from inside a page: the next page, the focus on the tabs
        // With two pages, the next page after the second wraps back to the first.
        EXPECT_EQ(frame.GetActivePage(), 0);
        EXPECT_EQ(frame.GetFocusStop(), tabs);
        // Ctrl+Shift+Tab goes to the previous page, wrapping from the first page to the last.
        press(frame, VK_TAB, kKeyControl | kKeyShift);
        EXPECT_EQ(frame.GetActivePage(), 1);
        press(frame, VK_LEFT);
        EXPECT_EQ(frame.GetActivePage(), 0);
        press(frame, VK_RETURN);  // the default button: OK applies and closes
        EXPECT_TRUE(frame.IsEnded());
    });
    EXPECT_EQ(Show(), com::S_OK);
    // Only the first page was changed, by the space press, and OK applied it once.
    EXPECT_EQ(TestPage::applied, 1);

    bool ended = false;
    // Escape alone ends the frame, with no button clicked.
    ScopedModalDriver escape([&](Dialog& dialog) {
        press(dialog, VK_ESCAPE);
        ended = dialog.IsEnded();
    });
    EXPECT_EQ(Show(), com::S_OK);
    EXPECT_TRUE(ended);
}

TEST_F(PropertyFrameTest, WithoutPagesTheFrameIsEmptyAndWithoutADriverItIsCancelled) {
    ScopedModalDriver driver([](Dialog& dialog) {
        EXPECT_EQ(static_cast<PropertyFrame&>(dialog).GetPageCount(), 0);
        dialog.ClickButton(IDOK);
    });
    com::IUnknown* objects[] = {thing->GetUnknown()};
    // No page classes: the frame opens with no tabs and the call still succeeds.
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 10, 10, "KELMPen ", 1, objects, 0, nullptr, 0), com::S_OK);
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 10, 10, "KELMPen ", 1, nullptr, 0, nullptr, 0), com::E_POINTER);
    SetModalDriver(nullptr);
    // With no driver, the frame is cancelled and the call still reports S_OK; no page was ever
    // initialised, so inits stays 0.
    EXPECT_EQ(Show(), com::S_OK);
    EXPECT_EQ(TestPage::inits, 0);
}

}  // namespace
}  // namespace kelm::ui
