#include "pens/PenFactory.h"

#include <gtest/gtest.h>

#include "pens/PenType.h"

namespace kelm {
namespace {

TEST(PenFactory, TrackPenComesOutWithDefaults) {
    const auto pen = CreatePenByType(kPenTypeChineseTrack);
    ASSERT_TRUE(pen);
    EXPECT_EQ(pen->GetType(), 12);
    EXPECT_EQ(pen->GetProperties()->ToString(), "W=40;L=40;C=-16777216;CS=3;");
    // Two calls give two independent pens.
    const auto other = CreatePenByType(kPenTypeChineseTrack);
    other->GetProperties()->FromString("W=9;");
    EXPECT_EQ(pen->GetProperties()->ToString(), "W=40;L=40;C=-16777216;CS=3;");
}

TEST(PenFactory, NumbersThatNameNoPenGiveNull) {
    for (int type : {0, 2, 10, 15, 21, 24, 25, 33, 100, 102, -1, 1000, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(CreatePenByType(type), nullptr) << type;
    }
}

}  // namespace
}  // namespace kelm
