#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pens/KELMPen.h"
#include "platform/ink/GtkInkInput.h"
#include "platform/win/MessagePump.h"
#include "tests/control/ControlHost.h"
#include "tests/platform/win/FakeTouch.h"
#include "tests/platform/win/GtkTestSupport.h"
#include "view/WritingView.h"

namespace kelm {
namespace {

using std::chrono::seconds;
using namespace testing;
namespace id = dispid;

std::size_t Count(const EventSink& sink, DISPID which) {
    std::size_t n = 0;
    for (const HeardEvent& e : sink.events) n += e.id == which ? 1 : 0;
    return n;
}

// The ink's alpha at a view point, or -1 outside the canvas.
int InkAlphaAt(WritingView& view, int viewX, int viewY) {
    int x = viewX;
    int y = viewY;
    view.MapViewToCanvas(&x, &y);
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    return view.GetPixel(x, y, &r, &g, &b, &a) ? a : -1;
}

TEST(CKELMPenCtrlDisplay, APointerDragInTheControlsWindowDrawsAndFiresTouchesInOrder) {
    ASSERT_TRUE(win::testing::StartGtk());
    ControlHost host;
    host.Activate(400, 300);
    ASSERT_TRUE(host.parent->IsVisual());
    auto* control = static_cast<CKELMPenCtrl*>(host.dispatch.Get());
    com::ControlWindow* window = control->GetControlWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->IsVisual());
    ASSERT_TRUE(control->HasDriver());
    // The press must find the window on the screen: wait until the server
    // shows the control's white canvas, not only until GTK calls it mapped.
    ASSERT_TRUE(win::PumpUntil([&] { return win::testing::ScreenPixel(*window, 100, 150) == 0xFFFFFF; },
                               seconds(10)));
    win::PumpFor(std::chrono::milliseconds(200));
    WritingView& view = *control->GetView();
    host.Call(id::SelectPen, {Variant(LONG{1})});  // the Chinese brush; the default pen draws touch outlines only
    EXPECT_EQ(InkAlphaAt(view, 150, 150), 0);

    // The hand moves 20 px at most every 30 ms: the speed the ink shows is
    // the one the events were sent with, however late a busy machine hands
    // them over. Each step also waits for its touch.
    auto lastMove = std::chrono::steady_clock::now();
    const auto step = [&](int x, int y) {
        std::this_thread::sleep_until(lastMove + std::chrono::milliseconds(30));
        const std::size_t before = Count(*host.sink, id::OnTouch);
        lastMove = std::chrono::steady_clock::now();
        ASSERT_TRUE(win::testing::FakePointerMove(*window, x, y));
        ASSERT_TRUE(win::PumpUntil([&] { return Count(*host.sink, id::OnTouch) > before; }, seconds(10)));
    };
    ASSERT_TRUE(win::testing::FakePointerMove(*window, 100, 150));
    win::PumpFor(std::chrono::milliseconds(50));
    win::testing::FakeButton(1, true);
    ASSERT_TRUE(win::PumpUntil([&] { return Count(*host.sink, id::OnTouch) >= 1; }, seconds(10)))
        << "touches heard: " << Count(*host.sink, id::OnTouch);
    for (int x = 120; x <= 300; x += 20) {
        step(x, 150);
    }
    win::testing::FakeButton(1, false);
    ASSERT_TRUE(win::PumpUntil([&] { return Count(*host.sink, id::OnStrokeFinished) == 1; }, seconds(10)));
    ASSERT_TRUE(win::PumpUntil([&] { return host.sink->events.back().args.size() == 3 &&
                                            host.sink->events.back().args[0].iVal == 2; },
                               seconds(10)));
    win::PumpFor(std::chrono::milliseconds(100));

    // Down first, then moves, the stroke's end, and the up last.
    const auto& events = host.sink->events;
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().id, id::OnTouch);
    EXPECT_EQ(events.front().args[0].iVal, 1);
    EXPECT_EQ(events.front().args[1].fltVal, 100.0f);
    EXPECT_EQ(events.front().args[2].fltVal, 150.0f);
    for (std::size_t i = 1; i + 2 < events.size(); ++i) {
        EXPECT_EQ(events[i].id, id::OnTouch);
        EXPECT_EQ(events[i].args[0].iVal, 0);
    }
    EXPECT_EQ(events[events.size() - 2].id, id::OnStrokeFinished);
    EXPECT_EQ(events.back().id, id::OnTouch);
    EXPECT_EQ(events.back().args[0].iVal, 2);

