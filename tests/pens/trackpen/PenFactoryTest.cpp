/*
 * Checks CreatePenByType. Each known type number gives a pen that reports that number, with the
 * properties type listed beside it. The paint-tool numbers come with preset properties, each call
 * gives its own properties, and any other number gives null.
 */
#include "pens/PenFactory.h"

#include <gtest/gtest.h>

#include <climits>

#include "brush/HardPenPen.h"
#include "pens/PenType.h"

namespace kelm {
namespace {

TEST(PenFactory, EveryTypeNumberMakesItsPen) {
    const struct {
        int type;
        int propertiesType;
    } table[] = {{1, 2},  {11, 2}, {12, 3}, {13, 1}, {14, 2}, {22, 3}, {23, 3},  {26, 3},
                 {27, 3}, {28, 3}, {29, 3}, {30, 3}, {31, 3}, {32, 3}, {101, 3}};
    for (const auto& row : table) {
        const auto pen = CreatePenByType(row.type);
        ASSERT_TRUE(pen) << row.type;
        EXPECT_EQ(pen->GetType(), row.type);
        ASSERT_NE(pen->GetProperties(), nullptr);
        EXPECT_EQ(pen->GetProperties()->GetType(), row.propertiesType) << row.type;
        EXPECT_EQ(pen->Reserved(), 0);
    }
}

TEST(PenFactory, PaintToolsCarryTheirPreset) {
    HardPenPen bare;
    // The bare hard pen's properties stand for the unpreset defaults that each preset must differ
    // from.
    const std::string defaults = bare.GetProperties()->ToString();
    for (int type : {22, 23, 26, 27, 28, 29, 30, 31, 32, 101}) {
        const auto pen = CreatePenByType(type);
        EXPECT_NE(pen->GetProperties()->ToString(), defaults) << type;
    }
}

TEST(PenFactory, PensAreIndependent) {
    const auto pen = CreatePenByType(kPenTypeChineseTrack);
    EXPECT_EQ(pen->GetProperties()->ToString(), "W=40;L=40;C=-16777216;CS=3;");
    const auto other = CreatePenByType(kPenTypeChineseTrack);
    // Changing one pen's properties must not reach the other's.
    other->GetProperties()->FromString("W=9;");
    EXPECT_EQ(pen->GetProperties()->ToString(), "W=40;L=40;C=-16777216;CS=3;");
}

TEST(PenFactory, NumbersThatNameNoPenGiveNull) {
    for (int type : {0, 2, 10, 15, 21, 24, 25, 33, 100, 102, -1, 1000, INT_MIN, INT_MAX}) {
        EXPECT_EQ(CreatePenByType(type), nullptr) << type;
    }
}

}  // namespace
}  // namespace kelm
