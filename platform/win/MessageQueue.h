#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/Messages.h"

namespace kelm::win {

// Told after each push, from the pushing thread: a thread that waits in a
// loop of its own (GLib's) rather than on the queue is woken through it.
class QueueWaker {
public:
    virtual void Wake() noexcept = 0;

protected:
    ~QueueWaker() = default;
};

// The one unbounded FIFO queue of a user-interface thread. Any thread pushes;
// only the owning thread takes.
class MessageQueue {
public:
    void Push(Message&& message);
    bool TryPop(Message* out);
    // Waits for a message and takes it.
    void WaitPop(Message* out);
    // Waits until a message is queued or the time passes; takes nothing.
    void WaitForMessage(std::chrono::milliseconds timeout);
    // Moves out every message for the window, keeping the order of the rest.
    void RemoveFor(WindowHandle hwnd, std::vector<Message>* removed);
    // Takes the first message tagged with that live counter, if any.
    bool TryPopTagged(const std::atomic<std::uint64_t>* live, Message* out);
    std::size_t Size() const;
    bool IsEmpty() const { return Size() == 0; }
    // The waker must outlive the queue; set it once, before other threads push.
    void SetWaker(QueueWaker* waker) { m_waker.store(waker, std::memory_order_release); }

    // The calling thread's queue, made on first use.
    static const std::shared_ptr<MessageQueue>& ForCurrentThread();
    // The calling thread's queue, or null when it has none yet. Cheap: sends
    // to a window of the own thread ask it every time. Out of line, so that a
    // module inlining a send reads the one per-thread record of this library.
    static MessageQueue* CurrentThreadQueueOrNull() noexcept;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Message> m_messages;
    std::atomic<QueueWaker*> m_waker{nullptr};
};

}  // namespace kelm::win
