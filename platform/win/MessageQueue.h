#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/Messages.h"

namespace kelm::win {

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
    std::size_t Size() const;

    // The calling thread's queue, made on first use.
    static const std::shared_ptr<MessageQueue>& ForCurrentThread();
    // The calling thread's queue, or null when it has none yet. Cheap: sends
    // to a window of the own thread ask it every time.
    static MessageQueue* CurrentThreadQueueOrNull() { return t_current; }

private:
    static inline thread_local MessageQueue* t_current = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Message> m_messages;
};

}  // namespace kelm::win
