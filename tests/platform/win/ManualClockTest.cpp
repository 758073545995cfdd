/*
 * Tests ManualClock, under which Sleep, GetTickMs and event waits follow a clock that the test
 * moves. A sleeping thread parks until the clock reaches its wake time. Settling waits until the
 * woken threads have parked again or ended. With auto-advance on, the clock jumps ahead by itself
 * to each sleeper's wake.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win/Clock.h"
#include "platform/win/ManualClock.h"
#include "platform/win/ManualResetEvent.h"

namespace kelm::win {
namespace {

TEST(ManualClock, AParkedThreadRunsExactlyWhenItsTimeComes) {
    ManualClock clock(1000);
    std::vector<std::uint64_t> wakes;  // written by the worker only while the test waits
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            Sleep(100);
            wakes.push_back(GetTickMs());
        }
    });
    // Waiting for the worker to park first makes its wake 1000 + 100 = 1100; advancing by 99
    // reaches only 1099, so it stays parked.
    ASSERT_TRUE(clock.WaitForSleepers(1));
    clock.Advance(99);
    EXPECT_EQ(clock.SleeperCount(), 1u);  // not yet
    ASSERT_TRUE(clock.AdvanceAndSettle(1));
    EXPECT_EQ(wakes, (std::vector<std::uint64_t>{1100}));
    // The next wake is at 1200; Settle waits for the worker to record it and park again.
    ASSERT_TRUE(clock.AdvanceToNextWake());
    ASSERT_TRUE(clock.Settle());
    EXPECT_EQ(wakes.size(), 2u);
    // 500 takes the clock from 1200 to 1700 and wakes the third sleep. Then the loop ends, so no
    // sleeper remains for AdvanceToNextWake.
    ASSERT_TRUE(clock.AdvanceAndSettle(500));  // the thread ends; settling sees that
    worker.join();
    EXPECT_EQ(wakes, (std::vector<std::uint64_t>{1100, 1200, 1700}));
    EXPECT_FALSE(clock.AdvanceToNextWake());
}

TEST(ManualClock, SettingAnEventWakesAThreadThatWaitsForIt) {
    ManualClock clock(0);
    ManualResetEvent stop;
    std::atomic<bool> result{false};
    // The wait parks as a sleeper with a wake far in the future, and Set releases it without the
    // clock moving.
    std::thread worker([&] { result = stop.Wait(100000); });
    ASSERT_TRUE(clock.WaitForSleepers(1));
    stop.Set();
    worker.join();
    EXPECT_TRUE(result.load());
    EXPECT_EQ(GetTickMs(), 0u);  // no time had to pass
}

TEST(ManualClock, InAutoAdvanceModeSleepersRunAtFullSpeed) {
    ManualClock clock(0);
    clock.SetAutoAdvance(true);
    std::thread a([] {
        for (int i = 0; i < 1000; ++i) {
            Sleep(100);
        }
    });
    std::thread b([] {
        for (int i = 0; i < 1000; ++i) {
            Sleep(100);
        }
    });
    a.join();
    b.join();
    // The clock ends at 200000, the sum of both threads' 1000 sleeps of 100 ms each.
    EXPECT_EQ(GetTickMs(), 200000u);
}

TEST(ManualClock, SwitchingToAutoAdvanceReleasesParkedThreads) {
    ManualClock clock(0);
    std::thread worker([] { Sleep(1000); });
    ASSERT_TRUE(clock.WaitForSleepers(1));
    // Turning auto-advance on releases a thread that is already parked, not only later sleeps.
    clock.SetAutoAdvance(true);
    worker.join();
    EXPECT_EQ(clock.SleeperCount(), 0u);
}

}  // namespace
}  // namespace kelm::win
