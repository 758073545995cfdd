#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/win/MessageTypes.h"

namespace kelm::win {

// How a lent argument block is copied into a queued message and ended there.
struct MessageBlockOps {
    std::size_t size;
    bool fitsInline;
    // Copy-constructs the block at `to`; null: plain bytes, copied as such.
    void (*copyTo)(const void* from, void* to);
    // Moves an inline block from `from` to `to` and ends `from`; null: plain bytes.
    void (*moveTo)(void* from, void* to);
    // Ends the block (inline) or deletes it (on the heap); null: nothing to end.
    void (*destroy)(void* block);
};

// The LPARAM of a message as the sender gives it: a plain value, or an
// argument block that the sender lends for the one send. Handled at once on
// the window's own thread, the handler reads the sender's block in place;
// when the message is queued instead, the message layer copies the block
// into the message first, so the sender may end its block as soon as the
// send returns. Small and trivially copyable: it travels in registers.
//
// Like a string view, a param must not outlive its block: build it in the
// send's argument list, from a block that the sender names.
class MessageParam {
public:
    MessageParam(LPARAM value = 0) noexcept : m_value(value) {}  // NOLINT: a plain value converts implicitly

    template <class T>
    static MessageParam Lending(const T& block) noexcept {
        static_assert(std::is_copy_constructible_v<T>, "a lent block is copied when its message is queued");
        static_assert(alignof(T) <= alignof(std::max_align_t), "no over-aligned blocks");
        MessageParam param(reinterpret_cast<LPARAM>(&block));
        param.m_ops = &kOps<T>;
        return param;
    }
    // A temporary would end before a queued copy could be made of it.
    template <class T>
    static MessageParam Lending(const T&&) = delete;

    // The LPARAM the handler sees: the value, or the lent block's address.
    LPARAM Get() const { return m_value; }
    bool CarriesBlock() const { return m_ops != nullptr; }
    const MessageBlockOps* GetOps() const { return m_ops; }

    // Small blocks are copied into the message itself; larger ones to the heap.
    static constexpr std::size_t kInlineSize = 48;

private:
    template <class T>
    static constexpr bool kFitsInline = sizeof(T) <= kInlineSize && alignof(T) <= alignof(std::max_align_t) &&
                                        std::is_nothrow_move_constructible_v<T>;
    template <class T>
    static constexpr bool kPlainBytes = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;

    template <class T>
    static constexpr MessageBlockOps kOps = {
        sizeof(T),
        kFitsInline<T>,
        kPlainBytes<T> && kFitsInline<T> ? nullptr
                                         : +[](const void* from, void* to) { ::new (to) T(*static_cast<const T*>(from)); },
        kPlainBytes<T> ? nullptr
                       : +[](void* from, void* to) {
                             T* source = std::launder(static_cast<T*>(from));
                             ::new (to) T(std::move(*source));
                             source->~T();
                         },
        kPlainBytes<T> && kFitsInline<T> ? nullptr
        : kFitsInline<T>                 ? +[](void* block) { std::launder(static_cast<T*>(block))->~T(); }
                                         : +[](void* block) {
                                               T* held = std::launder(static_cast<T*>(block));
                                               held->~T();
                                               ::operator delete(block, std::align_val_t{alignof(std::max_align_t)});
                                           },
    };

    LPARAM m_value = 0;
    const MessageBlockOps* m_ops = nullptr;
};

// The LPARAM of a queued message: the value, or the message's own copy of
// the sender's block, ended when the message is handled or dropped (window
// gone, stale generation).
class MessageBlock {
public:
    MessageBlock() = default;
    // Copies a lent block. Throws std::bad_alloc when memory runs out (the
    // copy of a large block, or whatever the block's copy allocates).
    explicit MessageBlock(const MessageParam& param) : m_value(param.Get()) {
        const MessageBlockOps* ops = param.GetOps();
        if (ops == nullptr) {
            return;
        }
        const void* from = reinterpret_cast<const void*>(param.Get());
        void* to = m_storage;
        if (!ops->fitsInline) {
            to = ::operator new(ops->size, std::align_val_t{alignof(std::max_align_t)});
        }
        if (ops->copyTo != nullptr) {
            try {
                ops->copyTo(from, to);
            } catch (...) {
                if (!ops->fitsInline) {
                    ::operator delete(to, std::align_val_t{alignof(std::max_align_t)});
                }
                throw;
            }
        } else {
            std::memcpy(to, from, ops->size);
        }
        m_ops = ops;
        m_value = reinterpret_cast<LPARAM>(to);
    }
    MessageBlock(MessageBlock&& other) noexcept { MoveFrom(other); }
    MessageBlock& operator=(MessageBlock&& other) noexcept {
        if (this != &other) {
            Reset();
            MoveFrom(other);
        }
        return *this;
    }
    MessageBlock(const MessageBlock&) = delete;
    MessageBlock& operator=(const MessageBlock&) = delete;
    ~MessageBlock() { Reset(); }

    // The LPARAM the handler sees. A block inside the message moves with it,
    // so take it only where the message rests during the call.
    LPARAM Get() const { return m_value; }
    bool CarriesBlock() const { return m_ops != nullptr; }

    // Ends the block now.
    void Reset() noexcept {
        if (m_ops != nullptr) {
            if (m_ops->destroy != nullptr) {
                m_ops->destroy(reinterpret_cast<void*>(m_value));
            }
            m_ops = nullptr;
        }
        m_value = 0;
    }

private:
    void MoveFrom(MessageBlock& other) noexcept {
        m_value = other.m_value;
        m_ops = other.m_ops;
        if (m_ops != nullptr && m_ops->fitsInline) {
            if (m_ops->moveTo != nullptr) {
                m_ops->moveTo(other.m_storage, m_storage);
            } else {
                std::memcpy(m_storage, other.m_storage, m_ops->size);
            }
            m_value = reinterpret_cast<LPARAM>(static_cast<void*>(m_storage));
        }
        other.m_ops = nullptr;
        other.m_value = 0;
    }

    LPARAM m_value = 0;
    const MessageBlockOps* m_ops = nullptr;
    alignas(std::max_align_t) unsigned char m_storage[MessageParam::kInlineSize];
};

}  // namespace kelm::win
