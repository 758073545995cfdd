#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/Messages.h"
#include "platform/win/WindowHandle.h"

namespace kelm::win {

class MessageQueue;
class Window;

// Every live window of the process by handle. Windows come and go on their
// own threads; any thread may post to any handle.
class WindowTable {
public:
    static WindowTable& Instance();

    // The null handle when no slot is left.
    WindowHandle Register(Window* window, std::shared_ptr<MessageQueue> queue);
    // The handle names nothing afterwards; returns the window's queue so the
    // caller can drop what is still queued for it.
    std::shared_ptr<MessageQueue> Unregister(WindowHandle hwnd);
    // The window, when it exists and belongs to the thread whose queue is
    // `own`; no lock is taken, so self-sends stay cheap.
    Window* FindOwnWindow(WindowHandle hwnd, const MessageQueue* own) const;
    // Queues the message for an existing window; false when it is gone.
    bool Post(Message&& message);

private:
    static constexpr std::uint32_t kChunkSize = 256;
    static constexpr std::uint32_t kMaxChunks = 4096;

    struct Slot {
        std::atomic<std::uint32_t> generation{0};  // 0 while free
        std::atomic<Window*> window{nullptr};
        std::atomic<MessageQueue*> owner{nullptr};
        std::shared_ptr<MessageQueue> queue;  // under m_mutex
        std::uint32_t lastGeneration = 0;     // under m_mutex
    };

    WindowTable() = default;
    const Slot* FindSlot(std::uint32_t index) const;
    Slot* FindSlot(std::uint32_t index);

    std::mutex m_mutex;
    std::array<std::atomic<Slot*>, kMaxChunks> m_chunks{};
    std::uint32_t m_slotCount = 0;        // under m_mutex
    std::vector<std::uint32_t> m_free;    // under m_mutex
};

}  // namespace kelm::win
