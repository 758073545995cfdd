#include <gtest/gtest.h>

#include <memory>

#include "platform/win/MessagePump.h"
#include "platform/win/Messages.h"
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
    EXPECT_EQ(SendMessage(window.GetHandle(), kMsg, 41, 0), 42);
    EXPECT_EQ(window.received.size(), 2u);
    EXPECT_EQ(QueuedMessageCount(), 0u);
}

TEST(Messages, ABlockSentToTheOwnThreadIsFreedBeforeTheSendReturns) {
    TestWindow window;
    ASSERT_TRUE(window.Create());
    std::atomic<int> destroyed{0};
    int seen = 0;
    struct Reader : Window {
        int* seen;
        LRESULT WindowProc(UINT, WPARAM, LPARAM lParam) override {
            *seen = reinterpret_cast<CountedBlock*>(lParam)->value;
            return 0;
        }
    } reader;
    reader.seen = &seen;
    ASSERT_TRUE(reader.Create());
    SendNotifyMessage(reader.GetHandle(), kMsg, 0, MessageParam::Carrying(CountedBlock(&destroyed, 17)));
    EXPECT_EQ(seen, 17);
    EXPECT_EQ(destroyed.load(), 1);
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
    std::atomic<int> destroyed{0};
    auto window = std::make_unique<TestWindow>();
    ASSERT_TRUE(window->Create());
    const WindowHandle handle = window->GetHandle();
    for (int i = 0; i < 10; ++i) {
        PostMessage(handle, kMsg, 0, MessageParam::Carrying(CountedBlock(&destroyed, i)));
    }
    window->Destroy();
    EXPECT_EQ(destroyed.load(), 10);
    EXPECT_EQ(QueuedMessageCount(), 0u);
    EXPECT_FALSE(PostMessage(handle, kMsg, 0, MessageParam::Carrying(CountedBlock(&destroyed, 0))));
    EXPECT_FALSE(SendNotifyMessage(handle, kMsg, 0, MessageParam::Carrying(CountedBlock(&destroyed, 0))));
    EXPECT_EQ(SendMessage(handle, kMsg, 0, MessageParam::Carrying(CountedBlock(&destroyed, 0))), 0);
    EXPECT_EQ(destroyed.load(), 13);
    EXPECT_TRUE(window->received.empty());
}

TEST(Messages, AReusedSlotNeverReceivesTheOldHandlesMessages) {
    auto first = std::make_unique<TestWindow>();
    ASSERT_TRUE(first->Create());
    const WindowHandle old = first->GetHandle();
    first.reset();
    TestWindow second;
    ASSERT_TRUE(second.Create());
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
    auto live = std::make_shared<std::atomic<std::uint64_t>>(1);
    std::atomic<int> destroyed{0};
    {
        const MessageTag first{live, 1};  // a queued message keeps its own copy
        PostMessage(window.GetHandle(), kMsg, 1, MessageParam::Carrying(CountedBlock(&destroyed, 1), &first));
        PostMessage(window.GetHandle(), kMsg, 2, MessageParam::Carrying(CountedBlock(&destroyed, 2), &first));
    }
    live->store(2);
    const MessageTag second{live, 2};
    const MessageTag old{live, 1};
    PostMessage(window.GetHandle(), kMsg, 3, MessageParam::Carrying(CountedBlock(&destroyed, 3), &second));
    SendNotifyMessage(window.GetHandle(), kMsg, 4, MessageParam::Carrying(CountedBlock(&destroyed, 4), &old));
    PumpMessages();
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].wParam, 3u);
    EXPECT_EQ(destroyed.load(), 4);
}

TEST(Messages, TheLoopRunsUntilQuitAndReturnsItsCode) {
    TestWindow window;
    ASSERT_TRUE(window.Create());
    PostMessage(window.GetHandle(), kMsg, 1, 0);
    PostQuitMessage(3);
    PostMessage(window.GetHandle(), kMsg, 2, 0);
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
    EXPECT_TRUE(PumpUntil([&] { return window.received.size() == 2; }));
    EXPECT_EQ(QueuedMessageCount(), 1u);
    PumpMessages();
}

}  // namespace
}  // namespace kelm::win
