/*
 * Tests the message queue shared by all backends. A send on the window's own thread runs before it
 * returns, and uses the sender's block in place. Posts wait for the pump and arrive in order, each
 * holding its own copy of a lent block. That copy is freed exactly once, whether the message is
 * dispatched, dropped with its window or dropped as stale. Handles carry a generation, so a reused
 * slot never gets an old handle's messages. Other tests cover dispatching one sender's tagged
 * messages first and the loop's quit code.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/MessagePump.h"
#include "platform/win/Messages.h"
#include "tests/platform/win/StormWindow.h"
#include "tests/platform/win/TestWindow.h"

namespace kelm::win {
namespace {

constexpr UINT kMsg = WM_USER + 1;

TEST(Messages, ASendOnTheWindowsOwnThreadRunsBeforeItReturns) {
    TestWindow window;
    ASSERT_TRUE(window.Create());
    EXPECT_TRUE(SendNotifyMessage(window.GetHandle(), kMsg, 5, 9));
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].lParam, 9);
    // SendMessage returns the window procedure's result, here 42 for a wParam of 41.
    EXPECT_EQ(SendMessage(window.GetHandle(), kMsg, 41, 0), 42);
    EXPECT_EQ(window.received.size(), 2u);
    // Neither send left anything in the queue.
    EXPECT_EQ(QueuedMessageCount(), 0u);
}

TEST(Messages, ABlockSentToTheOwnThreadIsReadInPlaceAndNeverCopied) {
    std::atomic<int> live{0};
    struct Reader : Window {
        int seen = 0;
        LRESULT WindowProc(UINT, WPARAM, LPARAM lParam) override {
            seen = reinterpret_cast<const CountedBlock*>(lParam)->value;
            return 0;
        }
    } reader;
    ASSERT_TRUE(reader.Create());
    {
        const CountedBlock block(&live, 17);
        // On the own thread the lParam is the address of the sender's block, so the count stays at
        // 1: no copy is made.
        SendNotifyMessage(reader.GetHandle(), kMsg, 0, MessageParam::Lending(block));
        EXPECT_EQ(reader.seen, 17);
        EXPECT_EQ(live.load(), 1);
    }
    EXPECT_EQ(live.load(), 0);
    EXPECT_EQ(QueuedMessageCount(), 0u);
}

TEST(Messages, PostedMessagesWaitForThePumpAndArriveInOrder) {
    TestWindow window;
    ASSERT_TRUE(window.Create());
    for (WPARAM i = 0; i < 5; ++i) {
        EXPECT_TRUE(PostMessage(window.GetHandle(), kMsg, i, 0));
    }
    EXPECT_TRUE(window.received.empty());
    EXPECT_EQ(PumpMessages(), 5u);
    ASSERT_EQ(window.received.size(), 5u);
    for (WPARAM i = 0; i < 5; ++i) {
        EXPECT_EQ(window.received[i].wParam, i);
    }
}

TEST(Messages, ADestroyedWindowFreesWhatIsQueuedAndRefusesMore) {
    std::atomic<int> live{0};
    auto window = std::make_unique<TestWindow>();
    ASSERT_TRUE(window->Create());
    const WindowHandle handle = window->GetHandle();
    {
        const CountedBlock block(&live, 1);
        for (int i = 0; i < 10; ++i) {
            PostMessage(handle, kMsg, 0, MessageParam::Lending(block));
        }
        EXPECT_EQ(live.load(), 11);  // the sender's block and ten queued copies
        window->Destroy();
        // Destroying the window frees its ten queued copies without dispatching any of them.
        EXPECT_EQ(live.load(), 1);
        EXPECT_EQ(QueuedMessageCount(), 0u);
        // A destroyed handle refuses posts and sends without copying the block, and SendMessage
        // gives 0.
        EXPECT_FALSE(PostMessage(handle, kMsg, 0, MessageParam::Lending(block)));
        EXPECT_FALSE(SendNotifyMessage(handle, kMsg, 0, MessageParam::Lending(block)));
        EXPECT_EQ(SendMessage(handle, kMsg, 0, MessageParam::Lending(block)), 0);
        EXPECT_EQ(live.load(), 1);
    }
    EXPECT_EQ(live.load(), 0);
    EXPECT_TRUE(window->received.empty());
}

TEST(Messages, AReusedSlotNeverReceivesTheOldHandlesMessages) {
    auto first = std::make_unique<TestWindow>();
    ASSERT_TRUE(first->Create());
    const WindowHandle old = first->GetHandle();
    first.reset();
    TestWindow second;
    ASSERT_TRUE(second.Create());
    // A handle pairs a slot index with a generation: the slot is reused, but the old handle no
    // longer matches.
    EXPECT_EQ(second.GetHandle().index, old.index);  // the slot came back...
    EXPECT_NE(second.GetHandle(), old);              // ...under a new generation
    EXPECT_FALSE(PostMessage(old, kMsg, 0, 0));
    EXPECT_FALSE(SendNotifyMessage(old, kMsg, 0, 0));
    PumpMessages();
    EXPECT_TRUE(second.received.empty());
    EXPECT_FALSE(second.Create());  // exists already
}

TEST(Messages, MessagesOfAStaleGenerationAreDroppedAndTheirBlocksFreed) {
    TestWindow window;
    ASSERT_TRUE(window.Create());
    auto generation = std::make_shared<std::atomic<std::uint64_t>>(1);
    std::atomic<int> live{0};
    {
        const CountedBlock block(&live, 0);
        {
            const MessageTag first{generation, 1};  // a queued message keeps its own copy
            // While the scope lives, each post is tagged with this tag; posts 1 and 2 carry
            // generation 1.
            const MessageTagScope scope(&first);
            PostMessage(window.GetHandle(), kMsg, 1, MessageParam::Lending(block));
            PostMessage(window.GetHandle(), kMsg, 2, MessageParam::Lending(block));
        }
        // Moving the counter to 2 makes posts 1 and 2 stale before they are dispatched.
        generation->store(2);
        const MessageTag second{generation, 2};
        {
            const MessageTagScope scope(&second);
            PostMessage(window.GetHandle(), kMsg, 3, MessageParam::Lending(block));
        }
        PostMessage(window.GetHandle(), kMsg, 4, MessageParam::Lending(block));  // untagged
        // 5 counts the sender's block and one copy for each of the four posts.
        EXPECT_EQ(live.load(), 5);
    }
    PumpMessages();
    ASSERT_EQ(window.received.size(), 2u);
    EXPECT_EQ(window.received[0].wParam, 3u);
    EXPECT_EQ(window.received[1].wParam, 4u);
    // The stale posts are dropped and their copies freed along with the dispatched ones; the
    // untagged post 4 is never stale.
    EXPECT_EQ(live.load(), 0);
}

TEST(Messages, OneSendersQueuedMessagesCanBeHandledAheadOfTheRest) {
    auto sender = std::make_shared<std::atomic<std::uint64_t>>(1);
    auto other = std::make_shared<std::atomic<std::uint64_t>>(1);
    const MessageTag stale{sender, 1};
    const MessageTag kept{sender, MessageTag::kNeverStale};
    const MessageTag others{other, 1};
    struct Recorder : Window {
        std::vector<WPARAM> order;
        const MessageTag* later = nullptr;
        LRESULT WindowProc(UINT, WPARAM wParam, LPARAM) override {
            order.push_back(wParam);
            if (wParam == 2) {  // one the sender queues meanwhile follows in order
                const MessageTagScope scope(later);
                win::PostMessage(GetHandle(), kMsg, 4, 0);
            }
            return 0;
        }
    } window;
    window.later = &kept;
    ASSERT_TRUE(window.Create());
    auto post = [&](const MessageTag* tag, WPARAM wParam) {
        const MessageTagScope scope(tag);
        PostMessage(window.GetHandle(), kMsg, wParam, 0);
    };
    // Queued in order: 0 untagged, 1 with the sender's stale tag, 5 with another sender's tag, 2
    // and 3 with the sender's never-stale tag, and 6 untagged.
    post(nullptr, 0);
    post(&stale, 1);
    post(&others, 5);
    post(&kept, 2);
    post(nullptr, 6);
    post(&kept, 3);
    sender->store(2);  // the first of the sender's messages goes stale
    // The sender's first queued message is 1, now stale: it is taken off the queue and dropped, so
    // the call reports true but nothing is dispatched.
    EXPECT_TRUE(DispatchFirstQueuedOf(sender.get()));
    EXPECT_TRUE(window.order.empty());
    // The next is 2, dispatched. Its handler posts 4 under the never-stale tag, which queues
    // behind 3.
    EXPECT_TRUE(DispatchFirstQueuedOf(sender.get()));
    EXPECT_EQ(window.order, (std::vector<WPARAM>{2}));
    EXPECT_FALSE(DispatchFirstQueuedOf(nullptr));  // untagged messages belong to no sender
    // This dispatches 3, then 4, and stops when none of the sender's messages are left.
    while (DispatchFirstQueuedOf(sender.get())) {
    }
    EXPECT_EQ(window.order, (std::vector<WPARAM>{2, 3, 4}));
    // Left are 0, 5 and 6, which the pump then dispatches in the order they were posted.
    EXPECT_EQ(QueuedMessageCount(), 3u);
    PumpMessages();
    EXPECT_EQ(window.order, (std::vector<WPARAM>{2, 3, 4, 0, 5, 6}));
}

TEST(Messages, AQueuedMessageKeepsTheBlockAsItWasWhenSent) {
    struct Plain {
        int value;
    };
    struct Reader : Window {
        std::vector<int> seen;
        LRESULT WindowProc(UINT, WPARAM, LPARAM lParam) override {
            seen.push_back(reinterpret_cast<const Plain*>(lParam)->value);
            return 0;
        }
    } reader;
    ASSERT_TRUE(reader.Create());
    {
        Plain changing{6};
        PostMessage(reader.GetHandle(), kMsg, 0, MessageParam::Lending(changing));
        // The copy was made when the message was posted, so the later change to 7 is not seen, and
        // the copy outlives the sender's scope.
        changing.value = 7;
    }
    PumpMessages();
    EXPECT_EQ(reader.seen, std::vector<int>{6});
}

TEST(Messages, TheLoopRunsUntilQuitAndReturnsItsCode) {
    TestWindow window;
    ASSERT_TRUE(window.Create());
    PostMessage(window.GetHandle(), kMsg, 1, 0);
    PostQuitMessage(3);
    PostMessage(window.GetHandle(), kMsg, 2, 0);
    // The loop dispatches message 1, meets the quit and returns 3, leaving message 2 queued.
    EXPECT_EQ(RunMessageLoop(), 3);
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(PumpMessages(), 1u);  // what came after the quit stays for later
    EXPECT_EQ(window.received.size(), 2u);
}

TEST(Messages, PumpUntilStopsWhenTheConditionHolds) {
    TestWindow window;
    ASSERT_TRUE(window.Create());
    for (int i = 0; i < 3; ++i) {
        PostMessage(window.GetHandle(), kMsg, 0, 0);
    }
    // Pumping stops as soon as the condition holds, here after two of the three messages, so one
    // stays queued until the PumpMessages below.
    EXPECT_TRUE(PumpUntil([&] { return window.received.size() == 2; }));
    EXPECT_EQ(QueuedMessageCount(), 1u);
    PumpMessages();
}

TEST(Messages, PumpingForATimeEndsThoughMessagesKeepComing) { ExpectPumpingForATimeEndsInAStorm(kMsg); }

}  // namespace
}  // namespace kelm::win