    // Ink where the drag went, none away from it.
    EXPECT_GT(InkAlphaAt(view, 200, 150), 0);
    EXPECT_GT(InkAlphaAt(view, 280, 150), 0);
    EXPECT_EQ(InkAlphaAt(view, 200, 60), 0);
    EXPECT_EQ(AsText(host.Call(id::ListStrokeId)).substr(0, 2), "1:");
    // And on the screen: the control painted dark ink where the pointer went.
    EXPECT_TRUE(win::PumpUntil([&] { return win::testing::ScreenPixel(*window, 200, 150) < 0x808080; }, seconds(10)))
        << std::hex << win::testing::ScreenPixel(*window, 200, 150);
    EXPECT_TRUE(win::PumpUntil([&] { return win::testing::ScreenPixel(*window, 280, 150) < 0x808080; }, seconds(10)))
        << std::hex << win::testing::ScreenPixel(*window, 280, 150);
    EXPECT_EQ(win::testing::ScreenPixel(*window, 200, 60), 0xFFFFFF);
    EXPECT_TRUE(host.parent->SaveSnapshotPng(::testing::TempDir() + "control-drag.png"));
}

// A finger drawn across the control's window through GTK reaches the pen
// like any other input: as a cursor of its own, recorded and reported. The
// glint pen a new control starts with fills the outline of a touch contact,
// which no input gives it, so the finger leaves no ink until another pen is
// selected; with the Chinese brush the same finger writes.
TEST(CKELMPenCtrlDisplay, AFingerReachesTheGlintPenThroughGtkAndWritesOnceAnotherPenIsSelected) {
    ASSERT_TRUE(win::testing::StartGtk());
    ControlHost host;
    host.Activate(400, 300);
    auto* control = static_cast<CKELMPenCtrl*>(host.dispatch.Get());
    com::ControlWindow* window = control->GetControlWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(win::PumpUntil([&] { return win::testing::ScreenPixel(*window, 100, 150) == 0xFFFFFF; },
                               seconds(10)));
    WritingView& view = *control->GetView();
    ASSERT_NE(view.GetSelectedPen(), nullptr);
    EXPECT_EQ(view.GetSelectedPen()->GetType(), 14);

    // A finger moves 20 px every 30 ms, as the pointer test's hand does.
    int finger = 0;
    const auto swipe = [&](int y) {
        ++finger;
        const std::size_t before = host.sink->events.size();
        auto last = std::chrono::steady_clock::now();
        const auto touch = [&](win::testing::TouchPhase phase, int x) {
            std::this_thread::sleep_until(last + std::chrono::milliseconds(30));
            last = std::chrono::steady_clock::now();
            return win::testing::FakeTouch(*window, phase, finger, x, y);
        };
        ASSERT_TRUE(touch(win::testing::TouchPhase::Begin, 100));
        for (int x = 120; x <= 300; x += 20) {
            ASSERT_TRUE(touch(win::testing::TouchPhase::Update, x));
        }
        ASSERT_TRUE(touch(win::testing::TouchPhase::End, 300));
        ASSERT_TRUE(win::PumpUntil(
            [&] {
                const auto& events = host.sink->events;
                return events.size() > before && events.back().id == id::OnTouch && events.back().args[0].iVal == 2;
            },
            seconds(10)))
            << "events heard: " << host.sink->events.size() - before;
        // Down where the finger touched, moves, the stroke's end, the up.
        const std::vector<HeardEvent> heard(host.sink->events.begin() + static_cast<std::ptrdiff_t>(before),
                                            host.sink->events.end());
        ASSERT_GE(heard.size(), 4u);
        EXPECT_EQ(heard.front().args[0].iVal, 1);
        EXPECT_EQ(heard.front().args[1].fltVal, 100.0f);
        EXPECT_EQ(heard.front().args[2].fltVal, static_cast<float>(y));
        EXPECT_EQ(heard[heard.size() - 2].id, id::OnStrokeFinished);
    };

    swipe(150);
    // One stroke, of the finger's own cursor (the mouse's is 1).
    const std::string strokes = AsText(host.Call(id::ListStrokeId));
    EXPECT_EQ(strokes.substr(0, 5), "1:" + std::to_string(ink::GtkInkInput::kFirstTouchCursor) + ",") << strokes;
    for (const int x : {100, 200, 300}) {
        EXPECT_EQ(InkAlphaAt(view, x, 150), 0) << x;
    }

    host.Call(id::SelectPen, {Variant(LONG{1})});
    swipe(200);
    EXPECT_GT(InkAlphaAt(view, 200, 200), 0);
    EXPECT_TRUE(win::PumpUntil([&] { return win::testing::ScreenPixel(*window, 200, 200) < 0x808080; }, seconds(10)))
        << std::hex << win::testing::ScreenPixel(*window, 200, 200);
    // Shown with the brush's ink: the glint pen's stroke left the screen white.
    EXPECT_EQ(win::testing::ScreenPixel(*window, 200, 150), 0xFFFFFF);
    EXPECT_EQ(InkAlphaAt(view, 200, 150), 0);
}

}  // namespace
}  // namespace kelm
