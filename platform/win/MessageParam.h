#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    static MessageParam Carrying(T block, const MessageTag* tag = nullptr) {
        MessageParam param;
        param.m_tag = tag;
        if constexpr (kFitsInline<T>) {
            ::new (static_cast<void*>(param.m_storage)) T(std::move(block));
            param.m_ops = &kInlineOps<T>;
        } else {
            void* heap = new T(std::move(block));
            ::new (static_cast<void*>(param.m_storage)) void*(heap);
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
        if (m_ops == nullptr) {
            return m_value;
        }
        return reinterpret_cast<LPARAM>(m_ops->onHeap ? *std::launder(reinterpret_cast<void**>(m_storage))
                                                      : static_cast<void*>(m_storage));
    }
    bool CarriesBlock() const { return m_ops != nullptr; }

    // The tag is borrowed: it must outlive the send. A queued message keeps a
    // copy of its own.
    void SetTag(const MessageTag* tag) { m_tag = tag; }
    const MessageTag* GetTag() const { return m_tag; }
    bool IsStale() const { return m_tag != nullptr && m_tag->IsStale(); }

    // Destroys a carried block now.
    void Reset() {
        if (m_ops != nullptr) {
            if (m_ops->destroy != nullptr) {
                m_ops->destroy(m_storage);
            }
            m_ops = nullptr;
        }
        m_value = 0;
    }

private:
    // How a carried block moves and ends. Null functions: plain bytes (copy
    // on move, nothing to destroy), so the common blocks cost no calls.
    struct Ops {
        bool onHeap;
        std::size_t size;
        void (*moveTo)(void* from, void* to);  // leaves `from` destroyed
        void (*destroy)(void* storage);
    };

    template <class T>
    static constexpr bool kFitsInline = sizeof(T) <= kInlineSize && alignof(T) <= alignof(std::max_align_t) &&
                                        std::is_nothrow_move_constructible_v<T>;
    template <class T>
    static constexpr bool kPlainBytes = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;

    template <class T>
    static constexpr Ops kInlineOps = {
        false,
        sizeof(T),
        kPlainBytes<T> ? nullptr
                       : +[](void* from, void* to) {
                             T* source = std::launder(static_cast<T*>(from));
                             ::new (to) T(std::move(*source));
                             source->~T();
                         },
        kPlainBytes<T> ? nullptr : +[](void* storage) { std::launder(static_cast<T*>(storage))->~T(); },
    };

    template <class T>
    static constexpr Ops kHeapOps = {
        true,
        sizeof(void*),
        nullptr,
        [](void* storage) { delete static_cast<T*>(*std::launder(static_cast<void**>(storage))); },
    };

    void MoveFrom(MessageParam& other) noexcept {
        m_value = other.m_value;
        m_tag = other.m_tag;
        other.m_tag = nullptr;
        m_ops = other.m_ops;
        if (m_ops != nullptr) {
            if (m_ops->moveTo != nullptr) {
                m_ops->moveTo(other.m_storage, m_storage);
            } else {
                std::memcpy(m_storage, other.m_storage, m_ops->size);
            }
            other.m_ops = nullptr;
        }
        other.m_value = 0;
    }

    LPARAM m_value = 0;
    const Ops* m_ops = nullptr;
    const MessageTag* m_tag = nullptr;
    alignas(std::max_align_t) unsigned char m_storage[kInlineSize];
};

}  // namespace kelm::win
