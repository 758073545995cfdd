/*
 * Tests the message system under the GTK backend. It covers posts and notify sends from other
 * threads, a modal loop started inside a handler, GLib's own main loop, the quit code and timed
 * pumping while messages keep coming. Each test makes its windows on the main thread, where
 * StartGtk has brought up GTK once for the suite. It then drives delivery through PumpUntil,
 * PumpMessages, RunMessageLoop or a plain GMainLoop and checks what the windows recorded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtk/gtk.h>

#include "platform/win/MessagePump.h"
#include "platform/win/Messages.h"
#include "platform/win/ModalLoop.h"
#include "tests/platform/win/GtkTestSupport.h"
#include "tests/platform/win/RecordingWindow.h"
#include "tests/platform/win/StormWindow.h"
#include "tests/platform/win/TestWindow.h"

namespace kelm::win {
namespace {

constexpr UINT kMsg = WM_USER + 3;

class GtkMessages : public ::testing::Test {
protected:
    // Runs once before any test of the suite; if GTK cannot be the backend, the assertion fails
    // here and the tests do not run on another backend.
    static void SetUpTestSuite() { ASSERT_TRUE(testing::StartGtk()); }
};

TEST_F(GtkMessages, PostsFromFourThreadsArriveCompleteAndInEachSendersOrder) {
    constexpr int kSenders = 4;
    constexpr int kEach = 10000;
    TestWindow window;
    ASSERT_TRUE(window.Create());
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                PostMessage(window.GetHandle(), kMsg, static_cast<WPARAM>(s), i);
            }
        });
    }
    // Pumping starts while the senders may still be posting, and the condition reads received on
    // the main thread, where the handlers append; all 40000 must arrive within 60 seconds.
    const bool complete = PumpUntil([&] { return window.received.size() == kSenders * kEach; }, std::chrono::seconds(60));
    for (std::thread& sender : senders) {
        sender.join();
    }
    ASSERT_TRUE(complete);
    // next[s] counts the messages seen so far from sender s, whose index travels in wParam, so
    // each lParam must be exactly that count: any loss, duplicate or reordering within one sender
    // fails, while senders may interleave freely.
    int next[kSenders] = {};
    for (const TestWindow::Received& r : window.received) {
        ASSERT_EQ(r.lParam, next[r.wParam]++);
    }
}

TEST_F(GtkMessages, SendNotifyRunsAtOnceOnTheOwnThreadAndQueuesInOrderFromOthers) {
    TestWindow window;
    ASSERT_TRUE(window.Create());
    // On the window's own thread the message is handled before the call returns, so one message is
    // recorded at once.
    EXPECT_TRUE(SendNotifyMessage(window.GetHandle(), kMsg, 1, 0));
    ASSERT_EQ(window.received.size(), 1u);
    std::thread other([&] {
        for (WPARAM i = 2; i < 100; ++i) {
            SendNotifyMessage(window.GetHandle(), kMsg, i, 0);
        }
    });
    other.join();
    EXPECT_EQ(window.received.size(), 1u);  // never waited for
    // 98 is the messages from the other thread, wParam 2 through 99, all queued until this pump.
    EXPECT_EQ(PumpMessages(), 98u);
    ASSERT_EQ(window.received.size(), 99u);
    // Index i holds wParam i + 1: 1 from the direct send, then 2 to 99 in the order the other
    // thread sent them.
    for (WPARAM i = 0; i < 99; ++i) {
        EXPECT_EQ(window.received[i].wParam, i + 1);
    }
}

TEST_F(GtkMessages, AModalLoopInsideAHandlerKeepsDispatchingMessagesTimersAndPaints) {
    constexpr int kCount = 5000;
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel(64, 48, "modal"));
    ModalLoop modal;
    int posted = 0;
    int timers = 0;
    int result = 0;
    std::thread sender;
    // The first message (wParam 0) starts a 5 ms timer, invalidates the window, starts a thread
    // posting kCount messages, and then runs a nested modal loop inside this handler. The loop
    // must dispatch those posts, the timer's ticks and the paint. After the last post, wParam 2
    // ends the loop with code 7 once a timer has ticked; until then it posts itself again, so the
    // loop cannot end before a tick.
    window.onMessage = [&](UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_TIMER) {
            ++timers;
        } else if (message == kMsg && wParam == 0) {
            window.SetTimer(1, 5);
            window.Invalidate();
            sender = std::thread([&] {
                for (int i = 1; i <= kCount; ++i) {
                    window.PostMessage(kMsg, 1, i);
                }
            });
            // Run returns only when End is called, with End's code; the outer PumpUntil sees 7
            // only after this handler has returned.
            result = modal.Run();
        } else if (message == kMsg && wParam == 1) {
            if (++posted == kCount) {
                window.PostMessage(kMsg, 2, 0);
            }
        } else if (message == kMsg && wParam == 2) {
            // Ends once a timer ticked inside the loop too.
            if (timers > 0) {
                modal.End(7);
            } else {
                window.PostMessage(kMsg, 2, 0);
            }
        }
    };
    window.PostMessage(kMsg, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return result == 7; }, std::chrono::seconds(30)));
    // The thread lambda captures by reference, so it is joined before the test's locals go away.
    sender.join();
    EXPECT_EQ(posted, kCount);
    EXPECT_GT(timers, 0);
    EXPECT_FALSE(window.paints.empty());
    window.Destroy();
}

TEST_F(GtkMessages, GLibsOwnLoopDispatchesOurMessages) {
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel(32, 32, "glib"));
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    window.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message == kMsg) {
            g_main_loop_quit(loop);
        }
    };
    // Only g_main_loop_run turns here; the message, posted from another thread, and the paint must
    // both come through GLib's sources, and the handler quits the loop.
    std::thread other([&] { window.PostMessage(kMsg, 0, 0); });
    g_main_loop_run(loop);
    other.join();
    g_main_loop_unref(loop);
    EXPECT_EQ(window.Messages().back(), kMsg);
    EXPECT_FALSE(window.paints.empty());  // painted while GLib ran the loop
    window.Destroy();
}

TEST_F(GtkMessages, RunMessageLoopEndsWithTheQuitCode) {
    TestWindow window;
    ASSERT_TRUE(window.Create());
    window.PostMessage(kMsg, 0, 0);
    std::thread other([] {});
    other.join();
    // The quit is queued behind the window's message, so RunMessageLoop dispatches that message
    // first and then returns the code 9.
    PostQuitMessage(9);
    EXPECT_EQ(RunMessageLoop(), 9);
    EXPECT_EQ(window.received.size(), 1u);
}

TEST_F(GtkMessages, PumpingForATimeEndsThoughMessagesKeepComing) {
    ExpectPumpingForATimeEndsInAStorm(kMsg);
    // Dispatches whatever is still queued after the storm check.
    PumpMessages();
}

}  // namespace
}  // namespace kelm::win
