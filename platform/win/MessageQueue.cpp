/*
 * Keeps each thread's queue in a thread_local shared pointer made on the first ForCurrentThread
 * call, with a raw thread_local copy for the cheap lookup. One mutex guards the deque. Push wakes
 * a thread waiting on the condition variable and, when one is set, the waker, since an owner
 * looping in GLib does not wait on the condition variable.
 */
#include "platform/win/MessageQueue.h"

#include <algorithm>

namespace kelm::win {

namespace {

thread_local std::shared_ptr<MessageQueue> t_queue;
// t_queue's object, read without touching the shared pointer. Sends ask it
// every time: the initial-exec model reads it without a call.
[[gnu::tls_model("initial-exec")]] thread_local MessageQueue* t_current = nullptr;

}  // namespace

void MessageQueue::Push(Message&& message) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(std::move(message));
    }
    // Notified after the lock is released, so the woken thread need not wait for the mutex.
    m_ready.notify_one();
    if (QueueWaker* waker = m_waker.load(std::memory_order_acquire); waker != nullptr) {
        waker->Wake();
    }
}

bool MessageQueue::TryPop(Message* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_messages.empty()) {
        return false;
    }
    *out = std::move(m_messages.front());
    m_messages.pop_front();
    return true;
}

void MessageQueue::WaitPop(Message* out) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate guards against spurious wakeups, so a message is always there to take.
    m_ready.wait(lock, [this] { return !m_messages.empty(); });
    *out = std::move(m_messages.front());
    m_messages.pop_front();
}

// Returns early once a message is queued, but takes nothing; the caller pops it through its own
// path.
void MessageQueue::WaitForMessage(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait_for(lock, timeout, [this] { return !m_messages.empty(); });
}

// Rebuilds the deque, so both the removed messages and the kept ones stay in queue order.
void MessageQueue::RemoveFor(WindowHandle hwnd, std::vector<Message>* removed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::deque<Message> kept;
    for (Message& message : m_messages) {
        if (message.hwnd == hwnd) {
            removed->push_back(std::move(message));
        } else {
            kept.push_back(std::move(message));
        }
    }
    m_messages.swap(kept);
}

// Matches by the identity of the tag's counter pointer and takes only the first match in queue
// order.
bool MessageQueue::TryPopTagged(const std::atomic<std::uint64_t>* live, Message* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find_if(m_messages.begin(), m_messages.end(),
                                    [live](const Message& message) { return message.tag.live.get() == live; });
    if (found == m_messages.end()) {
        return false;
    }
    *out = std::move(*found);
    m_messages.erase(found);
    return true;
}

std::size_t MessageQueue::Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.size();
}

const std::shared_ptr<MessageQueue>& MessageQueue::ForCurrentThread() {
    if (!t_queue) {
        t_queue = std::make_shared<MessageQueue>();
        t_current = t_queue.get();
    }
    return t_queue;
}

MessageQueue* MessageQueue::CurrentThreadQueueOrNull() noexcept { return t_current; }

}  // namespace kelm::win
