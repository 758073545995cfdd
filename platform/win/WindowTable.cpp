#include "platform/win/WindowTable.h"

#include <new>

#include "platform/win/MessageQueue.h"

namespace kelm::win {

WindowTable& WindowTable::Instance() {
    // Never destroyed: windows of other static objects may outlive any order.
    static WindowTable* table = new WindowTable();
    return *table;
}

const WindowTable::Slot* WindowTable::FindSlot(std::uint32_t index) const {
    const std::uint32_t chunk = index / kChunkSize;
    if (chunk >= kMaxChunks) {
        return nullptr;
    }
    const Slot* slots = m_chunks[chunk].load(std::memory_order_acquire);
    return slots != nullptr ? &slots[index % kChunkSize] : nullptr;
}

WindowTable::Slot* WindowTable::FindSlot(std::uint32_t index) {
    return const_cast<Slot*>(static_cast<const WindowTable*>(this)->FindSlot(index));
}

WindowHandle WindowTable::Register(Window* window, std::shared_ptr<MessageQueue> queue) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::uint32_t index = 0;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        if (m_slotCount >= kChunkSize * kMaxChunks) {
            return {};
        }
        index = m_slotCount;
        const std::uint32_t chunk = index / kChunkSize;
        if (m_chunks[chunk].load(std::memory_order_relaxed) == nullptr) {
            Slot* slots = new (std::nothrow) Slot[kChunkSize];
            if (slots == nullptr) {
                return {};
            }
            m_chunks[chunk].store(slots, std::memory_order_release);
        }
        ++m_slotCount;
    }
    Slot& slot = *FindSlot(index);
    std::uint32_t generation = slot.lastGeneration + 1;
    if (generation == 0) {
        generation = 1;  // 0 marks a free slot
    }
    slot.lastGeneration = generation;
    slot.window.store(window, std::memory_order_relaxed);
    slot.owner.store(queue.get(), std::memory_order_relaxed);
    slot.queue = std::move(queue);
    slot.generation.store(generation, std::memory_order_release);
    return {index, generation};
}

std::shared_ptr<MessageQueue> WindowTable::Unregister(WindowHandle hwnd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot* slot = FindSlot(hwnd.index);
    if (slot == nullptr || hwnd.IsNull() || slot->generation.load(std::memory_order_relaxed) != hwnd.generation) {
        return nullptr;
    }
    slot->generation.store(0, std::memory_order_release);
    slot->window.store(nullptr, std::memory_order_relaxed);
    slot->owner.store(nullptr, std::memory_order_relaxed);
    std::shared_ptr<MessageQueue> queue = std::move(slot->queue);
    slot->queue.reset();
    m_free.push_back(hwnd.index);
    return queue;
}

Window* WindowTable::FindOwnWindow(WindowHandle hwnd, const MessageQueue* own) const {
    if (own == nullptr || hwnd.IsNull()) {
        return nullptr;
    }
    const Slot* slot = FindSlot(hwnd.index);
    if (slot == nullptr || slot->generation.load(std::memory_order_acquire) != hwnd.generation) {
        return nullptr;
    }
    // The owner is written before the generation is published, and only the
    // owning thread ends its windows: when the owner read here is the caller,
    // the slot is still the caller's window of this generation and stays so
    // for the rest of the caller's use. Any other owner, or none, is refused.
    if (slot->owner.load(std::memory_order_relaxed) != own) {
        return nullptr;
    }
    return slot->window.load(std::memory_order_relaxed);
}

bool WindowTable::Post(Message&& message) {
    // Held while pushing, so a window ended meanwhile finds the message in
    // its queue when it drops what is queued for it.
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot* slot = FindSlot(message.hwnd.index);
    if (slot == nullptr || message.hwnd.IsNull() ||
        slot->generation.load(std::memory_order_relaxed) != message.hwnd.generation || !slot->queue) {
        return false;
    }
    slot->queue->Push(std::move(message));
    return true;
}

}  // namespace kelm::win
