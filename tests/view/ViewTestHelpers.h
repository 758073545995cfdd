/*
 * Pixel helpers for view tests. They find the box around the pixels with non-zero alpha, in a
 * bitmap or in a view's canvas layer, count those pixels, read one view pixel's alpha, and compare
 * rectangles within a tolerance.
 */
#pragma once

#include <cstdint>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Types.h"
#include "view/WritingView.h"

namespace kelm {

// The bounds of the pixels with any alpha (the ink), {0,0,0,0} for none.
inline gfx::Rect InkBounds(const gfx::Bitmap& bitmap) {
    // left and top start past the far edges and right and bottom start at -1, so the first ink
    // pixel sets all four. Rows are scanned downward, so bottom only needs the latest y.
    int left = bitmap.GetWidth(), top = bitmap.GetHeight(), right = -1, bottom = -1;
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        const gfx::ARGB* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            if ((row[x] >> 24) != 0) {
                left = x < left ? x : left;
                right = x > right ? x : right;
                top = y < top ? y : top;
                bottom = y;
            }
        }
    }
    // right stays -1 only when no pixel had alpha.
    if (right < 0) {
        return {};
    }
    // The width and height count both end pixels: ink at x 3 to 5 gives width 3.
    return {left, top, right - left + 1, bottom - top + 1};
}

inline gfx::Rect InkBounds(WritingView& view) {
    // A view with no canvas layer yields the empty rectangle, the same as a layer with no ink.
    return view.GetCanvasLayer() != nullptr ? InkBounds(view.GetCanvasLayer()->GetBitmap()) : gfx::Rect{};
}

inline std::int64_t InkPixelCount(const gfx::Bitmap& bitmap) {
    std::int64_t n = 0;
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            n += (bitmap.Row(y)[x] >> 24) != 0 ? 1 : 0;
        }
    }
    return n;
}

inline std::uint8_t AlphaAt(WritingView& view, int canvasX, int canvasY) {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    view.GetPixel(canvasX, canvasY, &r, &g, &b, &a);
    return a;
}

// Two rectangles nearly equal: each edge within `slack` pixels.
inline bool NearRect(const gfx::Rect& a, const gfx::Rect& b, int slack) {
    // Right and bottom edges are compared as X+Width and Y+Height. With slack 6, {100,100,200,1}
    // and {98,97,205,6} are near.
    auto near = [slack](int u, int v) { return u - v <= slack && v - u <= slack; };
    return near(a.X, b.X) && near(a.Y, b.Y) && near(a.X + a.Width, b.X + b.Width) &&
           near(a.Y + a.Height, b.Y + b.Height);
}

}  // namespace kelm
