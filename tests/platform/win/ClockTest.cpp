/*
 * Checks the process tick clock, the ManualClock that replaces it while in scope, and
 * ManualResetEvent's timed waits against that time source.
 */
#include <gtest/gtest.h>

#include "platform/win/Clock.h"
#include "platform/win/ManualClock.h"
#include "platform/win/ManualResetEvent.h"

namespace kelm::win {
namespace {

TEST(Clock, CountsMillisecondsFromTheStartOfTheProcessAndNeverGoesBack) {
    const std::uint64_t first = GetTickMs();
    EXPECT_LT(first, 24ull * 3600 * 1000);  // from the process start, not the machine's
    std::uint64_t last = first;
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = GetTickMs();
        EXPECT_GE(now, last);
        last = now;
    }
}

TEST(Clock, AManualClockReplacesTheTimeSourceWhileItLives) {
    {
        ManualClock clock(5000);
        EXPECT_EQ(GetTickMs(), 5000u);
        clock.Advance(250);
        EXPECT_EQ(GetTickMs(), 5250u);
        clock.SetAutoAdvance(true);
        Sleep(100);  // a sleep in auto-advance mode moves the clock on
        EXPECT_EQ(GetTickMs(), 5350u);
    }
    // Once the ManualClock is destroyed, the process clock is back.
    EXPECT_LT(GetTickMs(), 24ull * 3600 * 1000);
}

TEST(ManualResetEvent, StaysSetUntilResetAndTimedWaitsFollowTheTimeSource) {
    ManualClock clock(0);
    clock.SetAutoAdvance(true);
    ManualResetEvent event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(100));
    // The failed 100 ms wait advanced the auto-advancing clock from 0 to 100.
    EXPECT_EQ(GetTickMs(), 100u);
    event.Set();
    EXPECT_TRUE(event.Wait(100));
    EXPECT_TRUE(event.IsSet());
    // An untimed wait on an event that is already set returns at once, so the clock stays at 100.
    event.Wait();
    EXPECT_EQ(GetTickMs(), 100u);
    event.Reset();
    EXPECT_FALSE(event.IsSet());
}

}  // namespace
}  // namespace kelm::win
