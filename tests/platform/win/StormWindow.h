#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/win/MessagePump.h"
#include "platform/win/Window.h"

namespace kelm::win {

// Each message of its kind it handles posts the next: the queue is never
// empty.
class StormWindow : public Window {
public:
    explicit StormWindow(UINT message) : m_message(message) {}

    std::uint64_t handled = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
        if (message == m_message) {
            ++handled;
            PostMessage(m_message, 0, 0);
        }
        return 0;
    }

private:
    UINT m_message;
};

// Pumping for a time, or until a condition that never holds, ends on time
// in a storm, having handled messages all along.
inline void ExpectPumpingForATimeEndsInAStorm(UINT message) {
    StormWindow window(message);
    ASSERT_TRUE(window.Create());
    PostMessage(window.GetHandle(), message, 0, 0);
    PumpFor(std::chrono::milliseconds(30));
    EXPECT_GT(window.handled, 0u);
    const std::uint64_t before = window.handled;
    EXPECT_FALSE(PumpUntil([] { return false; }, std::chrono::milliseconds(30)));
    EXPECT_GT(window.handled, before);
    window.Destroy();
}

}  // namespace kelm::win
