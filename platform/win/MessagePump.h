#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace kelm::win {

// The loops of a user-interface thread. On the GTK thread each of them also
// serves GTK's events (the thread's queue is a GLib source there, so a loop
// of GLib's or GTK's own dispatches our messages as well); elsewhere they
// wait on the queue alone. Either way, when the queue runs empty the thread's
// due timers fire and its dirty windows are painted, and messages keep the
// order in which they were queued.

// Runs the calling thread's loop until WM_QUIT; returns its exit code.
int RunMessageLoop();

// Dispatches queued messages of the calling thread until the queue is empty
// and every dirty window is painted (messages queued meanwhile included);
// returns how many messages were taken. A quit message is taken and ignored.
std::size_t PumpMessages();

// Dispatches messages, waiting for more, until `done` holds; false when the
// time-out (real time, a safeguard for tests) passes first.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// Dispatches messages for the given real time.
void PumpFor(std::chrono::milliseconds duration);

// The number of messages queued for the calling thread.
std::size_t QueuedMessageCount();

}  // namespace kelm::win
