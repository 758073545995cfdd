#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/win/MessageTypes.h"

namespace kelm::win {

// Marks a message as belonging to one generation of a sender (one playback).
// When the sender moves its live counter on, messages of older generations
// that are still queued are dropped instead of delivered.
struct MessageTag {
    std::shared_ptr<const std::atomic<std::uint64_t>> live;
    std::uint64_t generation = 0;

    bool IsStale() const { return live && live->load(std::memory_order_acquire) != generation; }
};

// The LPARAM of a message: a plain value, or an argument block that travels
// with the message and is destroyed by the message layer after the handler
// ran, or when the message is dropped (window gone, stale generation). The
// handler sees the block's address as its LPARAM, valid during the call.
// Small blocks live inside the message, so sending allocates nothing.
class MessageParam {
public:
    static constexpr std::size_t kInlineSize = 48;

    MessageParam(LPARAM value = 0) : m_value(value) {}  // NOLINT: a plain value converts implicitly

    template <class T>
    static MessageParam Carrying(T block, MessageTag tag = {}) {
        MessageParam param;
        param.m_tag = std::move(tag);
        if constexpr (kFitsInline<T>) {
            ::new (static_cast<void*>(param.m_storage)) T(std::move(block));
            param.m_ops = &kInlineOps<T>;
        } else {
            auto* heap = new T(std::move(block));
            ::new (static_cast<void*>(param.m_storage)) T*(heap);
            param.m_ops = &kHeapOps<T>;
        }
        return param;
    }

    MessageParam(MessageParam&& other) noexcept { MoveFrom(other); }
    MessageParam& operator=(MessageParam&& other) noexcept {
        if (this != &other) {
            Reset();
            MoveFrom(other);
        }
        return *this;
    }
    MessageParam(const MessageParam&) = delete;
    MessageParam& operator=(const MessageParam&) = delete;
    ~MessageParam() { Reset(); }

    // The LPARAM the handler sees. The address of a carried block changes when
    // the param moves, so take it only where the param rests during the call.
    LPARAM Get() {
        return m_ops != nullptr ? reinterpret_cast<LPARAM>(m_ops->address(m_storage)) : m_value;
    }
    bool CarriesBlock() const { return m_ops != nullptr; }

    void SetTag(MessageTag tag) { m_tag = std::move(tag); }
    const MessageTag& GetTag() const { return m_tag; }

    // Destroys a carried block now.
    void Reset() {
        if (m_ops != nullptr) {
            m_ops->destroy(m_storage);
            m_ops = nullptr;
        }
        m_value = 0;
    }

private:
    struct Ops {
        void* (*address)(void* storage);
        void (*moveTo)(void* from, void* to);  // leaves `from` destroyed
        void (*destroy)(void* storage);
    };

    template <class T>
    static constexpr bool kFitsInline = sizeof(T) <= kInlineSize && alignof(T) <= alignof(std::max_align_t) &&
                                        std::is_nothrow_move_constructible_v<T>;

    template <class T>
    static constexpr Ops kInlineOps = {
        [](void* storage) -> void* { return std::launder(static_cast<T*>(storage)); },
        [](void* from, void* to) {
            T* source = std::launder(static_cast<T*>(from));
            ::new (to) T(std::move(*source));
            source->~T();
        },
        [](void* storage) { std::launder(static_cast<T*>(storage))->~T(); },
    };

    template <class T>
    static constexpr Ops kHeapOps = {
        [](void* storage) -> void* { return *std::launder(static_cast<T**>(storage)); },
        [](void* from, void* to) { ::new (to) T*(*std::launder(static_cast<T**>(from))); },
        [](void* storage) { delete *std::launder(static_cast<T**>(storage)); },
    };

    void MoveFrom(MessageParam& other) noexcept {
        m_value = other.m_value;
        m_tag = std::move(other.m_tag);
        m_ops = other.m_ops;
        if (m_ops != nullptr) {
            m_ops->moveTo(other.m_storage, m_storage);
            other.m_ops = nullptr;
        }
        other.m_value = 0;
    }

    LPARAM m_value = 0;
    const Ops* m_ops = nullptr;
    MessageTag m_tag;
    alignas(std::max_align_t) unsigned char m_storage[kInlineSize];
};

}  // namespace kelm::win
