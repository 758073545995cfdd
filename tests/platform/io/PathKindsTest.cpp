#include "tests/platform/io/PathKinds.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace kelm::io::test {
namespace {

// A child's failed assertion or exception fails the test that ran it, whatever
// the child's body returns: it cannot end with the child.
TEST(RunInChild, AFailureInTheChildFailsTheTestThatRanIt) {
    int code = 0;
    EXPECT_NONFATAL_FAILURE(code = RunInChild([] {
                                EXPECT_EQ(1 + 1, 3) << "drawn nothing";
                                return 0;
                            }),
                            "a child process failed");
    EXPECT_EQ(code, kChildFailed);
    EXPECT_NONFATAL_FAILURE(code = RunInChild([]() -> int { throw std::runtime_error("no room"); }),
                            "a child process failed");
    EXPECT_EQ(code, kChildFailed);
    EXPECT_EQ(RunInChild([] { return 7; }), 7);
}

}  // namespace
}  // namespace kelm::io::test
