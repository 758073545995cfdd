/*
 * Tests GTK-backed windows against what the X screen actually shows: children inside host widgets,
 * repaints of a dirty area only, PNG snapshots on and off the screen, a hidden window shown
 * painted when the server refuses its background pixmap, XTest pointer drags, timers, focus and
 * resizing. GTK draws on its own frame clock, so each test waits with ScreenShows until the
 * expected colour appears, then checks single points with ScreenPixel. A RecordingWindow reads as
 * red on the screen unless its fill is changed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtk/gtk.h>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Codecs.h"
#include "platform/win/GtkX11BackgroundSeam.h"
#include "platform/win/MessagePump.h"
#include "tests/platform/win/GtkTestSupport.h"
#include "tests/platform/win/RecordingWindow.h"

namespace kelm::win {
namespace {

using std::chrono::seconds;

class GtkWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testing::StartGtk()); }

    // Waits until the screen shows the colour at the window's point.
    static bool ScreenShows(const Window& window, int x, int y, std::uint32_t rgb) {
        // ScreenPixel gives -1 while the window is unmapped, which never equals a 24-bit colour,
        // so the wait simply goes on until the 10 second bound.
        return PumpUntil([&] { return testing::ScreenPixel(window, x, y) == rgb; }, seconds(10));
    }
};

// Paints quadrants of four colours and one half-transparent pixel.
class PatternWindow : public RecordingWindow {
protected:
    // The base paint comes first, so it is recorded and the top-left quadrant keeps what it drew.
    // The other three quadrants are filled with 0xAARRGGBB colours, and w - w / 2 covers odd
    // sizes: for w = 91 the left part is 45 wide and the right part 46, starting at 45. (1, 1) is
    // then written straight into the back buffer with alpha 0x80.
    void OnPaint(gfx::Graphics& graphics, const gfx::Rect& invalid) override {
        RecordingWindow::OnPaint(graphics, invalid);
        const int w = GetClientWidth();
        const int h = GetClientHeight();
        graphics.FillRectangle(gfx::SolidBrush(0xFF00FF00), w / 2, 0, w - w / 2, h / 2);
        graphics.FillRectangle(gfx::SolidBrush(0xFF0000FF), 0, h / 2, w / 2, h - h / 2);
        graphics.FillRectangle(gfx::SolidBrush(0xFF202020), w / 2, h / 2, w - w / 2, h - h / 2);
        GetBackBuffer()->SetPixel(1, 1, 0x80FF8040);
    }
};

TEST_F(GtkWindows, AChildOfAHostWidgetGetsCreateAndSizeAndIsShown) {
    GtkWidget* host = gtk_window_new();
    GtkWidget* fixed = gtk_fixed_new();
    gtk_window_set_child(GTK_WINDOW(host), fixed);
    gtk_window_set_default_size(GTK_WINDOW(host), 200, 150);
    gtk_window_present(GTK_WINDOW(host));
    RecordingWindow child;
    // The rectangle is x, y, width, height; (59, 39) below is the child's last pixel.
    ASSERT_TRUE(child.CreateChild(WindowParent::OfWidget(fixed), {30, 20, 60, 40}));
    // A child made inside a host widget receives exactly WM_CREATE and then WM_SIZE at creation,
    // and is painted once.
    EXPECT_EQ(child.Messages(), (std::vector<UINT>{WM_CREATE, WM_SIZE}));
    EXPECT_TRUE(ScreenShows(child, 59, 39, 0xFF0000));
    EXPECT_EQ(child.paints.size(), 1u);
    RecordingWindow notAContainer;
    // The child's own native widget cannot host another window, so CreateChild fails.
    EXPECT_FALSE(notAContainer.CreateChild(WindowParent::OfWidget(child.GetNativeWidget()), {0, 0, 5, 5}));
    child.Destroy();
    gtk_window_destroy(GTK_WINDOW(host));
    PumpMessages();
}

TEST_F(GtkWindows, AnInvalidationPaintsOnlyTheDirtyAreaOnScreen) {
    RecordingWindow top;
    RecordingWindow child;
    ASSERT_TRUE(top.CreateTopLevel(160, 120, "dirty"));
    // White for the top window tells its pixels apart from the child's red.
    top.fill = 0xFFFFFFFF;
    ASSERT_TRUE(child.CreateChild(WindowParent::OfWindow(&top), {20, 10, 100, 80}));
    ASSERT_TRUE(ScreenShows(child, 50, 40, 0xFF0000));
    child.Clear();
    child.fill = 0xFF0000FF;
    // The rectangle covers client pixels 10 to 29 on both axes, and the paint receives exactly it;
    // (30, 29) and (9, 10) lie just outside it and must keep the red.
    child.InvalidateRect({10, 10, 20, 20});
    ASSERT_TRUE(ScreenShows(child, 10, 10, 0x0000FF));
    EXPECT_EQ(child.paints, (std::vector<gfx::Rect>{{10, 10, 20, 20}}));
    EXPECT_EQ(testing::ScreenPixel(child, 29, 29), 0x0000FF);
    EXPECT_EQ(testing::ScreenPixel(child, 30, 29), 0xFF0000);
    EXPECT_EQ(testing::ScreenPixel(child, 9, 10), 0xFF0000);
    EXPECT_EQ(testing::ScreenPixel(child, 99, 79), 0xFF0000);
    // (10, 5) lies in the top window above the child, which starts at (20, 10).
    EXPECT_EQ(testing::ScreenPixel(top, 10, 5), 0xFFFFFF);
    top.Destroy();
    // Destroying the parent also destroys the child, whose handle becomes null.
    EXPECT_TRUE(child.GetHandle().IsNull());
}

TEST_F(GtkWindows, ASnapshotShowsWhatTheBackBufferHeld) {
    PatternWindow window;
    ASSERT_TRUE(window.CreateTopLevel(90, 70, "snapshot"));
    // Waiting for the bottom-right colour ensures the pattern has been painted and shown before
    // the snapshot is taken.
    ASSERT_TRUE(ScreenShows(window, 80, 60, 0x202020));
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kelm_gtk_snapshot.png";
    ASSERT_TRUE(window.SaveSnapshotPng(path.string()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    gfx::Status status = gfx::Status::Ok;
    std::unique_ptr<gfx::Bitmap> picture = gfx::codec::DecodePng(bytes, 1 << 20, &status);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->GetWidth(), 90);
    ASSERT_EQ(picture->GetHeight(), 70);
    const gfx::Bitmap& held = *window.GetBackBuffer();
    int differing = 0;
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 90; ++x) {
            // Every pixel but (1, 1) must match the back buffer exactly; (1, 1) is the only one
            // with partial alpha.
            if ((x != 1 || y != 1) && picture->Row(y)[x] != held.Row(y)[x]) {
                ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0);
    // Premultiplied for Cairo and back: within rounding.
    const gfx::ARGB half = picture->Row(1)[1];
    EXPECT_EQ(half >> 24, 0x80u);
    EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 0xFF, 2);
    EXPECT_NEAR(static_cast<int>((half >> 8) & 0xFF), 0x80, 2);
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 0x40, 2);
    for (const auto& [x, y] : {std::pair{5, 5}, {80, 5}, {5, 60}, {80, 60}}) {
        // The screen shows each quadrant's colour without its alpha.
        EXPECT_EQ(testing::ScreenPixel(window, x, y), held.Row(y)[x] & 0xFFFFFF) << x << "," << y;
    }
}

// A window that its own handlers end while its snapshot waits for the frame:
// nothing is written and nothing of the window is touched afterwards.
TEST_F(GtkWindows, ASnapshotOfAWindowThatGoesMeanwhileFailsAndLeavesNoFile) {
    // The handler destroys the window when kGo arrives. The snapshot then waits for a frame, and
    // the queued kGo is dispatched first, so the window is gone before the frame comes.
    constexpr UINT kGo = WM_USER + 7;
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel(80, 60, "going"));
    ASSERT_TRUE(ScreenShows(window, 10, 10, 0xFF0000));
    window.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message == kGo) window.Destroy();
    };
    // Queued messages come before GTK's next frame.
    ASSERT_TRUE(window.PostMessage(kGo, 0, 0));
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kelm_gtk_gone_snapshot.png";
    // Any earlier file is removed first, so that the check for no file depends only on this run.
    std::filesystem::remove(path);
    EXPECT_FALSE(window.SaveSnapshotPng(path.string()));
    EXPECT_TRUE(window.GetHandle().IsNull());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Windows that do not come onto the screen by waiting show their back buffers at once.
TEST_F(GtkWindows, ASnapshotOffTheScreenIsTheBackBuffer) {
    // g_object_ref_sink takes the floating reference of the GtkFixed, which is in no window, so
    // the test owns it and it survives until the g_object_unref below.
    GtkWidget* loose = g_object_ref_sink(gtk_fixed_new());  // in no window
    GtkWidget* host = gtk_window_new();
    GtkWidget* stack = gtk_stack_new();
    GtkWidget* shownPage = gtk_fixed_new();
    GtkWidget* otherPage = gtk_fixed_new();
    gtk_stack_add_child(GTK_STACK(stack), shownPage);
    gtk_stack_add_child(GTK_STACK(stack), otherPage);
    gtk_stack_set_visible_child(GTK_STACK(stack), shownPage);
    gtk_window_set_child(GTK_WINDOW(host), stack);
    gtk_window_present(GTK_WINDOW(host));
    // There are two ways of being off the screen: a parent in no window, and a page of a stack
    // that is not the visible child.
    for (GtkWidget* parent : {loose, otherPage}) {
        PatternWindow window;
        ASSERT_TRUE(window.CreateChild(WindowParent::OfWidget(parent), {0, 0, 40, 30}));
        // This makes the back buffer hold the pattern before the snapshot, which for these windows
        // does not wait.
        window.UpdateWindow();
        const std::filesystem::path path = std::filesystem::temp_directory_path() / "kelm_gtk_off_screen.png";
        ASSERT_TRUE(window.SaveSnapshotPng(path.string()));
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(path);
        gfx::Status status = gfx::Status::Ok;
        const std::unique_ptr<gfx::Bitmap> picture = gfx::codec::DecodePng(bytes, 1 << 20, &status);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->GetWidth(), 40);
        EXPECT_EQ(picture->Row(29)[39], window.GetBackBuffer()->Row(29)[39]);
        // (39, 29) is the last pixel of the 40x30 window, in the dark grey quadrant.
        EXPECT_EQ(picture->Row(29)[39], 0xFF202020u);
    }
    gtk_window_destroy(GTK_WINDOW(host));
    g_object_unref(loose);
    PumpMessages();
}

// A window made hidden comes onto the screen showing its first picture,
// whether the X server takes that picture as the window's background or
// refuses the pixmap for it (BadAlloc, as a server short of memory would: no
// pixmap may be wider than 32767). A refusal is met there and then: the
// process goes on, with no X error or warning printed (G_DEBUG makes a
// warning fatal), and later windows show as well.
TEST_F(GtkWindows, AWindowShownPaintedShowsItsPictureWhenTheServerRefusesItsBackground) {
    struct Case {
        const char* name;
        bool refused;
    };
    // In the third case a window made after a refusal must still show normally.
    const Case cases[] = {{"taken", false}, {"refused", true}, {"taken after a refusal", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned askedWidth = 0;
        unsigned askedHeight = 0;
        seam::X11BackgroundHooks hooks;
        // The hook sees the size of the pixmap about to be asked for and records it. In the
        // refused case it widens the pixmap to 32768, beyond the 32767 limit, so the server
        // answers with BadAlloc.
        hooks.onPixmap = [&](unsigned* width, unsigned* height) {
            askedWidth = *width;
            askedHeight = *height;
            if (c.refused) *width = 32768;
        };
        seam::SetX11BackgroundHooks(hooks);
        PatternWindow window;
        // The window starts hidden, so ShowPainted is what brings it onto the screen with its
        // first picture.
        window.SetShownAtCreation(false);
        const bool created = window.CreateTopLevel(90, 70, c.name);
        const bool shown = created && window.ShowPainted();
        // The hooks are cleared before any assertion can leave the loop, so no later window is
        // given a widened pixmap.
        seam::SetX11BackgroundHooks({});
        ASSERT_TRUE(created);
        EXPECT_TRUE(shown);
        // The background was asked for: the window is one X draws without GTK's decorations.
        EXPECT_EQ(askedWidth, 90u);
        EXPECT_EQ(askedHeight, 70u);
        EXPECT_TRUE(ScreenShows(window, 80, 60, 0x202020));
        // These are points in the green and blue quadrants.
        EXPECT_EQ(testing::ScreenPixel(window, 80, 5), 0x00FF00);
        EXPECT_EQ(testing::ScreenPixel(window, 5, 60), 0x0000FF);
        window.Destroy();
        PumpMessages();
    }
}

TEST_F(GtkWindows, APointerDragInjectedWithXTestArrivesAsMouseMessages) {
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel(200, 150, "drag"));
    ASSERT_TRUE(ScreenShows(window, 10, 10, 0xFF0000));
    // GTK merges motions within a frame: each move waits for its message.
    const auto moveTo = [&](int x, int y) {
        ASSERT_TRUE(testing::FakePointerMove(window, x, y));
        ASSERT_TRUE(PumpUntil(
            [&] {
                // The wait ends only at the move to exactly this point, not at some earlier motion
                // still coming in.
                return !window.received.empty() && window.received.back().message == WM_MOUSEMOVE &&
                       window.received.back().lParam == MakeLParam(x, y);
            },
            seconds(10)));
    };
    moveTo(20, 30);
    // Clear after the first move, so the records start with the press.
    window.Clear();
    testing::FakeButton(1, true);
    // The press is seen before any move, so the moves come with the button already held.
    ASSERT_TRUE(PumpUntil([&] { return !window.received.empty(); }, seconds(10)));
    moveTo(60, 50);
    // 250 is beyond the 200-pixel width, yet the move is still reported in the window's client
    // coordinates.
    moveTo(250, 100);  // outside the window: the press keeps the pointer
    testing::FakeButton(1, false);
    ASSERT_TRUE(PumpUntil(
        [&] { return !window.received.empty() && window.received.back().message == WM_LBUTTONUP; }, seconds(10)));
    std::vector<RecordingWindow::Received> mouse;
    for (const RecordingWindow::Received& r : window.received) {
        // Only mouse messages from WM_MOUSEMOVE to WM_MBUTTONUP are kept, which drops focus and
        // paint messages. That leaves at least the down, the two moves and the up.
        if (r.message >= WM_MOUSEMOVE && r.message <= WM_MBUTTONUP) {
            mouse.push_back(r);
        }
    }
    ASSERT_GE(mouse.size(), 4u);
    EXPECT_EQ(mouse.front().message, WM_LBUTTONDOWN);
    EXPECT_EQ(mouse.front().lParam, MakeLParam(20, 30));
    // At the press MK_LBUTTON is already set in wParam; at the release it is clear.
    EXPECT_EQ(mouse.front().wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(mouse.back().lParam, MakeLParam(250, 100));
    EXPECT_EQ(mouse.back().message, WM_LBUTTONUP);
    EXPECT_EQ(mouse.back().wParam & MK_LBUTTON, 0u);
    bool sawInside = false;
    // Everything between the press and the release must be a move with the button held, and one of
    // them must be at (60, 50).
    for (std::size_t i = 1; i + 1 < mouse.size(); ++i) {
        EXPECT_EQ(mouse[i].message, WM_MOUSEMOVE);
        EXPECT_EQ(mouse[i].wParam & MK_LBUTTON, MK_LBUTTON);
        sawInside = sawInside || mouse[i].lParam == MakeLParam(60, 50);
    }
    EXPECT_TRUE(sawInside);
    EXPECT_TRUE(window.HasFocus());  // a press gives the focus
}

TEST_F(GtkWindows, TimersFocusAndResizingWork) {
    RecordingWindow a;
    RecordingWindow b;
    ASSERT_TRUE(a.CreateTopLevel(50, 50, "a"));
    ASSERT_TRUE(b.CreateChild(WindowParent::OfWindow(&a), {0, 0, 10, 10}));
    // Pumping and then clearing drops the creation, size and paint messages, so the records start
    // with the timer.
    PumpMessages();
    a.Clear();
    b.Clear();
    // Timer id 3 fires every 5 ms; its WM_TIMER carries the id in wParam.
    ASSERT_TRUE(b.SetTimer(3, 5));
    ASSERT_TRUE(PumpUntil([&] { return b.Messages().size() >= 2; }, seconds(10)));
    EXPECT_EQ(b.received[0].message, WM_TIMER);
    EXPECT_EQ(b.received[0].wParam, 3u);
    b.KillTimer(3);
    a.SetFocus();
    // Focus moving from a to its child b gives a WM_KILLFOCUS.
    b.SetFocus();
    EXPECT_TRUE(b.HasFocus());
    EXPECT_NE(std::find(a.Messages().begin(), a.Messages().end(), WM_KILLFOCUS), a.Messages().end());
    ASSERT_TRUE(a.SetSize(120, 90));
    // The resize sends WM_SIZE before SetSize returns.
    EXPECT_EQ(a.received.back().message, WM_SIZE);
    ASSERT_TRUE(ScreenShows(a, 119, 89, 0xFF0000));
    // The native widget takes the new width.
    EXPECT_EQ(gtk_widget_get_width(static_cast<GtkWidget*>(a.GetNativeWidget())), 120);
}

}  // namespace
}  // namespace kelm::win
