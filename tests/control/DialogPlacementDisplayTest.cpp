// Where the control's dialogs open on the screen, whom they belong to, and
// whether they stay above their owner: with no window manager (the X server
// puts a window where it asks to go) and under one (openbox, which decides
// for itself unless asked well), at the screen's own scale (a second run of
// these tests has GDK_SCALE=2). Positions are the screen's device pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "control/CKELMPenPropActionPage.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/PropertyFrame.h"
#include "platform/win/MessagePump.h"
#include "resources/dialogs/DialogResources.h"
#include "tests/control/ControlHost.h"
#include "tests/control/DialogOnScreen.h"
#include "tests/control/XTopLevel.h"
#include "tests/platform/ui/GLibWarnings.h"
#include "tests/platform/win/GtkTestSupport.h"

namespace kelm {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::ScreenRect;
namespace id = dispid;

// The ways a person opens a dialog of the control.
enum class Opening { AboutBox, PressureCurve, PropertyFrame, AboutFromActionPage };

const char* NameOf(Opening opening) {
    switch (opening) {
        case Opening::AboutBox: return "about";
        case Opening::PressureCurve: return "pressure-curve";
        case Opening::PropertyFrame: return "property-frame";
        case Opening::AboutFromActionPage: return "about-from-action-page";
    }
    return "";
}

// What the screen shows of an open dialog and of the window it belongs to.
struct Seen {
    ScreenRect dialog;         // its client area
    ScreenRect expected;       // where it should be
    unsigned long transientFor = 0;
    unsigned long ownerXid = 0;  // the top-level it should belong to
};

// A client rectangle moved onto the screen, frame and all, where it is not.
ScreenRect KeptOnScreen(ScreenRect r, const testing::FrameExtents& frame) {
    const ScreenRect screen = testing::ScreenSize();
    r.x = std::max(std::min(r.x, screen.width - r.width - frame.right), frame.left);
    r.y = std::max(std::min(r.y, screen.height - r.height - frame.bottom), frame.top);
    return r;
}

class DialogPlacementOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(win::testing::StartGtk());
        ui::testing::FailTestsOnGLibWarnings();
    }

    // The control in a top-level window of device pixels, as kelmpen-host
    // gives it one, `width` x `height` of them, its client area at (x, y).
    void Activate(int width, int height, int x, int y) {
        const int scale = testing::ScreenScale();
        host.parent = std::make_unique<win::Window>();
        host.parent->SetDevicePixels(true);
        ASSERT_TRUE(host.parent->CreateTopLevel(width / scale, height / scale, "owner"));
        com::ComPtr<com::IOleObject> object;
        ASSERT_EQ(host.dispatch.As(&object), com::S_OK);
        ownerWidth = width / scale * scale;
        ownerHeight = height / scale * scale;
        const com::RECT rect{0, 0, ownerWidth, ownerHeight};
        ASSERT_EQ(object->DoVerb(com::OLEIVERB_INPLACEACTIVATE, nullptr, host.parent->GetHandle(), &rect), com::S_OK);
        ownerXid = 0;
        ASSERT_TRUE(win::PumpUntil([&] { return (ownerXid = testing::TopLevelXid(*host.parent)) != 0; }, seconds(10)));
        MoveOwnerTo(x, y);
    }

    // Moves the owner as a person would, and waits until it stands there at
    // its full size.
    void MoveOwnerTo(int x, int y) {
        const ScreenRect wanted{x, y, ownerWidth, ownerHeight};
        ScreenRect owner;
        // Again until it is there: a window manager may frame it meanwhile.
        ASSERT_TRUE(win::PumpUntil(
            [&] {
                if (testing::XidRect(ownerXid, &owner) && owner == wanted) return true;
                if (owner.x != x || owner.y != y) testing::MoveTopLevelTo(ownerXid, x, y);
                return false;
            },
            seconds(10)))
            << "the owner is at " << owner << ", not " << wanted;
        // And the control's window is on the screen in it.
        ASSERT_TRUE(win::PumpUntil([&] { return testing::ClientRectOf(*ControlWindow(), &control); }, seconds(10)));
    }

    // An owner that a centred dialog of the control's fits into.
    void ActivateInTheOpen() {
        const int scale = testing::ScreenScale();
        Activate(1000 * scale, 760 * scale, 100 * scale, 120 * scale);
    }

    win::Window* ControlWindow() {
        return static_cast<CKELMPenCtrl*>(host.dispatch.Get())->GetControlWindow();
    }

    // Opens the dialog as a person would, waits until it stands where it
    // should (or ten seconds), and tells what the screen shows of it then.
    Seen Open(Opening opening, const std::string& shot) {
        Seen seen;
        const auto look = [&](ui::Dialog& dialog, unsigned long ownerXidOfDialog,
                              const std::function<ScreenRect(const ScreenRect&)>& where) {
            unsigned long xid = 0;
            EXPECT_TRUE(win::PumpUntil([&] { return (xid = testing::TopLevelXid(dialog)) != 0; }, seconds(10)));
            seen.ownerXid = ownerXidOfDialog;
            win::PumpUntil(
                [&] {
                    if (!testing::XidRect(xid, &seen.dialog)) return false;
                    seen.expected = where(seen.dialog);
                    return seen.dialog == seen.expected;
                },
                seconds(10));
            seen.transientFor = testing::TransientForOf(xid);
            if (!shot.empty() && testing::WaitForScreen(dialog)) {
                testing::MaybeSaveScreen(shot);
            }
        };
        // Centred on the owner's window, kept on the screen by the frame a
        // window manager gave the owner.
        const auto centredOnOwner = [](unsigned long owner) {
            return [owner](const ScreenRect& dialog) {
                ScreenRect around;
                testing::XidRect(owner, &around);
                return KeptOnScreen({around.x + (around.width - dialog.width) / 2,
                                     around.y + (around.height - dialog.height) / 2, dialog.width, dialog.height},
                                    testing::FrameExtentsOf(owner));
            };
        };
        switch (opening) {
            case Opening::AboutBox:
            case Opening::PressureCurve: {
                ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
                    look(dialog, ownerXid, centredOnOwner(ownerXid));
                    dialog.EndDialog(ui::IDCANCEL);
                });
                host.Call(opening == Opening::AboutBox ? id::AboutBox : id::ShowPressureCurve);
                break;
            }
            case Opening::PropertyFrame: {
                const int scale = testing::ScreenScale();
                ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
                    look(dialog, ownerXid, [&](const ScreenRect& frame) {
                        return KeptOnScreen({control.x + 10 * scale, control.y + 10 * scale, frame.width, frame.height},
                                            testing::FrameExtentsOf(ownerXid));
                    });
                    dialog.EndDialog(ui::IDCANCEL);
                });
                host.Call(id::ShowPropertiesPage);
                break;
            }
            case Opening::AboutFromActionPage: {
                const int scale = testing::ScreenScale();
                ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
                    auto& frame = static_cast<ui::PropertyFrame&>(dialog);
                    unsigned long frameXid = 0;
                    ASSERT_TRUE(
                        win::PumpUntil([&] { return (frameXid = testing::TopLevelXid(frame)) != 0; }, seconds(10)));
                    // As a person clicks: once the frame stands where it goes, at its size.
                    const int width = frame.GetClientWidth() * scale;
                    const int height = frame.GetClientHeight() * scale;
                    const ScreenRect settled = KeptOnScreen({control.x + 10 * scale, control.y + 10 * scale, width,
                                                             height},
                                                            testing::FrameExtentsOf(ownerXid));
                    ScreenRect at;
                    ASSERT_TRUE(win::PumpUntil([&] { return testing::XidRect(frameXid, &at) && at == settled; },
                                               seconds(10)))
                        << at << " for " << settled;
                    ASSERT_TRUE(frame.SelectPage(1));
                    ui::Dialog& page = static_cast<CKELMPenPropActionPage*>(frame.GetPage(1))->GetDialog();
                    {
                        ui::ScopedModalDriver about([&](ui::Dialog& aboutDialog) {
                            look(aboutDialog, frameXid, centredOnOwner(frameXid));
                            aboutDialog.EndDialog(ui::IDOK);
                        });
                        EXPECT_TRUE(page.ClickButton(IDC_BUTTON_ABOUT));
                    }
                    frame.EndDialog(ui::IDCANCEL);
                });
                host.Call(id::ShowPropertiesPage);
                break;
            }
        }
        return seen;
    }

    // Every dialog, with the owner at a few places: one in the open, one
    // where a centred dialog would leave the screen.
    void ExpectEachDialogWhereItBelongs(const std::string& setting) {
        const ScreenRect screen = testing::ScreenSize();
        const int scale = testing::ScreenScale();
        ActivateInTheOpen();
        const struct {
            int x;
            int y;
        } owners[] = {{100 * scale, 120 * scale},
                      {screen.width - 300 * scale, screen.height - 200 * scale},
                      {-400 * scale, -300 * scale}};
        for (const auto& place : owners) {
            MoveOwnerTo(place.x, place.y);
            for (const Opening opening : {Opening::AboutBox, Opening::PressureCurve, Opening::PropertyFrame,
                                          Opening::AboutFromActionPage}) {
                const std::string name = std::string(NameOf(opening)) + " " + setting + " x" +
                                         std::to_string(scale) + ", owner at " + std::to_string(place.x) + "," +
                                         std::to_string(place.y);
                const std::string shot = &place == owners ? "placement-" + std::string(NameOf(opening)) + "-" +
                                                                setting + "-x" + std::to_string(scale) + ".png"
                                                          : std::string();
                const Seen seen = Open(opening, shot);
                EXPECT_EQ(seen.dialog, seen.expected) << name;
                EXPECT_NE(seen.transientFor, 0u) << name;
                EXPECT_EQ(seen.transientFor, seen.ownerXid) << name;
            }
        }
    }

    testing::ControlHost host;
    unsigned long ownerXid = 0;
    int ownerWidth = 0;
    int ownerHeight = 0;
    ScreenRect control;  // the control's window on the screen
};

