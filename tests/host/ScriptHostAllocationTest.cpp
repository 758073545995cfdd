// Its own program: it replaces the allocation functions, so that a script can
// make the next allocation of the host's thread fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "tests/host/ScriptHostFixture.h"

namespace {

// Of the thread that armed it alone: the input and playback threads allocate too.
thread_local bool t_failNext = false;
std::atomic<int> g_failures{0};

void* Allocate(std::size_t n) noexcept {
    if (t_failNext) {
        t_failNext = false;
        g_failures.fetch_add(1);
        return nullptr;
    }
    return std::malloc(n == 0 ? 1 : n);
}

// Out of line, so the compiler does not take the pairing of new and free for a mistake.
[[gnu::noinline]] void Free(void* p) noexcept { std::free(p); }

}  // namespace

#include "tests/ReplacedAllocationFunctions.h"

namespace kelm::host {
namespace {

using ScriptHostAllocation = testing::ScriptHostFixture;

duk_ret_t FailNextAllocation(duk_context*) {
    t_failNext = true;
    return 0;
}

// Memory that runs out while a handler's error is reported loses the event's
// report, never silently: the failure is printed in its place and fails the run.
TEST_F(ScriptHostAllocation, AnEventLostToAFailedAllocationIsReportedAndFailsTheRun) {
    duk_context* ctx = m_host->Context();
    duk_push_c_function(ctx, FailNextAllocation, 0);
    duk_put_global_string(ctx, "failNextAllocation");
    ::testing::internal::CaptureStderr();
    const bool ran = Run(R"(
        var after = 0;
        host.on("OnTouch", function (s) {
            if (s !== 1) return;
            failNextAllocation();
            throw new Error("handler fault");
        });
        host.on("OnStrokeFinished", function () { after++; });
        var written = host.pen([[20, 20, -1, 0], [60, 20, -1, 10]], {fast: true});
    )");
    t_failNext = false;
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ran) << printed;
    EXPECT_EQ(g_failures.load(), 1);
    EXPECT_EQ(Json("[written, after]"), "[true,1]");
    EXPECT_NE(printed.find("in the OnTouch handler: out of memory"), std::string::npos) << printed;
    EXPECT_EQ(m_host->ExitCode(), 1);
}

}  // namespace
}  // namespace kelm::host
