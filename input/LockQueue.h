#pragma once

#include <deque>
#include <mutex>

namespace kelm {

// An unbounded first-in first-out queue that two threads share; each call
// holds the lock for one element.
template <class T>
class LockQueue {
public:
    virtual ~LockQueue() = default;

    void Push(const T& element) {
        std::lock_guard lock(m_mutex);
        m_elements.push_back(element);
    }
    // Copies out and removes the front element; false (and nothing done) when empty.
    bool Pop(T* element) {
        std::lock_guard lock(m_mutex);
        if (m_elements.empty()) {
            return false;
        }
        *element = m_elements.front();
        m_elements.pop_front();
        return true;
    }
    bool IsEmpty() const {
        std::lock_guard lock(m_mutex);
        return m_elements.empty();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<T> m_elements;
};

}  // namespace kelm
