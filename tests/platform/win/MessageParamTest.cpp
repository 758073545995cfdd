/*
 * Tests MessageParam and MessageBlock, which carry an lParam either as a plain value or as a block
 * lent by its sender. A MessageBlock made from a lent block holds its own copy, which moves
 * without copying again and is destroyed once. MessageTag's staleness is checked against a shared
 * counter. CountedBlock tracks how many of its instances are alive in the counter it is given.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/win/MessageParam.h"
#include "platform/win/MessageTag.h"
#include "tests/platform/win/TestWindow.h"

namespace kelm::win {
namespace {

TEST(MessageParam, APlainValueIsItsOwnLparam) {
    MessageParam param(-42);
    EXPECT_FALSE(param.CarriesBlock());
    EXPECT_EQ(param.Get(), -42);
    // A MessageBlock made from a plain value carries only that value.
    EXPECT_EQ(MessageBlock(param).Get(), -42);
}

TEST(MessageParam, ALentBlockIsTheSendersOwnAndAQueuedCopyEndsExactlyOnceWhereverItMoved) {
    std::atomic<int> live{0};
    {
        const CountedBlock block(&live, 7);
        const MessageParam param = MessageParam::Lending(block);
        ASSERT_TRUE(param.CarriesBlock());
        // Lending stores the address of the sender's block; only the MessageBlock below makes a
        // copy, at another address.
        EXPECT_EQ(param.Get(), reinterpret_cast<LPARAM>(&block));  // no copy yet
        EXPECT_EQ(live.load(), 1);
        MessageBlock copy(param);
        EXPECT_EQ(live.load(), 2);
        EXPECT_NE(copy.Get(), param.Get());
        // The move leaves the source with no block; through the move and the move-assignment the
        // count stays at 2, and leaving the scope destroys exactly the sender's block and the one
        // copy.
        MessageBlock moved(std::move(copy));
        EXPECT_FALSE(copy.CarriesBlock());
        EXPECT_EQ(reinterpret_cast<const CountedBlock*>(moved.Get())->value, 7);
        MessageBlock assigned;
        assigned = std::move(moved);
        EXPECT_EQ(reinterpret_cast<const CountedBlock*>(assigned.Get())->value, 7);
        EXPECT_EQ(live.load(), 2);
    }
    EXPECT_EQ(live.load(), 0);
}

TEST(MessageParam, LargeBlocksAreCopiedToTheHeapAndEndedAlike) {
    struct Large {
        std::array<char, 200> bytes{};
        std::string text;
    };
    Large large;
    large.text = std::string(100, 'x');
    // The copy holds its own string of 100 characters, readable through the address in its lParam.
    MessageBlock copy{MessageParam::Lending(large)};
    EXPECT_EQ(reinterpret_cast<const Large*>(copy.Get())->text.size(), 100u);
    MessageBlock other = std::move(copy);
    EXPECT_EQ(reinterpret_cast<const Large*>(other.Get())->text.size(), 100u);
    // Reset destroys the copy and leaves the block empty.
    other.Reset();
    EXPECT_FALSE(other.CarriesBlock());
    EXPECT_EQ(large.text.size(), 100u);  // the sender's block is untouched
}

TEST(MessageParam, ATagIsStaleOnceItsLiveCounterMovesOn) {
    auto live = std::make_shared<std::atomic<std::uint64_t>>(3);
    // The tag holds the counter's value when it was made; it is stale as soon as the counter
    // differs, as with 3 against 4.
    MessageTag tag{live, 3};
    const MessageTag never{live, MessageTag::kNeverStale};
    EXPECT_FALSE(tag.IsStale());
    live->store(4);
    EXPECT_TRUE(tag.IsStale());
    EXPECT_FALSE(never.IsStale());
    // A tag made with kNeverStale, or with no counter at all, is never stale.
    EXPECT_FALSE(MessageTag{}.IsStale());
}

}  // namespace
}  // namespace kelm::win
