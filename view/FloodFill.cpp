#include "view/FloodFill.h"

#include <algorithm>
#include <new>

#include "platform/dib/DibPixels.h"

namespace kelm {

namespace {

// Rows whose pixels are fetched ahead of the span that reaches them: a fill
// in narrow places steps from row to row faster than memory answers.
constexpr int kRowsAhead = 2;

// Rows through the DIB's own operations, at any depth.
struct AnyDepthRows {
    dib::CDibData& image;
    int width;
    int height;

    int ScanLeftWhileEqual(int x, int y, std::uint32_t v) const { return image.ScanLeftWhileEqual(x, y, 0, v); }
    int ScanRightWhileEqual(int x, int y, std::uint32_t v) const {
        return image.ScanRightWhileEqual(x, y, width - 1, v);
    }
    int ScanRightWhileNotEqual(int x, int y, int xmax, std::uint32_t v) const {
        return image.ScanRightWhileNotEqual(x, y, xmax, v);
    }
    void Prefetch(int, int) const {}
    void FillRun(int x1, int x2, int y, std::uint32_t v) {
        if (x1 == x2) {
            image.SetPixel(x1, y, v);
        } else {
            image.FillSpan(x1, x2, y, v);
        }
    }
};

// 32-bit rows read and written directly: the same answers as the DIB's
// operations for arguments within the DIB, without their checks per call.
// Rows lie evenly apart (upwards or downwards), so a row is found by
// arithmetic. Runs in narrow places are a pixel or two: those are settled
// before any loop.
struct Rows32 {
    Rows32(dib::CDibData& image, int width, int height, std::uint32_t mask)
        : width(width), height(height), mask(mask),
          first(reinterpret_cast<std::uint32_t*>(image.RowBits(0))),
          stride(height > 1 ? reinterpret_cast<std::uint32_t*>(image.RowBits(1)) - first : 0) {}

    int width;
    int height;
    std::uint32_t mask;
    std::uint32_t* first;
    std::ptrdiff_t stride;  // in pixels

