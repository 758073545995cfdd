#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

// A growable array of plain values: {capacity, count, items}.
template <typename T>
class ZVPT_Array {
    static_assert(std::is_trivially_copyable_v<T>, "items are copied and zero-filled as bytes");

public:
    ZVPT_Array() = default;
    ZVPT_Array(const ZVPT_Array&) = delete;
    ZVPT_Array& operator=(const ZVPT_Array&) = delete;
    virtual ~ZVPT_Array() = default;

    std::uint64_t GetItemCount() const { return m_count; }
    std::uint64_t GetCapacity() const { return m_capacity; }
    T* GetItems() { return m_items.get(); }
    const T* GetItems() const { return m_items.get(); }
    T& operator[](std::uint64_t index) { return m_items[index]; }
    const T& operator[](std::uint64_t index) const { return m_items[index]; }

    // New storage of exactly n items when n exceeds the capacity.
    int EnsureCapacity(std::uint64_t n) {
        if (n <= m_capacity) return ZVPT_SUCCESS;
        if (n > kMaxItems) return ZVPT_ERROR_OUT_OF_MEMORY;
        std::unique_ptr<T[]> items(new (std::nothrow) T[static_cast<std::size_t>(n)]);
        if (!items) return ZVPT_ERROR_OUT_OF_MEMORY;
        if (m_count > 0) std::memcpy(items.get(), m_items.get(), static_cast<std::size_t>(m_count) * sizeof(T));
        m_items = std::move(items);
        m_capacity = n;
        return ZVPT_SUCCESS;
    }

    // A smaller n lowers the count; a larger one appends zeroed items.
    int SetItemCount(std::uint64_t n) {
        if (n > m_count) {
            int result = EnsureCapacity(n);
            if (ZVPT_FAILED(result)) return result;
            std::memset(static_cast<void*>(m_items.get() + m_count), 0,
                        static_cast<std::size_t>(n - m_count) * sizeof(T));
        }
        m_count = n;
        return ZVPT_SUCCESS;
    }

    int Append(const T& value) {
        if (m_count == m_capacity) {
            std::uint64_t grown = m_capacity == 0 ? 64 : m_capacity * 2;
            if (grown < m_count + 1) grown = m_count + 1;
            int result = EnsureCapacity(grown);
            if (ZVPT_FAILED(result)) return result;
        }
        m_items[m_count++] = value;
        return ZVPT_SUCCESS;
    }

    // Room for n more items after the last one, to be filled in place and then
    // counted with CommitAppend; null when the room cannot be had.
    T* PrepareAppend(std::uint64_t n) {
        if (n > kMaxItems - m_count) return nullptr;
        if (m_count + n > m_capacity) {
            // Geometric growth, so filling an array batch by batch stays linear.
            std::uint64_t grown = m_capacity * 2;
            if (grown < m_count + n) grown = m_count + n;
            if (grown > kMaxItems) grown = m_count + n;
            if (ZVPT_FAILED(EnsureCapacity(grown))) return nullptr;
        }
        return m_items.get() + m_count;
    }
    // Counts n items filled after PrepareAppend.
    void CommitAppend(std::uint64_t n) { m_count = n <= m_capacity - m_count ? m_count + n : m_capacity; }

    // Appends n values at once.
    int Append(const T* values, std::uint64_t n) {
        if (n == 0) return ZVPT_SUCCESS;
        if (n > kMaxItems - m_count) return ZVPT_ERROR_OUT_OF_MEMORY;
        if (m_count + n > m_capacity) {
            std::uint64_t grown = m_capacity == 0 ? 64 : m_capacity * 2;
            if (grown < m_count + n) grown = m_count + n;
            int result = EnsureCapacity(grown);
            if (ZVPT_FAILED(result)) return result;
        }
        std::memcpy(static_cast<void*>(m_items.get() + m_count), values, static_cast<std::size_t>(n) * sizeof(T));
        m_count += n;
        return ZVPT_SUCCESS;
    }

private:
    static constexpr std::uint64_t kMaxItems = (std::uint64_t{1} << 48) / sizeof(T);

    std::uint64_t m_capacity = 0;
    std::uint64_t m_count = 0;
    std::unique_ptr<T[]> m_items;
};

}  // namespace kelm
