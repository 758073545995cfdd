#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/HostClock.h"

namespace kelm::host {
namespace {

TEST(HostClock, HeldItMovesOnlyByWhatIsAddedAndItNeverRunsBackwards) {
    HostClock clock;
    EXPECT_EQ(&win::CurrentTimeSource(), &clock);
    const std::uint64_t start = win::GetTickMs();
    clock.Hold();
    const std::uint64_t held = win::GetTickMs();
    EXPECT_GE(held, start);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(win::GetTickMs(), held);
    clock.Advance(5000);
    EXPECT_EQ(win::GetTickMs(), held + 5000);
    clock.Release();
    // Released, it runs on from where it stood.
    const std::uint64_t after = win::GetTickMs();
    EXPECT_GE(after, held + 5000);
    EXPECT_LT(after, held + 5000 + 1000);
    clock.Advance(10);
    EXPECT_GE(win::GetTickMs(), after + 10);
    // A hold shorter than the time that passed does not set the clock back.
    clock.Hold();
    const std::uint64_t second = win::GetTickMs();
    clock.Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(win::GetTickMs(), second + 20);
}

}  // namespace
}  // namespace kelm::host
