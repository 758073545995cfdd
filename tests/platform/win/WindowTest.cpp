/*
 * Checks single-threaded window behaviour under the headless backend. Each test builds
 * RecordingWindows, drives them through creation, showing, invalidation, resizing, focus, timers,
 * mouse capture, destruction or modal loops, and then pumps. RecordingWindow notes every message
 * and every paint's invalid rectangle and fills its whole back buffer, so PixelAt reveals which
 * pixels a paint actually reached. Several tests pump once and Clear the records first, so the
 * initial paint does not show up in later expectations.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Codecs.h"
#include "platform/win/Backend.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessagePump.h"
#include "platform/win/Messages.h"
#include "platform/win/ModalLoop.h"
#include "tests/platform/win/RecordingWindow.h"

namespace kelm::win {
namespace {

constexpr UINT kMsg = WM_USER + 7;

// Returns 0 unless GetPixel writes the color.
gfx::ARGB PixelAt(const Window& window, int x, int y) {
    gfx::ARGB color = 0;
    window.GetBackBuffer()->GetPixel(x, y, &color);
    return color;
}

// Before any InitBackend call the backend reports Headless; with KELM_HEADLESS set, even a GTK
// request yields Headless. The variable is removed afterwards so later tests start unforced.
TEST(Window, ABackendIsHeadlessWhenForcedOrNeverChosen) {
    EXPECT_EQ(CurrentBackend(), BackendKind::Headless);
    ::setenv("KELM_HEADLESS", "1", 1);
    EXPECT_EQ(InitBackend(BackendRequest::Gtk), BackendKind::Headless);
    EXPECT_FALSE(IsGtkThread());
    ::unsetenv("KELM_HEADLESS");
}

TEST(Window, CreatingAChildSendsCreateThenSizeAndPaintsItOnceIdle) {
    RecordingWindow top;
    ASSERT_TRUE(top.CreateTopLevel(100, 80, "top"));
    RecordingWindow child;
    gfx::Rect seenRect;
    Window* seenParent = nullptr;
    // The CreateStruct is read during the WM_CREATE call itself, and its fields are copied out.
    child.onMessage = [&](UINT message, WPARAM, LPARAM lParam) {
        if (message == WM_CREATE) {
            const auto* create = reinterpret_cast<const CreateStruct*>(lParam);
            seenRect = create->rect;
            seenParent = create->parent.GetWindow();
        }
    };
    ASSERT_TRUE(child.CreateChild(WindowParent::OfWindow(&top), gfx::Rect{10, 20, 30, 40}));
    // Both messages arrive synchronously inside CreateChild, while painting waits for the pump.
    EXPECT_EQ(child.Messages(), (std::vector<UINT>{WM_CREATE, WM_SIZE}));
    // The size message carries the child's width and height (30, 40), not its position.
    EXPECT_EQ(child.received[1].lParam, MakeLParam(30, 40));
    // The create rectangle stays in the parent's coordinates as given.
    EXPECT_EQ(seenRect, (gfx::Rect{10, 20, 30, 40}));
    EXPECT_EQ(seenParent, &top);
    EXPECT_EQ(child.GetParent(), &top);
    EXPECT_TRUE(child.paints.empty());
    EXPECT_EQ(PixelAt(child, 0, 0), 0xFFFFFFFFu);  // white until painted
    PumpMessages();
    // The first paint covers the whole client area in the child's own coordinates, and (29, 39) is
    // its last pixel.
    EXPECT_EQ(child.paints, (std::vector<gfx::Rect>{{0, 0, 30, 40}}));
    EXPECT_EQ(PixelAt(child, 29, 39), 0xFFFF0000u);
}

TEST(Window, AHiddenWindowIsPaintedOnlyOnceItAndItsParentsAreShown) {
    RecordingWindow top;
    ASSERT_TRUE(top.CreateTopLevel(100, 80, "top"));
    RecordingWindow hidden;
    ASSERT_TRUE(hidden.CreateChild(WindowParent::OfWindow(&top), gfx::Rect{0, 0, 30, 40}));
    hidden.Show(false);
    RecordingWindow inside;
    ASSERT_TRUE(inside.CreateChild(WindowParent::OfWindow(&hidden), gfx::Rect{5, 5, 10, 10}));
    PumpMessages();
    EXPECT_EQ(top.paints.size(), 1u);
    EXPECT_TRUE(hidden.paints.empty());
    EXPECT_TRUE(inside.paints.empty()) << "its parent is hidden";
    // Invalidating a window that is not shown leads to no paint.
    hidden.InvalidateRect({1, 1, 2, 2});
    PumpMessages();
    EXPECT_TRUE(hidden.paints.empty());

    hidden.Show(true);
    PumpMessages();
    // Showing repaints the whole client area, not just the earlier 1x1 invalidation, and the
    // grandchild is painted in its own coordinates.
    EXPECT_EQ(hidden.paints, (std::vector<gfx::Rect>{{0, 0, 30, 40}}));
    EXPECT_EQ(inside.paints, (std::vector<gfx::Rect>{{0, 0, 10, 10}}));
    hidden.Show(true);
    PumpMessages();
    EXPECT_EQ(hidden.paints.size(), 1u) << "nothing new to paint";
}

TEST(Window, RefusedCreationsLeaveNoWindow) {
    struct Refusing : RecordingWindow {
        // Answering WM_CREATE with -1 makes creation fail and leaves the handle null.
        LRESULT WindowProc(UINT message, WPARAM, LPARAM) override { return message == WM_CREATE ? -1 : 0; }
    } refusing;
    EXPECT_FALSE(refusing.CreateTopLevel(10, 10, "no"));
    EXPECT_TRUE(refusing.GetHandle().IsNull());

    RecordingWindow top;
    ASSERT_TRUE(top.CreateTopLevel(10, 10, "top"));
    Window messageOnly;
    ASSERT_TRUE(messageOnly.Create());
    RecordingWindow child;
    // Each attempt is refused: an empty parent, a message-only parent, a zero width, a height of
    // 100000, and a widget parent with no GTK backend.
    EXPECT_FALSE(child.CreateChild(WindowParent(), gfx::Rect{0, 0, 5, 5}));
    EXPECT_FALSE(child.CreateChild(WindowParent::OfWindow(&messageOnly), gfx::Rect{0, 0, 5, 5}));
    EXPECT_FALSE(child.CreateChild(WindowParent::OfWindow(&top), gfx::Rect{0, 0, 0, 5}));
    EXPECT_FALSE(child.CreateChild(WindowParent::OfWindow(&top), gfx::Rect{0, 0, 5, 100000}));
    EXPECT_FALSE(child.CreateChild(WindowParent::OfWidget(&top), gfx::Rect{0, 0, 5, 5}));  // no GTK here
    EXPECT_TRUE(child.GetHandle().IsNull());
}

TEST(Window, InvalidationsGatherIntoOnePaintOfTheirBoundsAndTouchNothingElse) {
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel(40, 30, "w"));
    PumpMessages();
    window.Clear();
    window.fill = 0xFF0000FF;
    window.InvalidateRect({2, 3, 4, 4});
    window.InvalidateRect({10, 5, 2, 2});
    window.InvalidateRect({-1, -1, 2, 2});  // clipped to the client area
    window.InvalidateRect({50, 50, 5, 5});  // outside: nothing
    // Union of the clipped rectangles: {2,3,4,4} reaches x 6, y 7; {10,5,2,2} reaches x 12, y 7;
    // {-1,-1,2,2} clips to {0,0,1,1}; so the bounds are {0, 0, 12, 7}. The outside rectangle adds
    // nothing.
    EXPECT_EQ(window.GetDirtyRect(), (gfx::Rect{0, 0, 12, 7}));
    ASSERT_TRUE(window.PostMessage(kMsg, 0, 0));
    // Only the posted message is counted; the paint that follows is not.
    EXPECT_EQ(PumpMessages(), 1u);
    EXPECT_EQ(window.Messages(), (std::vector<UINT>{kMsg}));  // the queue first, then the paint
    EXPECT_EQ(window.paints, (std::vector<gfx::Rect>{{0, 0, 12, 7}}));
    // The last dirty pixel (11, 6) takes the new fill, while the neighbours at x 12 or y 7 keep
    // the first paint's default fill.
    EXPECT_EQ(PixelAt(window, 11, 6), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(window, 12, 6), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(window, 11, 7), 0xFFFF0000u);
    // The paint clears the dirty rectangle, so a second pump has nothing to do.
    EXPECT_EQ(window.GetDirtyRect(), gfx::Rect{});
    EXPECT_EQ(PumpMessages(), 0u);
    EXPECT_EQ(window.paints.size(), 1u);
}

TEST(Window, ResizingKeepsThePixelsThatFitAndRepaintsEverything) {
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel(20, 10, "w"));
    PumpMessages();
    window.Clear();
    ASSERT_TRUE(window.SetSize(30, 5));
    EXPECT_EQ(window.Messages(), (std::vector<UINT>{WM_SIZE}));
    EXPECT_EQ(window.received[0].lParam, MakeLParam(30, 5));
    EXPECT_EQ(window.GetBackBuffer()->GetWidth(), 30);
    // Resizing 20x10 to 30x5: column 19 existed before and keeps its painted pixel, while column
    // 20 is new and starts white.
    EXPECT_EQ(PixelAt(window, 19, 4), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(window, 20, 4), 0xFFFFFFFFu);
    EXPECT_EQ(window.GetDirtyRect(), (gfx::Rect{0, 0, 30, 5}));
    // A zero width is refused.
    EXPECT_FALSE(window.SetSize(0, 5));
}

TEST(Window, FocusMovesWithKillBeforeSet) {
    std::vector<std::string> order;
    RecordingWindow a;
    RecordingWindow b;
    ASSERT_TRUE(a.CreateTopLevel(10, 10, "a"));
    ASSERT_TRUE(b.CreateTopLevel(10, 10, "b"));
    const auto note = [&](const char* name) {
        return [&order, name](UINT m, WPARAM, LPARAM) {
            if (m == WM_SETFOCUS || m == WM_KILLFOCUS) {
                order.push_back(std::string(name) + (m == WM_SETFOCUS ? "+" : "-"));
            }
        };
    };
    a.onMessage = note("a");
    b.onMessage = note("b");
    a.SetFocus();
    // Focusing the window that already has focus sends nothing, hence a single "a+".
    a.SetFocus();
    b.SetFocus();
    EXPECT_EQ(order, (std::vector<std::string>{"a+", "a-", "b+"}));
    EXPECT_TRUE(b.HasFocus());
    EXPECT_FALSE(a.HasFocus());
    // Destroying the focused window leaves it without focus.
    b.Destroy();
    EXPECT_FALSE(b.HasFocus());
}

TEST(Window, TimersFireOnTheClockWhileThePumpRuns) {
    ManualClock clock(1000);
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel(10, 10, "t"));
    PumpMessages();
    window.Clear();
    ASSERT_TRUE(window.SetTimer(7, 50));
    ASSERT_TRUE(window.SetTimer(8, 120));
    // 1049 is before the first due time of timer 7 (1000 + 50), so nothing fires; one more
    // millisecond makes it due.
    clock.Advance(49);
    PumpMessages();
    EXPECT_TRUE(window.received.empty());
    clock.Advance(1);
    PumpMessages();
    ASSERT_EQ(window.Messages(), (std::vector<UINT>{WM_TIMER}));
    EXPECT_EQ(window.received[0].wParam, 7u);
    clock.Advance(300);  // late ticks are not made up
    PumpMessages();
    // At 1350 both timers are overdue, yet each fires once: timer 7's earlier tick plus one each
    // now makes 3.
    EXPECT_EQ(window.received.size(), 3u);
    EXPECT_TRUE(window.KillTimer(7));
    // A second kill finds no timer and fails.
    EXPECT_FALSE(window.KillTimer(7));
    window.Clear();
    // After 500 more milliseconds only timer 8 remains, and it fires once.
    clock.Advance(500);
    PumpMessages();
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].wParam, 8u);
}

TEST(Window, MouseGoesToTheCaptureInItsOwnCoordinates) {
    RecordingWindow top;
    ASSERT_TRUE(top.CreateTopLevel(200, 200, "top"));
    RecordingWindow a;
    RecordingWindow b;
    ASSERT_TRUE(a.CreateChild(WindowParent::OfWindow(&top), {10, 10, 50, 50}));
    ASSERT_TRUE(b.CreateChild(WindowParent::OfWindow(&top), {100, 40, 50, 50}));
    PumpMessages();
    a.Clear();
    b.Clear();
    // Injected mouse messages are queued and routed when injected: b's first move goes to a
    // because a holds capture then, while b's later messages reach b.
    a.InjectMouse(WM_LBUTTONDOWN, 5, 6, MK_LBUTTON);
    a.SetCapture();
    b.InjectMouse(WM_MOUSEMOVE, 1, 2, MK_LBUTTON);
    b.SetCapture();
    b.InjectMouse(WM_LBUTTONUP, 3, 4, 0);
    // Each window that loses capture gets WM_CAPTURECHANGED at once, which is why it precedes the
    // queued mouse messages in both records.
    Window::ReleaseCapture();
    EXPECT_EQ(Window::GetCapture(), WindowHandle{});
    b.InjectMouse(WM_MOUSEMOVE, 7, 8, 0);
    PumpMessages();
    ASSERT_EQ(a.Messages(), (std::vector<UINT>{WM_CAPTURECHANGED, WM_LBUTTONDOWN, WM_MOUSEMOVE}));
    EXPECT_EQ(a.received[1].lParam, MakeLParam(5, 6));
    // b sits at (100, 40) and a at (10, 10) in the parent, so b's (1, 2) is (101, 42) in the
    // parent and (91, 32) in a.
    EXPECT_EQ(a.received[2].lParam, MakeLParam(91, 32));  // b's (1, 2) seen from a
    EXPECT_EQ(a.received[2].wParam, MK_LBUTTON);
    ASSERT_EQ(b.Messages(), (std::vector<UINT>{WM_CAPTURECHANGED, WM_LBUTTONUP, WM_MOUSEMOVE}));
    EXPECT_EQ(b.received[1].lParam, MakeLParam(3, 4));
}

TEST(Window, DestroyTellsTheParentFirstThenEndsItsChildren) {
    std::vector<std::string> order;
    RecordingWindow child;
    RecordingWindow top;
    ASSERT_TRUE(top.CreateTopLevel(50, 50, "top"));
    ASSERT_TRUE(child.CreateChild(WindowParent::OfWindow(&top), {0, 0, 10, 10}));
    top.onMessage = [&](UINT m, WPARAM, LPARAM) { if (m == WM_DESTROY) order.push_back("top"); };
    child.onMessage = [&](UINT m, WPARAM, LPARAM) { if (m == WM_DESTROY) order.push_back("child"); };
    const WindowHandle childHandle = child.GetHandle();
    // A pending invalidation of the child must not produce a paint after destruction.
    child.InvalidateRect({0, 0, 5, 5});
    top.Destroy();
    // The parent receives WM_DESTROY before its child.
    EXPECT_EQ(order, (std::vector<std::string>{"top", "child"}));
    EXPECT_TRUE(child.GetHandle().IsNull());
    // The child's old handle no longer accepts posts, and its back buffer is gone.
    EXPECT_FALSE(PostMessage(childHandle, kMsg, 0, 0));
    EXPECT_EQ(PumpMessages(), 0u);
    EXPECT_EQ(child.GetBackBuffer(), nullptr);
}

TEST(Window, AModalLoopInsideAHandlerKeepsDispatchingAndNests) {
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel(10, 10, "m"));
    PumpMessages();
    ModalLoop outer;
    ModalLoop inner;
    std::vector<int> seen;
    int innerResult = 0;
    int outerResult = 0;
    // Trace: 1 posts 2 and 3 and enters outer; outer runs 2, which enters inner; inner runs 3,
    // which posts 4 and ends inner with 33; back in outer, 4 posts 5, and 5 ends outer with 44;
    // then 1 posts 6 for the plain pump.
    window.onMessage = [&](UINT message, WPARAM wParam, LPARAM) {
        if (message != kMsg) {
            return;
        }
        seen.push_back(static_cast<int>(wParam));
        if (wParam == 1) {
            window.PostMessage(kMsg, 2, 0);
            window.PostMessage(kMsg, 3, 0);
            outerResult = outer.Run();
            window.PostMessage(kMsg, 6, 0);
        } else if (wParam == 2) {
            window.InvalidateRect({0, 0, 1, 1});
            innerResult = inner.Run();
        } else if (wParam == 3) {
            window.PostMessage(kMsg, 4, 0);
            inner.End(33);
        } else if (wParam == 4) {
            window.PostMessage(kMsg, 5, 0);
        } else if (wParam == 5) {
            outer.End(44);
        }
    };
    window.PostMessage(kMsg, 1, 0);
    PumpMessages();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(innerResult, 33);
    EXPECT_EQ(outerResult, 44);
    // The inner loops also paint, covering the 1x1 invalidation made in message 2.
    EXPECT_EQ(window.paints.size(), 2u);  // the first paint, and one inside the loops
}

TEST(Window, AQuitEndsAModalLoopAndStaysForTheLoopOutside) {
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel(10, 10, "q"));
    ModalLoop modal;
    int modalResult = 0;
    window.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message == kMsg) {
            PostQuitMessage(5);
            // The modal loop sees the pending quit and returns -1 without consuming it, so
            // RunMessageLoop still returns the quit code 5.
            modalResult = modal.Run();
        }
    };
    window.PostMessage(kMsg, 0, 0);
    EXPECT_EQ(RunMessageLoop(), 5);
    EXPECT_EQ(modalResult, -1);
}

TEST(Window, ASnapshotShowsTheChildrenOverTheParent) {
    RecordingWindow top;
    RecordingWindow child;
    ASSERT_TRUE(top.CreateTopLevel(20, 10, "s"));
    ASSERT_TRUE(child.CreateChild(WindowParent::OfWindow(&top), {5, 2, 4, 3}));
    child.fill = 0xFF00FF00;
    PumpMessages();
    // The file is removed right after reading, before decoding, so a failed check leaves nothing
    // behind.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kelm_window_snapshot.png";
    ASSERT_TRUE(top.SaveSnapshotPng(path.string()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    gfx::Status status = gfx::Status::Ok;
    std::unique_ptr<gfx::Bitmap> picture = gfx::codec::DecodePng(bytes, 1 << 20, &status);
    ASSERT_NE(picture, nullptr);
    gfx::ARGB color = 0;
    // The child covers x 5..8 and y 2..4 of the parent. Corners (5, 2) and (8, 4) show the child's
    // fill, while (9, 2) and (8, 5), just outside it, show the parent's default fill.
    picture->GetPixel(5, 2, &color);
    EXPECT_EQ(color, 0xFF00FF00u);
    picture->GetPixel(9, 2, &color);
    EXPECT_EQ(color, 0xFFFF0000u);
    picture->GetPixel(8, 4, &color);
    EXPECT_EQ(color, 0xFF00FF00u);
    picture->GetPixel(8, 5, &color);
    EXPECT_EQ(color, 0xFFFF0000u);
}

}  // namespace
}  // namespace kelm::win
