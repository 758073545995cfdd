// Painting, the background image, image export and the flood fill.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "platform/dib/BitmapBridge.h"
#include "platform/gfx/Compositor.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/LayerComposer.h"
#include "platform/gfx/PictureLimits.h"
#include "recording/playback/PenTrackPlayer.h"
#include "view/WritingView.h"

namespace kelm {

namespace {

constexpr int kPaintMargin = 10;  // canvas pixels around the invalid area, against rounding at its edges
// Its alpha byte is zero, so a bitmap cleared with it stays see-through wherever nothing is drawn
// on top.
constexpr gfx::ARGB kTransparentWhite = 0x00FFFFFF;

// Saturates a widened result back into int range instead of wrapping; for example, INT_MAX plus 20
// comes back as INT_MAX.
int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Widens every side by margin, working in 64 bits so no field can wrap. For example, {5,5,100,50}
// grown by 10 gives {-5,-5,120,70}.
gfx::Rect Grown(const gfx::Rect& r, int margin) {
    const std::int64_t x = std::int64_t{r.X} - margin, y = std::int64_t{r.Y} - margin;
    return {ClampToInt(x), ClampToInt(y), ClampToInt(std::int64_t{r.Width} + 2 * margin),
            ClampToInt(std::int64_t{r.Height} + 2 * margin)};
}

// A view point through the inverse matrix, rounded to the nearest integer,
// in 64 bits so that no corner a host names can overflow; false when it is
// not finite or lies beyond the int range.
bool MapCorner(const gfx::Matrix& inverse, std::int64_t viewX, std::int64_t viewY, int* canvasX, int* canvasY) {
    const double x = static_cast<double>(viewX), y = static_cast<double>(viewY);
    // Adding 0.5 and taking the floor rounds halves upward: 2.5 becomes 3 and -2.5 becomes -2.
    const double cx = std::floor(x * inverse.M11() + y * inverse.M21() + inverse.OffsetX() + 0.5);
    const double cy = std::floor(x * inverse.M12() + y * inverse.M22() + inverse.OffsetY() + 0.5);
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // The negated test also refuses NaN, because every comparison with NaN is false.
    if (!(cx >= lo && cx <= hi && cy >= lo && cy <= hi)) {
        return false;
    }
    *canvasX = static_cast<int>(cx);
    *canvasY = static_cast<int>(cy);
    return true;
}

// The right and bottom edges are computed in 64 bits. No overlap, or only a shared edge, gives an
// empty rect. For example, {0,0,10,10} and {5,5,10,10} give {5,5,5,5}.
gfx::Rect Intersection(const gfx::Rect& a, const gfx::Rect& b) {
    const std::int64_t left = std::max(a.X, b.X), top = std::max(a.Y, b.Y);
    const std::int64_t right = std::min(std::int64_t{a.X} + a.Width, std::int64_t{b.X} + b.Width);
    const std::int64_t bottom = std::min(std::int64_t{a.Y} + a.Height, std::int64_t{b.Y} + b.Height);
    if (right <= left || bottom <= top) {
        return {};
    }
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

// The device pixels wholly inside a canvas rectangle under an axis-aligned
// view matrix.
gfx::Rect DeviceInterior(const gfx::Matrix& matrix, const gfx::Rect& canvas) {
    // Only scale and offset are applied. min and max cope with a negative scale, which flips the
    // order of the edges.
    const double x0 = canvas.X * double{matrix.M11()} + matrix.OffsetX();
    const double y0 = canvas.Y * double{matrix.M22()} + matrix.OffsetY();
    const double x1 = (std::int64_t{canvas.X} + canvas.Width) * double{matrix.M11()} + matrix.OffsetX();
    const double y1 = (std::int64_t{canvas.Y} + canvas.Height) * double{matrix.M22()} + matrix.OffsetY();
    // ceil on the low edge and floor on the high edge keep only pixels that are covered entirely.
    // For example, canvas x 0..10 at scale 1.5 and offset 0.4 maps to 0.4..15.4, giving device
    // columns 1..15 and a width of 14.
    const double left = std::ceil(std::min(x0, x1)), right = std::floor(std::max(x0, x1));
    const double top = std::ceil(std::min(y0, y1)), bottom = std::floor(std::max(y0, y1));
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // A rotated or skewed matrix, an edge outside int range, or no whole pixel inside gives an
    // empty rect. FillAround then fills the entire area.
    if (matrix.M12() != 0.0f || matrix.M21() != 0.0f || !(left >= lo && bottom <= hi && top >= lo && right <= hi) ||
        right <= left || bottom <= top) {
        return {};
    }
    return {static_cast<int>(left), static_cast<int>(top), ClampToInt(static_cast<std::int64_t>(right - left)),
            ClampToInt(static_cast<std::int64_t>(bottom - top))};
}

// True when the matrix moves by whole pixels only, within a range where
// canvas and view coordinates stay far from the int limits.
bool IsWholePixelShift(const gfx::Matrix& matrix, int* shiftX, int* shiftY) {
    constexpr float kLimit = 1 << 24;
    const float x = matrix.OffsetX(), y = matrix.OffsetY();
    // Only a pure translation qualifies. A fractional offset such as 3.5 fails the floor test, and
    // so does any offset of 2^24 or more.
    if (matrix.M11() != 1.0f || matrix.M22() != 1.0f || matrix.M12() != 0.0f || matrix.M21() != 0.0f ||
        !(std::fabs(x) < kLimit && std::fabs(y) < kLimit) || x != std::floor(x) || y != std::floor(y)) {
        return false;
    }
    *shiftX = static_cast<int>(x);
    *shiftY = static_cast<int>(y);
    return true;
}

// Fills the pixels of `area` that lie outside `hole` (both within the bitmap).
void FillAround(gfx::Bitmap& bitmap, const gfx::Rect& area, const gfx::Rect& hole, gfx::ARGB colour) {
    // The hole is first clipped to the area. If nothing is left, the whole area is filled in one
    // call.
    const gfx::Rect inner = Intersection(area, hole);
    if (inner.Width <= 0 || inner.Height <= 0) {
        gfx::FillSolid(bitmap, area.X, area.Y, area.Width, area.Height, colour);
        return;
    }
    const int areaRight = area.X + area.Width, areaBottom = area.Y + area.Height;
    const int innerRight = inner.X + inner.Width, innerBottom = inner.Y + inner.Height;
    // The top and bottom bands span the full area width, and the side bands span only the inner
    // height, so no pixel is filled twice. For example, area {0,0,100,100} with hole {20,30,50,40}
    // gives top {0,0,100,30}, bottom {0,70,100,30}, left {0,30,20,40} and right {70,30,30,40}.
    const gfx::Rect bands[4] = {
        {area.X, area.Y, area.Width, inner.Y - area.Y},
        {area.X, innerBottom, area.Width, areaBottom - innerBottom},
        {area.X, inner.Y, inner.X - area.X, inner.Height},
        {innerRight, inner.Y, areaRight - innerRight, inner.Height},
    };
    for (const gfx::Rect& band : bands) {
        // A band has zero size when the hole touches that edge of the area, and such bands are
        // skipped.
        if (band.Width > 0 && band.Height > 0) {
            gfx::FillSolid(bitmap, band.X, band.Y, band.Width, band.Height, colour);
        }
    }
}

// Any type not listed gives nullptr, and SaveImage refuses it before searching for an encoder.
const char* MimeTypeOf(int type) {
    switch (type) {
        case kImageTypePng: return "image/png";
        case kImageTypeJpeg: return "image/jpeg";
        case kImageTypeGif: return "image/gif";
        default: return nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Painting

void WritingView::Paint(gfx::Graphics* target, int left, int top, int right, int bottom) {
    // The back buffer is made on the first paint, sized from the window's current view size.
    if (!m_backBufferMade) {
        int width = 0, height = 0;
        m_window->GetViewSize(&width, &height);
        SetViewSize(width, height);
        RecreateBackBuffer();
    }
    if (!m_canvasMade) {
        EnsureCanvas();
    }
    // Without back-buffer graphics nothing new is drawn, but an existing back buffer is still
    // copied to the target.
    if (m_backBufferGraphics != nullptr) {
        gfx::Graphics& graphics = *m_backBufferGraphics;
        gfx::GraphicsStateGuard guard(graphics);
        graphics.SetClip(gfx::Rect{left, top, ClampToInt(std::int64_t{right} - left),
                                   ClampToInt(std::int64_t{bottom} - top)});
        graphics.SetTransform(m_viewMatrix);
        gfx::Rect clip;
        // The bounds are read back after the view transform is set, so they are compared with
        // canvas extents below.
        graphics.GetClipBounds(&clip);
        // With an empty clip nothing is drawn here, but the copy to the target still happens.
        if (clip.Width > 0 && clip.Height > 0) {
            const gfx::Rect r = Grown(clip, kPaintMargin);
            // This is the invalid rect in device pixels, limited to the back buffer. FillAround
            // and ComposeCanvasPixels write straight into that bitmap, so they need bounds inside
            // it.
            const gfx::Rect invalid =
                Intersection(gfx::Rect{left, top, ClampToInt(std::int64_t{right} - left),
                                       ClampToInt(std::int64_t{bottom} - top)},
                             gfx::Rect{0, 0, m_backBuffer->GetWidth(), m_backBuffer->GetHeight()});
            // From zoom 1 up, background colour, image and ink are composed
            // at canvas resolution, as the fill sees them, and scaled once;
            // the composed area is then at most the view's size. Below zoom 1
            // each layer is drawn through the transform.
            const gfx::Rect area = Intersection(r, gfx::Rect{0, 0, m_canvasWidth, m_canvasHeight});
            const bool composing = m_zoom >= 1.0f && area.Width > 0 && area.Height > 0;
            const bool opaqueBackground = (m_backgroundColor >> 24) == 0xFF;
            int shiftX = 0, shiftY = 0;
            // For example, with an offset of (40,25) and area {0,0,300,200}, the device rect is
            // {40,25,300,200}, and canvas pixel (0,0) lands on back-buffer pixel (40,25).
            if (composing && opaqueBackground && IsWholePixelShift(m_viewMatrix, &shiftX, &shiftY)) {
                // Canvas pixels are view pixels here: the opaque picture goes
                // straight into the back buffer, the control colour around it.
                const gfx::Rect device{area.X + shiftX, area.Y + shiftY, area.Width, area.Height};
                FillAround(*m_backBuffer, invalid, device, m_controlColor);
                // Only the part of the picture inside the invalid rect is composed, so pixels
                // outside the clip keep their earlier contents.
                ComposeCanvasPixels(*m_backBuffer, Intersection(invalid, device), shiftX, shiftY);
            } else {
                // This is false when the scratch bitmap cannot be allocated. Painting then falls
                // back to drawing each layer through the transform.
                const bool composed = composing && ComposeCanvasArea(area);
                if (composed && opaqueBackground) {
                    // The opaque picture covers the pixels wholly inside the
                    // canvas: the control colour goes only around them.
                    FillAround(*m_backBuffer, invalid, DeviceInterior(m_viewMatrix, area), m_controlColor);
                } else {
                    // With a translucent background colour, or when layers are drawn one by one,
                    // the whole clip gets the control colour first so the layers blend over it.
                    graphics.Clear(m_controlColor);
                }
                if (composed) {
                    // Only the scratch's top-left area.Width by area.Height pixels belong to this
                    // paint, because the scratch may be larger from earlier paints.
                    graphics.DrawImage(*m_paintScratch,
                                       gfx::RectF{static_cast<float>(area.X), static_cast<float>(area.Y),
                                                  static_cast<float>(area.Width), static_cast<float>(area.Height)},
                                       0.0f, 0.0f, static_cast<float>(area.Width), static_cast<float>(area.Height));
                } else {
                    // The fallback covers the canvas with the background colour, then the image,
                    // then the ink, all clipped and transformed by the graphics.
                    FillCanvasBackground(&graphics);
                    if (m_backgroundImage != nullptr && m_showBackground) {
                        DrawBackgroundImage(&graphics, r.X, r.Y, r.Width, r.Height);
                    }
                    if (m_canvas != nullptr) {
                        graphics.DrawImage(m_canvas->GetBitmap(),
                                           gfx::RectF{static_cast<float>(r.X), static_cast<float>(r.Y),
                                                      static_cast<float>(r.Width), static_cast<float>(r.Height)},
                                           static_cast<float>(r.X), static_cast<float>(r.Y),
                                           static_cast<float>(r.Width), static_cast<float>(r.Height));
                    }
                }
            }
            // The pen shape and the overlays are drawn last on every path, so they sit above the
            // picture.
            if (m_showPenShape && m_penShapePath) {
                graphics.DrawPath(m_penShapePen, *m_penShapePath);
            }
            m_penHolder.DrawOverlays(&graphics, r.X, r.Y, r.Width, r.Height);
        }
    }
    if (target != nullptr && m_backBuffer != nullptr) {
        // The whole view is copied each time, not just the invalid rect.
        target->DrawImage(*m_backBuffer, 0, 0, 0, 0, m_viewWidth, m_viewHeight);
    }
}

bool WritingView::ComposeCanvasArea(const gfx::Rect& area) {
    // The scratch grows but never shrinks, and each dimension takes the larger of its old and
    // needed sizes. For example, 300×200 followed by a need for 250×400 gives 300×400.
    if (m_paintScratch == nullptr || m_paintScratch->GetWidth() < area.Width ||
        m_paintScratch->GetHeight() < area.Height) {
        const int width = m_paintScratch != nullptr ? std::max(area.Width, m_paintScratch->GetWidth()) : area.Width;
        const int height = m_paintScratch != nullptr ? std::max(area.Height, m_paintScratch->GetHeight()) : area.Height;
        m_paintScratch = gfx::Bitmap::Create(width, height);
        // The old scratch has already been replaced, so a failed allocation leaves no scratch and
        // the next paint tries again.
        if (m_paintScratch == nullptr) {
            return false;
        }
    }
    // A canvas origin of -area.X, -area.Y moves canvas pixel (area.X, area.Y) to scratch pixel
    // (0,0).
    ComposeCanvasPixels(*m_paintScratch, gfx::Rect{0, 0, area.Width, area.Height}, -area.X, -area.Y);
    return true;
}

// rect is in target pixels, and canvasLeft and canvasTop give where the canvas origin lands in the
// target. The image layer goes in before the ink, so the ink is composed above it.
void WritingView::ComposeCanvasPixels(gfx::Bitmap& target, const gfx::Rect& rect, int canvasLeft,
                                      int canvasTop) const {
    gfx::PlacedLayer layers[2];
    static_assert(std::size(layers) <= gfx::kMaxComposedLayers, "the composer takes every layer");
    std::size_t count = 0;
    if (m_backgroundImage != nullptr && m_showBackground && m_backgroundCopy != nullptr) {
        layers[count++] = {m_backgroundCopy.get(), canvasLeft + m_imageOffsetX, canvasTop + m_imageOffsetY};
    }
    if (m_canvas != nullptr) {
        layers[count++] = {&m_canvas->GetBitmap(), canvasLeft, canvasTop};
    }
    // The area lies within the canvas, so the background colour is under all of it.
    gfx::FillAndComposite(target, rect, m_backgroundColor, std::span<const gfx::PlacedLayer>(layers, count));
}

void WritingView::FillCanvasBackground(gfx::Graphics* graphics) {
    if (graphics == nullptr) {
        return;
    }
    // The fill is in canvas coordinates, so it is affected by whatever transform the graphics
    // holds.
    graphics->FillRectangle(gfx::SolidBrush(m_backgroundColor), 0, 0, m_canvasWidth, m_canvasHeight);
}

void WritingView::DrawBackgroundImage(gfx::Graphics* graphics, int x, int y, int width, int height) {
    if (graphics == nullptr || m_backgroundCopy == nullptr) {
        return;
    }
    // The source is the destination shifted back by the image offset. For example, with an offset
    // of (50,20), canvas x 60 reads image x 10. Working in doubles keeps the subtraction from
    // overflowing int.
    const double srcX = static_cast<double>(x) - m_imageOffsetX;
    const double srcY = static_cast<double>(y) - m_imageOffsetY;
    graphics->DrawImage(*m_backgroundCopy,
                        gfx::RectF{static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                   static_cast<float>(height)},
                        static_cast<float>(srcX), static_cast<float>(srcY), static_cast<float>(width),
                        static_cast<float>(height));
}

// ---------------------------------------------------------------------------
// The background image

bool WritingView::SetBackgroundImage(gfx::Image* image) {
    // Ownership passes only on success.
    std::unique_ptr<gfx::Image> owned(image);
    const bool set = SetBackgroundImage(std::move(owned));
    if (!set) {
        (void)owned.release();  // still the caller's
    }
    return set;
}

bool WritingView::SetBackgroundImage(std::unique_ptr<gfx::Image>&& image) {
    // Playback mode refuses any change and leaves the image with the caller.
    if (m_writingMode == kWritingModePlayback) {
        return false;
    }
    // The copy first: an image that cannot be copied is refused and the
    // current background stays.
    std::unique_ptr<gfx::Bitmap> copy;
    if (image != nullptr) {
        // The copy has the image's size and is cleared to transparent first, so transparent image
        // pixels stay transparent.
        copy = gfx::Bitmap::Create(image->GetWidth(), image->GetHeight());
        std::unique_ptr<gfx::Graphics> graphics = gfx::Graphics::FromImage(copy.get());
        if (graphics == nullptr) {
            // image has not been moved from at this point, so the caller's pointer still holds it.
            // The raw-pointer overload relies on this.
            return false;
        }
        graphics->Clear(kTransparentWhite);
        graphics->DrawImage(*image, gfx::Rect{0, 0, image->GetWidth(), image->GetHeight()});
    }
    const bool hadImage = m_backgroundImage != nullptr;
    m_backgroundCopy.reset();
    m_backgroundImage.reset();
    m_backgroundFileBytes.clear();
    // Offsets are reset only when an existing image is replaced. Setting an image where there was
    // none keeps the current offsets.
    if (hadImage) {
        m_imageOffsetX = 0;
        m_imageOffsetY = 0;
    }
    m_backgroundImage = std::move(image);
    m_backgroundCopy = std::move(copy);
    OnBackgroundImageChanged();
    // A null image clears the background without growing the canvas.
    if (m_backgroundImage != nullptr) {
        GrowCanvas(true);
    }
    m_window->InvalidateAll();
    m_backgroundSourceText.clear();
    return true;
}

void WritingView::CentreImageIn(int canvasWidth, int canvasHeight) {
    if (m_backgroundImage != nullptr) {
        // The halving is done in 64 bits. An image larger than the canvas gets a negative offset;
        // for example, a 1000-wide image on an 800-wide canvas gives -100.
        m_imageOffsetX = static_cast<int>((std::int64_t{canvasWidth} - m_backgroundImage->GetWidth()) / 2);
        m_imageOffsetY = static_cast<int>((std::int64_t{canvasHeight} - m_backgroundImage->GetHeight()) / 2);
    }
}

// ---------------------------------------------------------------------------
// Export

std::unique_ptr<gfx::Bitmap> WritingView::RenderRegion(int options, int x, int y, int width, int height) {
    if (m_canvas == nullptr || !m_inverseMatrix) {
        return nullptr;
    }
    // By default the region runs from (x,y) across the view's size. A positive width or height
    // switches both ends to the given extent, so a width of 200 with a height of 0 yields a region
    // of zero height.
    std::int64_t x1 = std::int64_t{x} + m_viewWidth;
    std::int64_t y1 = std::int64_t{y} + m_viewHeight;
    if (width > 0 || height > 0) {
        x1 = std::int64_t{x} + width;
        y1 = std::int64_t{y} + height;
    }
    int canvasX0 = 0, canvasY0 = 0, canvasX1 = 0, canvasY1 = 0;
    // The view corners go through the inverse matrix, so the region is in canvas pixels at any
    // zoom. For example, at zoom 2 with no offset, view 0..800 maps to canvas 0..400.
    if (!MapCorner(*m_inverseMatrix, x, y, &canvasX0, &canvasY0) ||
        !MapCorner(*m_inverseMatrix, x1, y1, &canvasX1, &canvasY1)) {
        return nullptr;
    }
    const std::int64_t regionWidth = std::int64_t{canvasX1} - canvasX0;
    const std::int64_t regionHeight = std::int64_t{canvasY1} - canvasY0;
    if (!gfx::IsPictureSizeAllowed(regionWidth, regionHeight)) {
        return nullptr;
    }
    std::unique_ptr<gfx::Bitmap> bitmap =
        gfx::Bitmap::Create(static_cast<int>(regionWidth), static_cast<int>(regionHeight));
    std::unique_ptr<gfx::Graphics> graphics = gfx::Graphics::FromImage(bitmap.get());
    if (graphics == nullptr) {
        return nullptr;
    }
    graphics->SetSmoothingMode(gfx::SmoothingMode::AntiAlias);
    // The translation puts canvas pixel (canvasX0, canvasY0) at bitmap (0,0).
    graphics->TranslateTransform(-static_cast<float>(canvasX0), -static_cast<float>(canvasY0));
    const gfx::Rect r{canvasX0, canvasY0, static_cast<int>(regionWidth), static_cast<int>(regionHeight)};
    // With the transparent option, pixels the layers leave empty keep zero alpha; otherwise they
    // take the background colour.
    graphics->Clear((options & kRegionTransparent) != 0 ? kTransparentWhite : m_backgroundColor);
    if ((options & kRegionBackgroundImage) != 0 && m_backgroundImage != nullptr) {
        DrawBackgroundImage(graphics.get(), r.X, r.Y, r.Width, r.Height);
    }
    // The canvas bitmap is copied 1:1, with source and destination at the same canvas coordinates.
    graphics->DrawImage(m_canvas->GetBitmap(), r.X, r.Y, r.X, r.Y, r.Width, r.Height);
    return bitmap;
}

bool WritingView::SaveImage(const std::string& path, int type, int options, int x, int y, int width, int height) {
    const char* mimeType = MimeTypeOf(type);
    if (m_canvas == nullptr || mimeType == nullptr) {
        return false;
    }
    const gfx::ImageCodecInfo* encoder = nullptr;
    // The loop does not break, so the last encoder whose MIME type matches is the one used.
    for (const gfx::ImageCodecInfo& info : gfx::GetImageEncoders()) {
        if (info.MimeType == mimeType) {
            encoder = &info;
        }
    }
    if (encoder == nullptr) {
        return false;
    }
    const std::unique_ptr<gfx::Bitmap> bitmap = RenderRegion(options, x, y, width, height);
    if (bitmap == nullptr) {
        return false;
    }
    gfx::EncoderParameters parameters;
    parameters.quality = 100;
    return gfx::SaveImageToFile(*bitmap, path, encoder->ClassId, &parameters) == gfx::Status::Ok;
}

// ---------------------------------------------------------------------------
// Flood fill

void WritingView::FillColor(int canvasX, int canvasY, std::uint32_t argb) {
    if (m_canvas == nullptr || m_canvas->GetGraphics() == nullptr) {
        return;
    }
    if (canvasX < 0 || canvasY < 0 || canvasX >= m_canvas->GetWidth() || canvasY >= m_canvas->GetHeight()) {
        return;  // nothing to fill: the layer keeps its transparency
    }
    // This swaps the red and blue bytes and drops alpha. For example, 0xFF112233 becomes
    // 0x00332211.
    const std::uint32_t gdiColour = ((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | ((argb & 0xFFu) << 16);
    // The fill works on a separate picture built from the canvas, with the background colour
    // passed along. The canvas is touched only by the copy back below.
    std::unique_ptr<dib::GdiBitmap> picture = dib::CreateDibFromBitmap(m_canvas->GetBitmap(), m_backgroundColor);
    if (picture == nullptr) {
        return;
    }
    // Only a whole fill is written back: a fill that found nothing, or that
    // ran out of memory part way, leaves the layer as it was.
    if (m_floodFill.Fill(picture.get(), canvasX, canvasY, gdiColour) != FloodFill::kFilled) {
        return;
    }
    if (!dib::CopyDibToBitmap(*picture, m_canvas->GetBitmap())) {
        return;
    }
    // The player is told of the change and the view repainted only after a successful copy back.
    m_player->MarkCanvasChanged();
    m_window->InvalidateAll();
}

}  // namespace kelm
