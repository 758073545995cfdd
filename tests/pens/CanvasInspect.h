/*
 * Pixel queries for pen tests on a RecordingCanvas's layer bitmap. A pixel counts as ink when its
 * alpha is not zero. Ink can be counted in a clipped rectangle, in one column, over the whole
 * canvas, or outside every rectangle the canvas recorded as invalidated. SamePixels compares two
 * canvases exactly.
 */
#pragma once

#include <algorithm>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "view/RecordingCanvas.h"

namespace kelm::testing {

// A pixel carries ink when it is no longer fully transparent.
inline bool IsInk(gfx::ARGB pixel) { return gfx::AlphaOf(pixel) != 0; }

inline const gfx::Bitmap& Pixels(RecordingCanvas& canvas) { return canvas.Layer()->GetBitmap(); }

// There is no bounds check: x and y must lie inside the bitmap.
inline gfx::ARGB PixelAt(RecordingCanvas& canvas, int x, int y) { return Pixels(canvas).Row(y)[x]; }

// Inked pixels within the rectangle (clipped to the canvas).
inline int InkCount(RecordingCanvas& canvas, gfx::Rect rect) {
    const gfx::Bitmap& bitmap = Pixels(canvas);
    const int x0 = std::max(rect.X, 0);
    const int y0 = std::max(rect.Y, 0);
    // Clipping means a rectangle partly off the canvas counts only the part inside. One wholly
    // outside gives x1 <= x0 or y1 <= y0, so the loops do not run and the count is 0.
    const int x1 = std::min(rect.X + rect.Width, bitmap.GetWidth());
    const int y1 = std::min(rect.Y + rect.Height, bitmap.GetHeight());
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) count += IsInk(bitmap.Row(y)[x]) ? 1 : 0;
    }
    return count;
}

inline int InkCount(RecordingCanvas& canvas) {
    return InkCount(canvas, {0, 0, canvas.GetWidth(), canvas.GetHeight()});
}

// Inked pixels in column x.
inline int InkInColumn(RecordingCanvas& canvas, int x) { return InkCount(canvas, {x, 0, 1, canvas.GetHeight()}); }

// Inked pixels that no invalidated rectangle covers.
inline int InkOutsideInvalidated(RecordingCanvas& canvas) {
    const gfx::Bitmap& bitmap = Pixels(canvas);
    const std::vector<gfx::Rect>& rects = canvas.Invalidated();
    int count = 0;
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            if (!IsInk(bitmap.Row(y)[x])) continue;
            // A rectangle covers x, y when x is in [X, X+Width) and y in [Y, Y+Height). An empty
            // list leaves every inked pixel counted.
            const bool covered = std::any_of(rects.begin(), rects.end(), [&](const gfx::Rect& r) {
                return x >= r.X && y >= r.Y && x < r.X + r.Width && y < r.Y + r.Height;
            });
            count += covered ? 0 : 1;
        }
    }
    return count;
}

inline bool SamePixels(RecordingCanvas& a, RecordingCanvas& b) {
    const gfx::Bitmap& pa = Pixels(a);
    const gfx::Bitmap& pb = Pixels(b);
    // Canvases of different sizes never match. Otherwise rows are compared pixel by pixel, every
    // ARGB value exact.
    if (pa.GetWidth() != pb.GetWidth() || pa.GetHeight() != pb.GetHeight()) return false;
    for (int y = 0; y < pa.GetHeight(); ++y) {
        if (!std::equal(pa.Row(y), pa.Row(y) + pa.GetWidth(), pb.Row(y))) return false;
    }
    return true;
}

}  // namespace kelm::testing
