#pragma once

#include <cstdint>
#include <functional>
#include <memory>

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

}  // namespace kelm
