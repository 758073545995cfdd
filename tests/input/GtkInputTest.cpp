#include <gtest/gtest.h>

#include <algorithm>

#include "input/TabletPCDriver.h"
#include "platform/win/Clock.h"
#include "platform/win/MessagePump.h"
#include "tests/input/InputTestSupport.h"
#include "tests/platform/win/GtkTestSupport.h"

namespace kelm {
namespace {

using std::chrono::seconds;
using testing::TouchCall;

// The control's window on the GTK thread, pumping its driver.
class VisualDriverWindow : public testing::DriverWindow {
public:
    ~VisualDriverWindow() override { Destroy(); }
};

TEST(GtkInput, APointerDragReachesTheListenerAsDownMovesAndUpWithoutPressure) {
    ASSERT_TRUE(win::testing::StartGtk());
    VisualDriverWindow window;
    ASSERT_TRUE(window.CreateTopLevel(240, 180, "input"));
    testing::RecordingListener listener;
    TabletPCDriver driver;
    window.driver = &driver;
    ASSERT_EQ(driver.Attach(window.GetHandle(), &listener), com::S_OK);
    ASSERT_TRUE(win::PumpUntil([&] { return win::testing::ScreenPixel(window, 5, 5) == 0xFFFFFF; }, seconds(10)));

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
    window.driver = nullptr;
}

}  // namespace
}  // namespace kelm
