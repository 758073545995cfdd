#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>

#include "platform/dib/CDibData.h"
#include "platform/dib/Gdi.h"

namespace kelm {

// Paints the 4-connected region of equal pixel values around a seed with one
// colour, row run by row run, on a device-independent copy of a GDI bitmap
// that is written back when done. Pending runs live in a list, not on the
// stack; their nodes are recycled through a free list.
class FloodFill {
public:
    static constexpr int kFilled = 0;
    static constexpr int kNothingToFill = -1;
    static constexpr int kOutOfMemory = -2;
    static constexpr int kCannotCopy = -3;

    FloodFill() = default;
    FloodFill(const FloodFill&) = delete;
    FloodFill& operator=(const FloodFill&) = delete;
    ~FloodFill();

    // (x, y): the seed, row 0 at the top; colour: 0x00BBGGRR. Returns kFilled,
    // kNothingToFill (seed outside, or already of the fill value; the bitmap
    // is unchanged), kOutOfMemory (nothing done, or what was filled so far is
    // written back) or kCannotCopy.
    int Fill(dib::GdiBitmap* bitmap, int x, int y, std::uint32_t colour);

    // Asked before every allocation the fill makes; returning false refuses
    // it, as an exhausted heap would. Empty: allocations are not hooked.
    void SetAllocationHook(std::function<bool()> hook) { m_allocationHook = std::move(hook); }

private:
    struct SpanNode {
        int x1;
        int x2;
        int y;
        int dy;
        SpanNode* next;
        // The pending list is doubly linked, and threaded per row as well, so
        // that taking the span on the last popped row costs no walk.
        SpanNode* prev;
        SpanNode* rowNext;
        SpanNode* rowPrev;
    };

    friend struct FloodFillListsProbe;  // tests drive the span lists directly

    // One node on the free list and an empty row index for spans on rows -1 .. height.
    bool PrepareLists(int height);
    void PushSpan(int x1, int x2, int y, int dy);
    bool PopSpan(int* x1, int* x2, int* y, int* dy);
    void FreeLists();

    SpanNode* NewNode();
    bool Allowed() const { return !m_allocationHook || m_allocationHook(); }
    void Unlink(SpanNode* node);
    SpanNode** RowHead(int y) { return &m_rowHeads[static_cast<std::size_t>(y + 1)]; }
    // The span loop over any row access (the DIB's own operations, or 32-bit rows read directly).
    template <typename Rows>
    void Spread(Rows& rows, int x, int y, std::uint32_t seed, std::uint32_t fill);

    SpanNode* m_pending = nullptr;
    SpanNode* m_free = nullptr;
    bool m_outOfMemory = false;
    int m_lastPoppedRow = -1;
    dib::CDibData m_image;

    std::unique_ptr<SpanNode*[]> m_rowHeads;  // rows -1 .. height, for the row preference
    std::function<bool()> m_allocationHook;
};

// The span lists are on the fill's innermost path: inline.

inline FloodFill::SpanNode* FloodFill::NewNode() {
    if (!Allowed()) return nullptr;
    return new (std::nothrow) SpanNode{};
}

inline void FloodFill::PushSpan(int x1, int x2, int y, int dy) {
    SpanNode* node = m_free;
    if (node) {
        m_free = node->next;
    } else {
        node = NewNode();
        if (!node) {
            m_outOfMemory = true;
            return;
        }
    }
    node->x1 = x1;
    node->x2 = x2;
    node->y = y;
    node->dy = dy;
    node->prev = nullptr;
    node->next = m_pending;
    if (m_pending) m_pending->prev = node;
    m_pending = node;
    SpanNode** rowHead = RowHead(y);
    node->rowPrev = nullptr;
    node->rowNext = *rowHead;
    if (*rowHead) (*rowHead)->rowPrev = node;
    *rowHead = node;
}

inline void FloodFill::Unlink(SpanNode* node) {
    if (node->prev) node->prev->next = node->next;
    else m_pending = node->next;
    if (node->next) node->next->prev = node->prev;
    if (node->rowPrev) node->rowPrev->rowNext = node->rowNext;
    else *RowHead(node->y) = node->rowNext;
    if (node->rowNext) node->rowNext->rowPrev = node->rowPrev;
}

inline bool FloodFill::PopSpan(int* x1, int* x2, int* y, int* dy) {
    if (!m_pending) return false;
    // The first node after the head on the last popped row, else the head.
    // Nodes of a row are threaded in list order, so that node is the row's
    // first, or its second when the first is the head.
    SpanNode* taken = m_pending;
    SpanNode* onRow = *RowHead(m_lastPoppedRow);  // every row a span names, and -1, has a head
    if (onRow == m_pending) onRow = onRow->rowNext;
    if (onRow) taken = onRow;
    Unlink(taken);
    *x1 = taken->x1;
    *x2 = taken->x2;
    *y = taken->y;
    *dy = taken->dy;
    taken->next = m_free;
    m_free = taken;
    m_lastPoppedRow = taken->y;
    return true;
}

}  // namespace kelm
