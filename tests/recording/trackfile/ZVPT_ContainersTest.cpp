// The small list, array and buffer templates the atoms are built from.
#include <gtest/gtest.h>

#include "recording/trackfile/ZVPT_Array.h"
#include "recording/trackfile/ZVPT_DataBuffer.h"
#include "recording/trackfile/ZVPT_List.h"
#include "recording/trackfile/ZVPT_Result.h"

namespace kelm {
namespace {

struct Counted {
    // Each live instance adds one to *alive, so the count shows whether a list deleted its values.
    explicit Counted(int* alive) : m_alive(alive) { ++*m_alive; }
    ~Counted() { --*m_alive; }
    int* m_alive;
};

// Joins the values in order and returns "broken" if any next item's backward link does not point
// back.
std::string Order(const ZVPT_List<int>& list) {
    std::string out;
    for (auto* item = list.GetFirstItem(); item != nullptr; item = item->m_next) {
        out += std::to_string(*item->m_value);
        // The backward links agree with the forward ones.
        if (item->m_next != nullptr && item->m_next->m_previous != item) return "broken";
    }
    return out;
}

TEST(ZVPT_List, InsertsAtHeadAfterItemsAndAtTheEnd) {
    int a = 1, b = 2, c = 3, d = 4;
    ZVPT_List<int> list;
    list.Add(&b);
    // Inserting after null puts the value at the head, and inserting after the last item appends.
    // Traced: [2], then [1,2], then [1,2,4], then 3 after the second item gives [1,2,3,4].
    list.InsertAfter(nullptr, &a);              // head
    list.InsertAfter(list.GetLastItem(), &d);   // after the last: appended
    list.InsertAfter(list.GetFirstItem()->m_next, &c);
    EXPECT_EQ(Order(list), "1234");
    EXPECT_EQ(list.GetItemCount(), 4u);
    EXPECT_EQ(list.Remove(&c), ZVPT_SUCCESS);
    // Removing a value that is already gone reports NOT_IN_LIST.
    EXPECT_EQ(list.Remove(&c), ZVPT_ERROR_NOT_IN_LIST);
    EXPECT_EQ(list.Remove(&a), ZVPT_SUCCESS);
    EXPECT_EQ(list.Remove(&d), ZVPT_SUCCESS);
    EXPECT_EQ(Order(list), "2");
    EXPECT_EQ(list.GetLastItem(), list.GetFirstItem());
}

TEST(ZVPT_List, FreesItemsButDeletesValuesOnlyWhenAsked) {
    int alive = 0;
    auto* kept = new Counted(&alive);
    {
        ZVPT_List<Counted> list;
        list.Add(kept);
    }
    // The list's destructor freed its item but not the value, which is still alive.
    EXPECT_EQ(alive, 1);
    ZVPT_List<Counted> list;
    list.Add(kept);
    list.Add(new Counted(&alive));
    // DeleteReferences deletes each value and also empties the list.
    list.DeleteReferences();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(list.GetItemCount(), 0u);
    EXPECT_EQ(list.GetFirstItem(), nullptr);
}

TEST(ZVPT_Array, GrowsTo64ThenDoublesAndZeroFills) {
    ZVPT_Array<unsigned int> array;
    array.Append(5);
    // The first Append allocates 64 slots, and the 65th item doubles that to 128.
    EXPECT_EQ(array.GetCapacity(), 64u);
    for (unsigned int i = 1; i < 65; ++i) array.Append(i);
    EXPECT_EQ(array.GetCapacity(), 128u);
    EXPECT_EQ(array[0], 5u);
    EXPECT_EQ(array[64], 64u);

    array.SetItemCount(2);
    EXPECT_EQ(array.GetItemCount(), 2u);
    // Growing the count to 300 sets capacity to exactly 300 and zero-fills slots 2 to 299, even
    // though they held values before the shrink. Slot 1 is kept.
    array.SetItemCount(300);
    EXPECT_EQ(array.GetCapacity(), 300u);
    EXPECT_EQ(array[2], 0u);
    EXPECT_EQ(array[299], 0u);
    EXPECT_EQ(array[1], 1u);

    // A capacity no memory can hold is refused and changes nothing.
    EXPECT_EQ(array.EnsureCapacity(~std::uint64_t{0}), ZVPT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(array.GetCapacity(), 300u);
}

TEST(ZVPT_DataBuffer, ReallocatesKeepingItsBytes) {
    ZVPT_DataBuffer buffer;
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    ASSERT_EQ(buffer.SetData(bytes, 4), ZVPT_SUCCESS);
    // Shrinking below the 4 bytes of data is refused. Growing to 100 keeps the bytes.
    EXPECT_EQ(buffer.Reallocate(3), ZVPT_FAILURE);
    ASSERT_EQ(buffer.Reallocate(100), ZVPT_SUCCESS);
    EXPECT_EQ(buffer.GetCapacity(), 100u);
    EXPECT_EQ(buffer.GetDataSize(), 4u);
    EXPECT_EQ(buffer.GetData()[3], 4);
    ASSERT_EQ(buffer.AppendData(bytes, 2), ZVPT_SUCCESS);
    EXPECT_EQ(buffer.GetDataSize(), 6u);
    EXPECT_EQ(buffer.GetData()[5], 2);
    // Too much for any memory: the buffer is left as it was.
    EXPECT_LT(buffer.SetData(bytes, ~std::uint64_t{0}), 0);
    EXPECT_EQ(buffer.GetDataSize(), 6u);
}

TEST(ZVPT_DataBuffer, ABorrowedBufferDoesNotGrow) {
    std::uint8_t storage[4] = {9, 9, 9, 9};
    ZVPT_DataBuffer buffer(storage, 4);
    EXPECT_FALSE(buffer.IsOwned());
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    // A buffer over caller storage cannot grow past its 4 bytes. A fitting SetData writes straight
    // into that storage.
    EXPECT_EQ(buffer.SetData(bytes, 5), ZVPT_FAILURE);
    EXPECT_EQ(buffer.SetData(bytes, 2), ZVPT_SUCCESS);
    EXPECT_EQ(storage[1], 2);
}

}  // namespace
}  // namespace kelm
