#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/win/MessageTypes.h"

namespace kelm::win {

// The LPARAM of a message: a plain value, or an argument block that travels
// with the message and is destroyed by the message layer after the handler
// ran, or when the message is dropped (window gone, stale generation). The
// handler sees the block's address as its LPARAM, valid during the call.
// Small blocks live inside the message, so sending allocates nothing; a
// borrowed block is not even copied when the message is handled at once.
class MessageParam {
public:
    static constexpr std::size_t kInlineSize = 48;

    MessageParam(LPARAM value = 0) : m_value(value) {}  // NOLINT: a plain value converts implicitly

    // The message owns the block from now on.
    template <class T>
    static MessageParam Carrying(T block) {
        MessageParam param;
        if constexpr (kFitsInline<T>) {
            ::new (static_cast<void*>(param.m_storage)) T(std::move(block));
            param.m_ops = &kInlineOps<T>;
            param.m_value = param.StorageAddress();
        } else {
            param.m_value = reinterpret_cast<LPARAM>(new T(std::move(block)));
            param.m_ops = &kHeapOps<T>;
        }
        param.m_destroy = param.m_ops->destroy;
        return param;
    }

    // A block of plain bytes that the caller keeps alive for the one send it
    // passes this to. Handled at once on the window's own thread, the handler
    // reads the caller's block and nothing is copied; when the message is
    // queued instead, the message layer first copies the block into the
    // message (MakeOwned), so a queued message never points at the caller.
    template <class T>
    static MessageParam Borrowing(const T& block) {
        static_assert(kPlainBytes<T> && kFitsInline<T>, "only small plain blocks are borrowed");
        MessageParam param(reinterpret_cast<LPARAM>(&block));
        param.m_ops = &kBorrowedOps<T>;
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

    // The LPARAM the handler sees: the value, or the block's address. The
    // address of a block inside the param changes when the param moves, so
    // take it only where the param rests during the call.
    LPARAM Get() const { return m_value; }
    bool CarriesBlock() const { return m_ops != nullptr; }
    bool IsBorrowed() const { return m_ops != nullptr && m_ops->kind == Kind::Borrowed; }

    // Copies a borrowed block into the param, which then owns it; does
    // nothing for anything else. The message layer calls it before it queues.
    void MakeOwned() {
        if (IsBorrowed()) {
            std::memcpy(m_storage, reinterpret_cast<const void*>(m_value), m_ops->size);
            m_ops = m_ops->owned;
            m_destroy = m_ops->destroy;
            m_value = StorageAddress();
        }
    }

    // Destroys a carried block now; forgets a borrowed one.
    void Reset() noexcept {
        if (m_destroy != nullptr) [[unlikely]] {
            m_destroy(reinterpret_cast<void*>(m_value));
            m_destroy = nullptr;
        }
        m_ops = nullptr;
        m_value = 0;
    }

private:
    enum class Kind : unsigned char { Inline, Heap, Borrowed };

    // How a block moves and ends. Null functions: plain bytes (copied on
    // move, nothing to destroy), so the common blocks cost no calls.
    struct Ops {
        Kind kind;
        std::size_t size;
        void (*moveTo)(void* from, void* to);  // inline blocks; leaves `from` destroyed
        void (*destroy)(void* block);          // given the block's address
        const Ops* owned;                      // borrowed blocks: the ops of their copy
    };

    template <class T>
    static constexpr bool kFitsInline = sizeof(T) <= kInlineSize && alignof(T) <= alignof(std::max_align_t) &&
                                        std::is_nothrow_move_constructible_v<T>;
    template <class T>
    static constexpr bool kPlainBytes = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;

    template <class T>
    static constexpr Ops kInlineOps = {
        Kind::Inline,
        sizeof(T),
        kPlainBytes<T> ? nullptr
                       : +[](void* from, void* to) {
                             T* source = std::launder(static_cast<T*>(from));
                             ::new (to) T(std::move(*source));
                             source->~T();
                         },
        kPlainBytes<T> ? nullptr : +[](void* block) { std::launder(static_cast<T*>(block))->~T(); },
        nullptr,
    };

    template <class T>
    static constexpr Ops kHeapOps = {
        Kind::Heap,
        sizeof(T),
        nullptr,
        [](void* block) { delete static_cast<T*>(block); },
        nullptr,
    };

    template <class T>
    static constexpr Ops kBorrowedOps = {Kind::Borrowed, sizeof(T), nullptr, nullptr, &kInlineOps<T>};

    LPARAM StorageAddress() { return reinterpret_cast<LPARAM>(static_cast<void*>(m_storage)); }

    void MoveFrom(MessageParam& other) noexcept {
        m_value = other.m_value;
        m_ops = other.m_ops;
        m_destroy = other.m_destroy;
        if (m_ops != nullptr && m_ops->kind == Kind::Inline) {
            if (m_ops->moveTo != nullptr) {
                m_ops->moveTo(other.m_storage, m_storage);
            } else {
                std::memcpy(m_storage, other.m_storage, m_ops->size);
            }
            m_value = StorageAddress();
        }
        other.m_ops = nullptr;
        other.m_destroy = nullptr;
        other.m_value = 0;
    }

    LPARAM m_value = 0;
    const Ops* m_ops = nullptr;
    void (*m_destroy)(void* block) = nullptr;  // the ops' destroy, kept at hand for Reset
    alignas(std::max_align_t) unsigned char m_storage[kInlineSize];
};

}  // namespace kelm::win
