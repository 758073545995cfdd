/*
 * Checks how the message layer behaves when other threads send or post to a window that only the
 * test thread pumps. Each test creates its window on the test thread, and worker threads use
 * nothing but its handle. The test then joins or waits for them, pumps on the test thread, and
 * compares what the window recorded. CountedBlock counters show whether lent parameter blocks are
 * copied into the queue and later freed, and the last test reads the clock from several threads at
 * once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win/Clock.h"
#include "platform/win/MessagePump.h"
#include "platform/win/Messages.h"
#include "tests/platform/win/TestWindow.h"

namespace kelm::win {
namespace {

constexpr UINT kMsg = WM_USER + 2;

TEST(MessagesThreads, CrossThreadSendsNeverBlockAndKeepTheirOrderWithNobodyPumping) {
    constexpr int kCount = 100000;
    TestWindow window;
    ASSERT_TRUE(window.Create());
    std::atomic<int> live{0};
    std::thread sender([&] {
        for (int i = 0; i < kCount; ++i) {
            // Alternate plain values and blocks; both are queued in one order.
            if (i % 2 == 0) {
                ASSERT_TRUE(SendNotifyMessage(window.GetHandle(), kMsg, static_cast<WPARAM>(i), i));
            } else {
                // The block dies at the end of this iteration, so the queue must hold its own
                // copy; after the join, 50000 such copies (the odd indices below 100000) are
                // expected alive.
                const CountedBlock block(&live, i);
                ASSERT_TRUE(
                    SendNotifyMessage(window.GetHandle(), kMsg, static_cast<WPARAM>(i), MessageParam::Lending(block)));
            }
        }
    });
    sender.join();  // returns although nobody has pumped yet
    EXPECT_TRUE(window.received.empty());
    EXPECT_EQ(QueuedMessageCount(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(live.load(), kCount / 2);  // the queued copies
    // Pumping on the creating thread dispatches every queued message, plain and lent alike, and
    // reports all 100000.
    EXPECT_EQ(PumpMessages(), static_cast<std::size_t>(kCount));
    ASSERT_EQ(window.received.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        // wParam carries the send index, so finding i at position i proves both kinds shared one
        // queue order.
        ASSERT_EQ(window.received[i].wParam, static_cast<WPARAM>(i));
    }
    EXPECT_EQ(live.load(), 0);
}

TEST(MessagesThreads, SendMessageFromAnotherThreadRunsNothing) {
    TestWindow window;
    ASSERT_TRUE(window.Create());
    LRESULT result = -1;
    // Had the handler run, TestWindow would answer wParam + 1 = 2; a result of 0, and nothing
    // recorded even after pumping, show the call neither ran it nor queued it.
    std::thread other([&] { result = SendMessage(window.GetHandle(), kMsg, 1, 0); });
    other.join();
    EXPECT_EQ(result, 0);
    PumpMessages();
    EXPECT_TRUE(window.received.empty());
}

TEST(MessagesThreads, ManySendersToOneWindowKeepEachSendersOrder) {
    constexpr int kSenders = 4;
    constexpr int kEach = 5000;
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
    ASSERT_TRUE(PumpUntil([&] { return window.received.size() == kSenders * kEach; }));
    for (std::thread& sender : senders) {
        sender.join();
    }
    // next[s] is the lParam expected next from sender s, whose index rides in wParam; sender 2's
    // first message must carry 0, then next[2] becomes 1, so only each sender's own order is
    // checked, never how senders interleave.
    int next[kSenders] = {};
    for (const TestWindow::Received& r : window.received) {
        ASSERT_EQ(r.lParam, next[r.wParam]++);
    }
}

TEST(MessagesThreads, AWindowDestroyedWhileAnotherThreadPostsFreesEveryBlock) {
    constexpr int kCount = 20000;
    std::atomic<int> live{0};
    std::atomic<int> accepted{0};
    auto window = std::make_unique<TestWindow>();
    ASSERT_TRUE(window->Create());
    const WindowHandle handle = window->GetHandle();
    std::thread sender([&] {
        for (int i = 0; i < kCount; ++i) {
            const CountedBlock block(&live, i);
            if (PostMessage(handle, kMsg, 0, MessageParam::Lending(block))) {
                ++accepted;
            }
        }
    });
    // Waits until some blocks are queued, so the window dies while its queue holds lent copies and
    // the sender is still posting.
    while (accepted.load() < 100) {
        std::this_thread::yield();
    }
    window.reset();
    sender.join();
    // Refused messages keep no copy, queued ones end with the window; none
    // reaches a handler.
    EXPECT_EQ(PumpMessages(), 0u);
    EXPECT_EQ(live.load(), 0);
}

TEST(MessagesThreads, TheClockCanBeReadFromManyThreadsAtOnce) {
    std::vector<std::thread> readers;
    std::atomic<bool> ordered{true};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            std::uint64_t last = 0;
            for (int i = 0; i < 10000; ++i) {
                // Each thread checks only its own readings; the flag is atomic because any reader
                // may clear it.
                const std::uint64_t now = GetTickMs();
                if (now < last) {
                    ordered = false;
                }
                last = now;
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_TRUE(ordered.load());
}

}  // namespace
}  // namespace kelm::win
