#pragma once

#include <cstdint>
#include <new>

#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {

// A doubly linked list of borrowed values: freeing the list frees its items but
// never the values; DeleteReferences deletes the values too.
template <typename T>
class ZVPT_List {
public:
    struct Item {
        T* m_value = nullptr;
        Item* m_next = nullptr;
        Item* m_previous = nullptr;

        // A visitor that looks for one value: Test gives 0 for the value sought.
        class Finder {
        public:
            virtual ~Finder() = default;
            virtual int Test(T* value) = 0;
        };
        // A visitor applied to every value in turn.
        class Operator {
        public:
            virtual ~Operator() = default;
            virtual int Action(T* value) = 0;
        };
    };

    ZVPT_List() = default;
    ZVPT_List(const ZVPT_List&) = delete;
    ZVPT_List& operator=(const ZVPT_List&) = delete;
    virtual ~ZVPT_List() { FreeItems(); }

    std::uint64_t GetItemCount() const { return m_count; }
    Item* GetFirstItem() const { return m_first; }
    Item* GetLastItem() const { return m_last; }

    // Appends a new item; ZVPT_ERROR_OUT_OF_MEMORY when none can be had.
    int Add(T* value) { return InsertAfter(m_last, value); }

    // A new item after the given one; at the head when item is null.
    int InsertAfter(Item* item, T* value) {
        Item* added = new (std::nothrow) Item;
        if (added == nullptr) return ZVPT_ERROR_OUT_OF_MEMORY;
        added->m_value = value;
        Link(item, added);
        return ZVPT_SUCCESS;
    }

    // Appends an item the caller allocated with new; the list then owns it.
    int AddItem(Item* item) {
        if (item == nullptr) return ZVPT_ERROR_INVALID_PARAMETER;
        Link(m_last, item);
        return ZVPT_SUCCESS;
    }

    // Unlinks and frees the first item holding the value.
    int Remove(T* value) {
        for (Item* item = m_first; item != nullptr; item = item->m_next) {
            if (item->m_value == value) {
                Unlink(item);
                delete item;
                return ZVPT_SUCCESS;
            }
        }
        return ZVPT_ERROR_NOT_IN_LIST;
    }

    // Deletes every value and every item; the list is empty afterwards.
    void DeleteReferences() {
        while (m_first != nullptr) {
            Item* item = m_first;
            Unlink(item);
            delete item->m_value;
            delete item;
        }
    }

    // The first value for which the finder gives 0, or null.
    T* Find(typename Item::Finder& finder) const {
        for (Item* item = m_first; item != nullptr; item = item->m_next) {
            if (finder.Test(item->m_value) == 0) return item->m_value;
        }
        return nullptr;
    }

    // Applies the operator to every value in order and stops at the first failure,
    // which it returns.
    int Apply(typename Item::Operator& op) const {
        for (Item* item = m_first; item != nullptr; item = item->m_next) {
            int result = op.Action(item->m_value);
            if (ZVPT_FAILED(result)) return result;
        }
        return ZVPT_SUCCESS;
    }

private:
    void Link(Item* after, Item* added) {
        if (after == nullptr) {
            added->m_previous = nullptr;
            added->m_next = m_first;
            if (m_first != nullptr) m_first->m_previous = added;
            m_first = added;
            if (m_last == nullptr) m_last = added;
        } else {
            added->m_previous = after;
            added->m_next = after->m_next;
            if (after->m_next != nullptr) after->m_next->m_previous = added;
            after->m_next = added;
            if (m_last == after) m_last = added;
        }
        ++m_count;
    }

    void Unlink(Item* item) {
        if (item->m_previous != nullptr) item->m_previous->m_next = item->m_next;
        if (item->m_next != nullptr) item->m_next->m_previous = item->m_previous;
        if (m_first == item) m_first = item->m_next;
        if (m_last == item) m_last = item->m_previous;
        item->m_next = item->m_previous = nullptr;
        --m_count;
    }

    void FreeItems() {
        while (m_first != nullptr) {
            Item* item = m_first;
            m_first = item->m_next;
            delete item;
        }
        m_last = nullptr;
        m_count = 0;
    }

    Item* m_first = nullptr;
    Item* m_last = nullptr;
    std::uint64_t m_count = 0;
};

}  // namespace kelm