    std::uint32_t* Row(int y) const { return first + y * stride; }
    void Prefetch(int x, int y) const {
        if (static_cast<unsigned>(y) < static_cast<unsigned>(height)) __builtin_prefetch(Row(y) + x, 1);
    }
    bool Is(const std::uint32_t* row, int x, std::uint32_t v) const { return (row[x] & mask) == v; }
    int ScanLeftWhileEqual(int x, int y, std::uint32_t v) const {
        const std::uint32_t* row = Row(y);
        if (!Is(row, x, v)) return x;
        if (x == 0 || !Is(row, x - 1, v)) return x - 1;
        return dib::FindLeftDiffering32(row, x - 2, 0, v, mask);
    }
    int ScanRightWhileEqual(int x, int y, std::uint32_t v) const {
        const std::uint32_t* row = Row(y);
        if (x >= width || !Is(row, x, v)) return x;
        return dib::FindRight32(row, x + 1, width, v, mask, true);
    }
    int ScanRightWhileNotEqual(int x, int y, int xmax, std::uint32_t v) const {
        return dib::FindRight32(Row(y), x, xmax + 1, v, mask, false);
    }
    void FillRun(int x1, int x2, int y, std::uint32_t v) {
        std::uint32_t* row = Row(y);
        const std::uint32_t written = v | ~mask;
        if (x1 == x2) {
            row[x1] = written;
        } else if (x2 - x1 < 4) {
            for (int x = x1; x <= x2; ++x) row[x] = written;
        } else {
            std::fill(row + x1, row + x2 + 1, written);
        }
    }
};

}  // namespace

FloodFill::~FloodFill() {
    FreeLists();
    m_image.Release();
}

void FloodFill::FreeLists() {
    for (SpanNode* list : {m_pending, m_free}) {
        while (list) {
            SpanNode* next = list->next;
            delete list;
            list = next;
        }
    }
    m_pending = nullptr;
    m_free = nullptr;
    m_rowHeads.reset();
}

template <typename Rows>
void FloodFill::Spread(Rows& rows, int x, int y, std::uint32_t seed, std::uint32_t fill) {
    const int seedLeft = rows.ScanLeftWhileEqual(x, y, seed) + 1;
    const int seedRight = rows.ScanRightWhileEqual(x, y, seed) - 1;
    PushSpan(seedLeft, seedRight, y, +1);
    PushSpan(seedLeft, seedRight, y + 1, -1);

    // The last span a step pushes is held back: when no other span waits on
    // the row just taken, the next pop would take that one, the head, so the
    // loop goes on with it directly, without the list.
    struct Span {
        int x1, x2, y, dy;
    };
    Span held{};
    bool holding = false;
    auto push = [&](int a, int b, int row, int d) {
        if (holding) PushSpan(held.x1, held.x2, held.y, held.dy);
        held = {a, b, row, d};
        holding = true;
    };
    int x1 = 0, x2 = 0, parentY = 0, dy = 0;
    bool have = PopSpan(&x1, &x2, &parentY, &dy);
    while (have) {
        const int row = parentY + dy;
        if (static_cast<unsigned>(row) < static_cast<unsigned>(rows.height) && !m_outOfMemory) {
            for (int ahead = 1; ahead <= kRowsAhead; ++ahead) rows.Prefetch(x1, row + ahead * dy);
            int next = x1;
            const int left = rows.ScanLeftWhileEqual(x1, row, seed) + 1;
            if (left <= x1) {
                const int end = rows.ScanRightWhileEqual(x1 + 1, row, seed);
                const int right = end - 1;
                rows.FillRun(left, right, row, fill);
                // What reaches past the parent must be looked at from the other side too.
                if (left < x1 - 1 || right > x2 + 1) {
                    if (left == x1) {
                        push(x2 + 2, right, row, -dy);
                    } else if (right == x2) {
                        push(left, x1 - 2, row, -dy);
                    } else {
                        push(left, right, row, -dy);
                    }
                }
                push(left, right, row, dy);
                next = end;
            }
            while (next < x2) {
                const int start = rows.ScanRightWhileNotEqual(next + 1, row, x2, seed);
                if (start > x2) break;
                const int end = rows.ScanRightWhileEqual(start + 1, row, seed);
                const int right = end - 1;
                rows.FillRun(start, right, row, fill);
                if (right > x2 + 1) push(start, right, row, -dy);
                push(start, right, row, dy);
                next = end;
            }
        }
        if (holding) {
            holding = false;
            if (!m_outOfMemory && !*RowHead(parentY)) {
                x1 = held.x1;
                x2 = held.x2;
                parentY = held.y;
                dy = held.dy;
                m_lastPoppedRow = parentY;
                continue;
            }
            PushSpan(held.x1, held.x2, held.y, held.dy);
        }
        have = PopSpan(&x1, &x2, &parentY, &dy);
    }
}

bool FloodFill::PrepareLists(int height) {
    // Spans name rows -1 .. height.
    SpanNode* first = NewNode();
    SpanNode** rowHeads = first && Allowed() ? new (std::nothrow) SpanNode*[static_cast<std::size_t>(height) + 2]() : nullptr;
    if (!first || !rowHeads) {
        delete first;
        return false;
    }
    first->next = m_free;
    m_free = first;
    m_rowHeads.reset(rowHeads);
    m_lastPoppedRow = -1;
    return true;
}

int FloodFill::Fill(dib::GdiBitmap* bitmap, int x, int y, std::uint32_t colour) {
    // A DIB section is filled in place: the same result as filling a copy and
    // writing it back, without the two copies.
    const bool attached = bitmap && bitmap->IsDibSection() ? m_image.AttachToSection(bitmap)
                                                            : m_image.CreateFromBitmap(bitmap);
    if (!attached) return kCannotCopy;
    const std::uint32_t fill = m_image.ColorToPixel(colour);
    m_outOfMemory = false;
    m_lastPoppedRow = -1;
    const std::uint32_t seed = m_image.GetPixel(x, y);
    // A fill value no pixel can hold would never mark a pixel as done.
    if (seed == fill || fill == dib::CDibData::kNoValue) {
        m_image.Release();
        return kNothingToFill;
    }
    const int width = m_image.GetWidth(), height = m_image.GetHeight();
    if (!PrepareLists(height)) {
        m_image.Release();
        return kOutOfMemory;
    }
    if (x < 0 || x >= width || y < 0 || y >= height) {
        m_image.Release();
        FreeLists();
        return kNothingToFill;
    }

    if (m_image.GetBitsPerPixel() == 32) {
        Rows32 rows(m_image, width, height, m_image.ValueMask());
        Spread(rows, x, y, seed, fill);
    } else {
        AnyDepthRows rows{m_image, width, height};
        Spread(rows, x, y, seed, fill);
    }

    FreeLists();
    m_image.WriteToBitmap(bitmap);
    m_image.Release();
    return m_outOfMemory ? kOutOfMemory : kFilled;
}

}  // namespace kelm
