#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "input/TabletPCDriver.h"
#include "platform/gfx/Brushes.h"
#include "platform/gfx/Graphics.h"
#include "platform/win/Clock.h"
#include "platform/win/MessagePump.h"
#include "tests/input/InputTestSupport.h"
#include "tests/platform/win/GtkTestSupport.h"

namespace kelm {
namespace {

using std::chrono::seconds;
using testing::TouchCall;

// The control's window on the GTK thread, pumping its driver; its listener
// writes each packet as a line from the one before into the window.
class VisualDriverWindow : public testing::DriverWindow {
public:
    ~VisualDriverWindow() override { Destroy(); }

    testing::RecordingListener listener;

    VisualDriverWindow() {
        listener.onCall = [this](const TouchCall& call) {
            if (call.kind != 'd') {
                m_lines.push_back({m_lastX, m_lastY, call.x, call.y});
                InvalidateRect({0, 0, GetClientWidth(), GetClientHeight()});
            }
            m_lastX = call.x;
            m_lastY = call.y;
        };
    }

protected:
    void OnPaint(gfx::Graphics& graphics, const gfx::Rect&) override {
        const gfx::Pen ink(0xFF000000, 5.0f);
        for (const gfx::RectF& line : m_lines) {
            graphics.DrawLine(ink, line.X, line.Y, line.Width, line.Height);
        }
    }

private:
    std::vector<gfx::RectF> m_lines;  // from (X, Y) to (Width, Height)
    float m_lastX = 0.0f;
    float m_lastY = 0.0f;
};

// The window on the screen, shown white, its driver attached.
class GtkInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(win::testing::StartGtk());
        ASSERT_TRUE(window.CreateTopLevel(240, 180, "input"));
        window.driver = &driver;
        ASSERT_EQ(driver.Attach(window.GetHandle(), &listener), com::S_OK);
        ASSERT_TRUE(win::PumpUntil([&] { return win::testing::ScreenPixel(window, 5, 5) == 0xFFFFFF; }, seconds(10)));
    }
    void TearDown() override { window.driver = nullptr; }

    VisualDriverWindow window;
    testing::RecordingListener& listener = window.listener;
    TabletPCDriver driver;  // destroyed before the window
};

TEST_F(GtkInput, APointerDragReachesTheListenerAsDownMovesAndUpWithoutPressure) {
    const std::uint64_t startMs = win::GetTickMs();
    // GTK merges motions within a frame: each step waits for its packet.
    const auto step = [&](int x, int y, std::size_t calls) {
        ASSERT_TRUE(win::testing::FakePointerMove(window, x, y));
        ASSERT_TRUE(win::PumpUntil([&] { return listener.calls.size() >= calls; }, seconds(10)));
    };
    ASSERT_TRUE(win::testing::FakePointerMove(window, 20, 30));
    win::PumpFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(listener.calls.empty());  // the mouse writes only with its button down
    win::testing::FakeButton(1, true);
    ASSERT_TRUE(win::PumpUntil([&] { return listener.calls.size() == 1; }, seconds(10)));
    step(60, 50, 2);
    step(300, 100, 3);  // beyond the window: the pressed pointer stays with it
    win::testing::FakeButton(1, false);
    ASSERT_TRUE(win::PumpUntil([&] { return listener.calls.size() == 4; }, seconds(10)));
    const std::uint64_t endMs = win::GetTickMs();

    std::vector<TouchCall> expected{{'d', 1, 20, 30, -1.0f, 0},
                                    {'m', 1, 60, 50, -1.0f, 0},
                                    {'m', 1, 300, 100, -1.0f, 0},
                                    {'u', 1, 300, 100, -1.0f, 0}};
    ASSERT_EQ(listener.calls.size(), expected.size());
    double previousMs = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        expected[i].timeMs = listener.calls[i].timeMs;
        EXPECT_GE(listener.calls[i].timeMs, static_cast<double>(startMs));
        EXPECT_LE(listener.calls[i].timeMs, static_cast<double>(endMs));
        EXPECT_GE(listener.calls[i].timeMs, previousMs);
        previousMs = listener.calls[i].timeMs;
    }
    EXPECT_EQ(listener.calls, expected);
    // The stroke is on the screen.
    EXPECT_TRUE(win::PumpUntil([&] { return win::testing::ScreenPixel(window, 40, 40) == 0x000000; }, seconds(10)));
    EXPECT_EQ(win::testing::ScreenPixel(window, 40, 100), 0xFFFFFF);
}

// Motions made while the thread is busy reach GTK merged into one event; the
// times each of them keeps are checked with stamped positions
// (MergedMotionTest), as the server's own stamps depend on its load.
TEST_F(GtkInput, MovesMadeWhileTheThreadIsBusyAllArriveInOrder) {
    ASSERT_TRUE(win::testing::FakePointerMove(window, 20, 30));
    win::testing::FakeButton(1, true);
    ASSERT_TRUE(win::PumpUntil([&] { return listener.calls.size() == 1; }, seconds(10)));

    // Nothing is pumped until the pointer is lifted.
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(win::testing::FakePointerMove(window, 20 + 30 * i, 30 + 10 * i));
    }
    win::testing::FakeButton(1, false);
    ASSERT_TRUE(win::PumpUntil([&] { return !listener.calls.empty() && listener.calls.back().kind == 'u'; },
                               seconds(10)));

    std::string kinds;
    for (const TouchCall& call : listener.calls) kinds += call.kind;
    EXPECT_EQ(kinds, "dmmmmmu");
    for (std::size_t i = 1; i < listener.calls.size(); ++i) {
        const TouchCall& call = listener.calls[i];
        const int step = static_cast<int>(std::min<std::size_t>(i, 5));
        EXPECT_EQ(call.x, static_cast<float>(20 + 30 * step)) << i;
        EXPECT_EQ(call.y, static_cast<float>(30 + 10 * step)) << i;
        EXPECT_GE(call.timeMs, listener.calls[i - 1].timeMs) << i;
    }
}

}  // namespace
}  // namespace kelm
