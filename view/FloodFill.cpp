#include "view/FloodFill.h"

#include <algorithm>
#include <new>

#include "platform/dib/DibPixels.h"

namespace kelm {

namespace {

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
struct Rows32 {
    dib::CDibData& image;
    int width;
    int height;
    std::uint32_t mask;

    std::uint32_t* Row(int y) const { return reinterpret_cast<std::uint32_t*>(image.RowBits(y)); }
    int ScanLeftWhileEqual(int x, int y, std::uint32_t v) const { return dib::FindLeftDiffering32(Row(y), x, 0, v, mask); }
    int ScanRightWhileEqual(int x, int y, std::uint32_t v) const {
        return dib::FindRight32(Row(y), x, width, v, mask, true);
    }
    int ScanRightWhileNotEqual(int x, int y, int xmax, std::uint32_t v) const {
        return dib::FindRight32(Row(y), x, xmax + 1, v, mask, false);
    }
    void FillRun(int x1, int x2, int y, std::uint32_t v) {
        std::uint32_t* row = Row(y);
        const std::uint32_t written = v | ~mask;
        // Runs in narrow places are a few pixels: no set-up for those.
        if (x2 - x1 < 4) {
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

    int x1 = 0, x2 = 0, parentY = 0, dy = 0;
    while (PopSpan(&x1, &x2, &parentY, &dy)) {
        const int row = parentY + dy;
        if (row < 0 || row >= rows.height || m_outOfMemory) continue;
        int next = x1;
        const int left = rows.ScanLeftWhileEqual(x1, row, seed) + 1;
        if (left <= x1) {
            const int end = rows.ScanRightWhileEqual(x1 + 1, row, seed);
            const int right = end - 1;
            rows.FillRun(left, right, row, fill);
            // What reaches past the parent must be looked at from the other side too.
            if (left < x1 - 1 || right > x2 + 1) {
                if (left == x1) {
                    PushSpan(x2 + 2, right, row, -dy);
                } else if (right == x2) {
                    PushSpan(left, x1 - 2, row, -dy);
                } else {
                    PushSpan(left, right, row, -dy);
                }
            }
            PushSpan(left, right, row, dy);
            next = end;
        }
        while (next < x2) {
            const int start = rows.ScanRightWhileNotEqual(next + 1, row, x2, seed);
            if (start > x2) break;
            const int end = rows.ScanRightWhileEqual(start + 1, row, seed);
            const int right = end - 1;
            rows.FillRun(start, right, row, fill);
            if (right > x2 + 1) PushSpan(start, right, row, -dy);
            PushSpan(start, right, row, dy);
            next = end;
        }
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
        Rows32 rows{m_image, width, height, m_image.ValueMask()};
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
