/*
 * Stresses the connection point across threads: one thread fires events without pause while the
 * main thread advises and unadvises short-lived sinks, and a steady sink advised beforehand must
 * keep receiving events.
 */
#include <gtest/gtest.h>

#include <thread>

#include "tests/platform/com/EventSourceFixtures.h"

namespace kelm::com {
namespace {

using namespace testing;

TEST(ConnectionPointThreads, FiringWhileSinksComeAndGo) {
    ComPtr<Source> source = MakeCom<Source>();
    ComPtr<IConnectionPoint> point = PointOf(source.Get());
    ComPtr<Sink> steady = MakeCom<Sink>();
    DWORD steadyCookie = 0;
    point->Advise(steady.Get(), &steadyCookie);
    std::atomic<bool> stop{false};
    std::thread firer([&] {
        while (!stop.load()) FireEvent(source->Point(), kPing, SHORT{1}, 2.0f);
    });
    // The loop runs at least 500 rounds, and keeps going until the steady sink has seen 50 events,
    // so the churn overlaps many firings.
    for (int i = 0; i < 500 || steady->calls.load() < 50; ++i) {
        ComPtr<Sink> passing = MakeCom<Sink>();
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(passing.Get(), &cookie), S_OK);
        ASSERT_EQ(point->Unadvise(cookie), S_OK);
    }
    stop = true;
    firer.join();
    EXPECT_GT(steady->calls.load(), 0);
}

}  // namespace
}  // namespace kelm::com
