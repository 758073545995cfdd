/*
 * Runs a UI thread's loops in two modes. On a GTK thread they only iterate GTK, whose GLib source
 * dispatches the queued messages, and quitting goes through the thread's quitRequested flag and
 * quitCode; elsewhere they pop the thread's MessageQueue themselves and serve idle work whenever
 * it runs empty. PumpUntil narrows the thread's pumpDeadline for the length of the call, so a
 * nested pump never runs past an outer one's deadline.
 */
#include "platform/win/MessagePump.h"

#include <algorithm>

#include "platform/win/GtkBackend.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Messages.h"
#include "platform/win/UiThread.h"

namespace kelm::win {

namespace {

// Short waits, so a condition that no message announces is still seen soon.
constexpr std::chrono::milliseconds kSlice(2);

// Time left plus one millisecond, since the cast rounds down, held between 1 ms and kSlice.
// Example: 0.4 ms left casts to 0 and gives 1 ms; 50 ms left gives 2 ms.
std::chrono::milliseconds SliceUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(1), kSlice);
}

}  // namespace

int RunMessageLoop() {
    UiThread& thread = UiThread::Current();
    if (thread.gtk) {
        // The depth counts nested loops, so PumpMessages clears a quit request only when no loop
        // is running to act on it.
        ++thread.messageLoopDepth;
        while (!thread.quitRequested) {
            IterateGtk(true);
        }
        // The request is consumed here, so an enclosing loop keeps running until it is asked to
        // quit itself.
        thread.quitRequested = false;
        --thread.messageLoopDepth;
        return thread.quitCode;
    }
    Message msg;
    while (GetMessage(&msg)) {
        DispatchMessage(&msg);
    }
    // WM_QUIT ends the loop, and its wParam carries the exit code.
    return static_cast<int>(msg.wParam);
}

std::size_t PumpMessages() {
    MessageQueue& queue = *MessageQueue::ForCurrentThread();
    UiThread& thread = UiThread::Current();
    std::size_t taken = 0;
    if (thread.gtk) {
        // Messages are dispatched inside GTK's iterations, so the count comes from the thread's
        // dispatched counter rather than from this loop.
        const std::uint64_t before = thread.dispatched;
        for (;;) {
            if (IterateGtk(false)) {
                continue;
            }
            if (queue.IsEmpty() && !thread.HasIdleWork()) {
                break;
            }
            // Our source stands aside while GetMessage waits further up.
            if (thread.sourceSuspended > 0 && !thread.DispatchOneQueued()) {
                thread.ServePaints();
            }
        }
        if (thread.messageLoopDepth == 0) {
            thread.quitRequested = false;
        }
        return static_cast<std::size_t>(thread.dispatched - before);
    }
    Message msg;
    do {
        while (queue.TryPop(&msg)) {
            DispatchMessage(&msg);
            ++taken;
        }
    } while (thread.ServeIdle());
    return taken;
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    MessageQueue& queue = *MessageQueue::ForCurrentThread();
    UiThread& thread = UiThread::Current();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Messages that keep coming never hold the loop past its time: the
    // deadline is checked after each one, here and in the GLib source.
    const auto outerDeadline = thread.pumpDeadline;
    thread.pumpDeadline = std::min(outerDeadline, deadline);
    struct Restore {
        UiThread& thread;
        std::chrono::steady_clock::time_point deadline;
        ~Restore() { thread.pumpDeadline = deadline; }
    } restore{thread, outerDeadline};
    Message msg;
    for (;;) {
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Checked once more so a condition met right at the deadline still counts as success.
            return done();
        }
        if (thread.gtk) {
            // Waits at most one slice, so `done` is checked again within a few milliseconds even
            // when no event arrives.
            IterateGtk(true, SliceUntil(deadline));
            continue;
        }
        if (queue.TryPop(&msg)) {
            DispatchMessage(&msg);
            continue;
        }
        if (thread.ServeIdle()) {
            continue;
        }
        queue.WaitForMessage(SliceUntil(deadline));
    }
}

void PumpFor(std::chrono::milliseconds duration) { PumpUntil([] { return false; }, duration); }

std::size_t QueuedMessageCount() { return MessageQueue::ForCurrentThread()->Size(); }

}  // namespace kelm::win
