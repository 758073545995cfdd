#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace kelm::win {

// Runs the calling thread's loop until WM_QUIT; returns its exit code.
int RunMessageLoop();

// Dispatches queued messages of the calling thread until the queue is empty
// (messages queued meanwhile included); returns how many were taken. A quit
// message is taken and ignored.
std::size_t PumpMessages();

// Dispatches messages, waiting for more, until `done` holds; false when the
// time-out (real time, a safeguard for tests) passes first.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// The number of messages queued for the calling thread.
std::size_t QueuedMessageCount();

}  // namespace kelm::win
