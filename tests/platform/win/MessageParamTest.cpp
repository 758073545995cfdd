#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/win/MessageParam.h"
#include "tests/platform/win/TestWindow.h"

namespace kelm::win {
namespace {

TEST(MessageParam, APlainValueIsItsOwnLparam) {
    MessageParam param(-42);
    EXPECT_FALSE(param.CarriesBlock());
    EXPECT_EQ(param.Get(), -42);
}

TEST(MessageParam, ACarriedBlockIsDestroyedExactlyOnceWhereverItMoved) {
    std::atomic<int> destroyed{0};
    {
        MessageParam param = MessageParam::Carrying(CountedBlock(&destroyed, 7));
        ASSERT_TRUE(param.CarriesBlock());
        EXPECT_EQ(reinterpret_cast<CountedBlock*>(param.Get())->value, 7);
        MessageParam moved(std::move(param));
        EXPECT_FALSE(param.CarriesBlock());
        EXPECT_EQ(reinterpret_cast<CountedBlock*>(moved.Get())->value, 7);
        MessageParam assigned;
        assigned = std::move(moved);
        EXPECT_EQ(destroyed.load(), 0);
    }
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(MessageParam, LargeBlocksLiveOnTheHeapAndAreFreedAlike) {
    struct Large {
        std::array<char, 200> bytes{};
        std::string text;
    };
    Large large;
    large.text = std::string(100, 'x');
    MessageParam param = MessageParam::Carrying(std::move(large));
    EXPECT_EQ(reinterpret_cast<Large*>(param.Get())->text.size(), 100u);
    MessageParam other = std::move(param);
    EXPECT_EQ(reinterpret_cast<Large*>(other.Get())->text.size(), 100u);
    other.Reset();
    EXPECT_FALSE(other.CarriesBlock());
}

TEST(MessageParam, ATagIsStaleOnceItsLiveCounterMovesOn) {
    auto live = std::make_shared<std::atomic<std::uint64_t>>(3);
    MessageTag tag{live, 3};
    EXPECT_FALSE(tag.IsStale());
    live->store(4);
    EXPECT_TRUE(tag.IsStale());
    EXPECT_FALSE(MessageTag{}.IsStale());
}

}  // namespace
}  // namespace kelm::win
