/*
 * Checks that a named mark's name exists for as long as any handle to it is open. Create reports
 * through its flag whether the name already existed. A moved-from handle is left closed, and
 * assigning over an open handle closes it, so the name can then be created anew.
 */
#include "control/NamedMark.h"

#include <gtest/gtest.h>

#include <utility>

namespace kelm {
namespace {

TEST(NamedMark, NameLivesWhileAnyHandleIsOpen) {
    bool existed = true;
    NamedMark first = NamedMark::Create("kelm-test-mark", &existed);
    EXPECT_TRUE(first.IsOpen());
    EXPECT_FALSE(existed);
    NamedMark second = NamedMark::Create("kelm-test-mark", &existed);
    EXPECT_TRUE(existed);
    EXPECT_FALSE(NamedMark::Exists("kelm-test-mark2"));

    first.Close();
    EXPECT_TRUE(NamedMark::Exists("kelm-test-mark"));
    NamedMark moved = std::move(second);
    // Because the source is closed, the Close below changes nothing and the name lives on through
    // moved.
    EXPECT_FALSE(second.IsOpen());
    second.Close();
    EXPECT_TRUE(NamedMark::Exists("kelm-test-mark"));
    moved.Close();
    EXPECT_FALSE(NamedMark::Exists("kelm-test-mark"));
}

TEST(NamedMark, AssigningOverAnOpenHandleClosesIt) {
    bool existed = true;
    NamedMark mark = NamedMark::Create("kelm-test-assign", &existed);
    EXPECT_FALSE(existed);
    mark = NamedMark();
    EXPECT_FALSE(NamedMark::Exists("kelm-test-assign"));
    mark = NamedMark::Create("kelm-test-assign", &existed);
    EXPECT_FALSE(existed);
    EXPECT_TRUE(mark.IsOpen());
}

}  // namespace
}  // namespace kelm
