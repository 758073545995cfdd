#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include "platform/win/MessagePump.h"
#include "platform/win/Window.h"

namespace kelm::win {

// Each message of its kind it handles posts the next: the queue is never
// empty. It notes when it began each.
class StormWindow : public Window {
public:
    explicit StormWindow(UINT message) : m_message(message) {}

    std::vector<std::chrono::steady_clock::time_point> handledAt;

protected:
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
        if (message == m_message) {
            handledAt.push_back(std::chrono::steady_clock::now());
            PostMessage(m_message, 0, 0);
        }
        return 0;
    }

private:
    UINT m_message;
};

// Pumping for a time, or until a condition that never holds, ends on time in
// a storm, having handled messages all along: never before its time, and
// taking no message after its deadline but the one it had begun. The
// deadline lies between the call and the first message handled, plus the
// time, whatever the machine's load.
inline void ExpectPumpingForATimeEndsInAStorm(UINT message) {
    using std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kTime(30);
    StormWindow window(message);
    ASSERT_TRUE(window.Create());
    PostMessage(window.GetHandle(), message, 0, 0);
    const auto expectOnTime = [&](const char* pump, auto run) {
        SCOPED_TRACE(pump);
        const std::size_t first = window.handledAt.size();
        const steady_clock::time_point called = steady_clock::now();
        run();
        const steady_clock::time_point returned = steady_clock::now();
        ASSERT_GT(window.handledAt.size(), first);
        EXPECT_GE(returned - called, kTime);
        const steady_clock::time_point latestDeadline = window.handledAt[first] + kTime;
        std::size_t late = 0;
        for (std::size_t i = first; i < window.handledAt.size(); ++i) late += window.handledAt[i] > latestDeadline;
        EXPECT_LE(late, 1u) << "of " << window.handledAt.size() - first << " messages";
    };
    expectOnTime("PumpFor", [] { PumpFor(kTime); });
    expectOnTime("PumpUntil", [] { EXPECT_FALSE(PumpUntil([] { return false; }, kTime)); });
    window.Destroy();
}

}  // namespace kelm::win
