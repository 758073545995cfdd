#include "platform/win/MessagePump.h"

#include <algorithm>

#include "platform/win/MessageQueue.h"
#include "platform/win/Messages.h"

namespace kelm::win {

int RunMessageLoop() {
    Message msg;
    while (GetMessage(&msg)) {
        DispatchMessage(&msg);
    }
    return static_cast<int>(msg.wParam);
}

std::size_t PumpMessages() {
    MessageQueue& queue = *MessageQueue::ForCurrentThread();
    std::size_t taken = 0;
    Message msg;
    while (queue.TryPop(&msg)) {
        DispatchMessage(&msg);
        ++taken;
    }
    return taken;
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // Short waits, so a condition that no message announces is still seen soon.
    constexpr std::chrono::milliseconds kSlice(2);
    MessageQueue& queue = *MessageQueue::ForCurrentThread();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Message msg;
    for (;;) {
        if (done()) {
            return true;
        }
        if (queue.TryPop(&msg)) {
            DispatchMessage(&msg);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return done();
        }
        queue.WaitForMessage(
            std::min(kSlice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                 std::chrono::milliseconds(1)));
    }
}

std::size_t QueuedMessageCount() { return MessageQueue::ForCurrentThread()->Size(); }

}  // namespace kelm::win