TEST_F(DialogPlacementOnScreen, EachDialogOpensOverItsOwnerWithoutAWindowManager) {
    ExpectEachDialogWhereItBelongs("no-wm");
}

TEST_F(DialogPlacementOnScreen, EachDialogOpensOverItsOwnerUnderAWindowManager) {
    testing::WindowManager manager;
    std::string error;
    ASSERT_TRUE(manager.Start(&error)) << error;
    ExpectEachDialogWhereItBelongs("wm");
}

// A click on the owner while a dialog runs: the owner takes no input (the
// control hears no touch) and stays below the dialog, which a window manager
// would raise it over if the dialog did not belong to it.
TEST_F(DialogPlacementOnScreen, AClickOnTheOwnerLeavesItsModalDialogAboveIt) {
    testing::WindowManager manager;
    std::string error;
    ASSERT_TRUE(manager.Start(&error)) << error;
    ActivateInTheOpen();
    const struct {
        com::DISPID method;
        const char* name;
    } cases[] = {
        {id::AboutBox, "about"},
        {id::ShowPressureCurve, "pressure-curve"},
        {id::ShowPropertiesPage, "property-frame"},
    };
    for (const auto& c : cases) {
        bool clicked = false;
        ui::ScopedModalDriver driver([&](ui::Dialog& dialog) {
            unsigned long xid = 0;
            ASSERT_TRUE(win::PumpUntil([&] { return (xid = testing::TopLevelXid(dialog)) != 0; }, seconds(10)));
            ASSERT_TRUE(testing::WindowManager::Sync());
            ASSERT_TRUE(win::PumpUntil([&] { return testing::IsStackedAbove(xid, ownerXid); }, seconds(10)))
                << c.name;
            // A corner of the owner that the dialog and its frame leave free.
            ScreenRect owner;
            ScreenRect shown;
            ASSERT_TRUE(testing::XidRect(ownerXid, &owner) && testing::XidRect(xid, &shown));
            const testing::FrameExtents frame = testing::FrameExtentsOf(xid);
            const ScreenRect framed{shown.x - frame.left, shown.y - frame.top, shown.width + frame.left + frame.right,
                                    shown.height + frame.top + frame.bottom};
            const auto covered = [&](int x, int y) {
                return x >= framed.x && y >= framed.y && x < framed.x + framed.width && y < framed.y + framed.height;
            };
            int clickX = -1;
            int clickY = -1;
            for (const int x : {owner.x + 8, owner.x + owner.width - 8}) {
                for (const int y : {owner.y + 8, owner.y + owner.height - 8}) {
                    if (clickX < 0 && !covered(x, y)) {
                        clickX = x;
                        clickY = y;
                    }
                }
            }
            ASSERT_GE(clickX, 0) << c.name << ": the dialog covers every corner of its owner";
            const std::size_t touches = testing::TouchCount(*host.sink);
            testing::ClickScreen(clickX, clickY);
            ASSERT_TRUE(testing::WindowManager::Sync());
            win::PumpMessages();
            EXPECT_TRUE(testing::IsStackedAbove(xid, ownerXid)) << c.name;
            EXPECT_EQ(testing::TouchCount(*host.sink), touches) << c.name;
            testing::MaybeSaveScreen("stacking-" + std::string(c.name) + "-x" +
                                     std::to_string(testing::ScreenScale()) + ".png");
            clicked = true;
            dialog.EndDialog(ui::IDCANCEL);
        });
        host.Call(c.method);
        EXPECT_TRUE(clicked) << c.name;
    }
}

}  // namespace
}  // namespace kelm
