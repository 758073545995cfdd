// Painting, the background image, image export and the flood fill.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/dib/BitmapBridge.h"
#include "platform/gfx/ImageCodec.h"
#include "recording/playback/PenTrackPlayer.h"
#include "view/WritingView.h"

namespace kelm {

namespace {

constexpr int kPaintMargin = 10;  // canvas pixels around the invalid area, against rounding at its edges
constexpr gfx::ARGB kTransparentWhite = 0x00FFFFFF;

int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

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
    const double cx = std::floor(x * inverse.M11() + y * inverse.M21() + inverse.OffsetX() + 0.5);
    const double cy = std::floor(x * inverse.M12() + y * inverse.M22() + inverse.OffsetY() + 0.5);
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    if (!(cx >= lo && cx <= hi && cy >= lo && cy <= hi)) {
        return false;
    }
    *canvasX = static_cast<int>(cx);
    *canvasY = static_cast<int>(cy);
    return true;
}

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
    if (!m_backBufferMade) {
        int width = 0, height = 0;
        m_window->GetViewSize(&width, &height);
        SetViewSize(width, height);
        RecreateBackBuffer();
    }
    if (!m_canvasMade) {
        EnsureCanvas();
    }
    if (m_backBufferGraphics != nullptr) {
        gfx::Graphics& graphics = *m_backBufferGraphics;
        gfx::GraphicsStateGuard guard(graphics);
        graphics.SetClip(gfx::Rect{left, top, ClampToInt(std::int64_t{right} - left),
                                   ClampToInt(std::int64_t{bottom} - top)});
        graphics.SetTransform(m_viewMatrix);
        gfx::Rect clip;
        graphics.GetClipBounds(&clip);
        if (clip.Width > 0 && clip.Height > 0) {
            const gfx::Rect r = Grown(clip, kPaintMargin);
            graphics.Clear(m_controlColor);
            FillCanvasBackground(&graphics);
            if (m_backgroundImage != nullptr && m_showBackground) {
                DrawBackgroundImage(&graphics, r.X, r.Y, r.Width, r.Height);
            }
            if (m_canvas != nullptr) {
                graphics.DrawImage(m_canvas->GetBitmap(),
                                   gfx::RectF{static_cast<float>(r.X), static_cast<float>(r.Y),
                                              static_cast<float>(r.Width), static_cast<float>(r.Height)},
                                   static_cast<float>(r.X), static_cast<float>(r.Y), static_cast<float>(r.Width),
                                   static_cast<float>(r.Height));
            }
            if (m_showPenShape && m_penShapePath) {
                graphics.DrawPath(m_penShapePen, *m_penShapePath);
            }
            m_penHolder.DrawOverlays(&graphics, r.X, r.Y, r.Width, r.Height);
        }
    }
    if (target != nullptr && m_backBuffer != nullptr) {
        target->DrawImage(*m_backBuffer, 0, 0, 0, 0, m_viewWidth, m_viewHeight);
    }
}

void WritingView::FillCanvasBackground(gfx::Graphics* graphics) {
    if (graphics == nullptr) {
        return;
    }
    graphics->FillRectangle(gfx::SolidBrush(m_backgroundColor), 0, 0, m_canvasWidth, m_canvasHeight);
}

void WritingView::DrawBackgroundImage(gfx::Graphics* graphics, int x, int y, int width, int height) {
    if (graphics == nullptr || m_backgroundCopy == nullptr) {
        return;
    }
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
    std::unique_ptr<gfx::Image> owned(image);
    const bool set = SetBackgroundImage(std::move(owned));
    if (!set) {
        (void)owned.release();  // still the caller's
    }
    return set;
}

bool WritingView::SetBackgroundImage(std::unique_ptr<gfx::Image>&& image) {
    if (m_writingMode == kWritingModePlayback) {
        return false;
    }
    // The copy first: an image that cannot be copied is refused and the
    // current background stays.
    std::unique_ptr<gfx::Bitmap> copy;
    if (image != nullptr) {
        copy = gfx::Bitmap::Create(image->GetWidth(), image->GetHeight());
        std::unique_ptr<gfx::Graphics> graphics = gfx::Graphics::FromImage(copy.get());
        if (graphics == nullptr) {
            return false;
        }
        graphics->Clear(kTransparentWhite);
        graphics->DrawImage(*image, gfx::Rect{0, 0, image->GetWidth(), image->GetHeight()});
    }
    const bool hadImage = m_backgroundImage != nullptr;
    m_backgroundCopy.reset();
    m_backgroundImage.reset();
    m_backgroundFileBytes.clear();
    if (hadImage) {
        m_imageOffsetX = 0;
        m_imageOffsetY = 0;
    }
    m_backgroundImage = std::move(image);
    m_backgroundCopy = std::move(copy);
    if (m_backgroundImage != nullptr) {
        EnsureCanvas();
    }
    m_window->InvalidateAll();
    m_backgroundSourceText.clear();
    return true;
}

// ---------------------------------------------------------------------------
// Export

std::unique_ptr<gfx::Bitmap> WritingView::RenderRegion(int options, int x, int y, int width, int height) {
    if (m_canvas == nullptr || !m_inverseMatrix) {
        return nullptr;
    }
    std::int64_t x1 = std::int64_t{x} + m_viewWidth;
    std::int64_t y1 = std::int64_t{y} + m_viewHeight;
    if (width > 0 || height > 0) {
        x1 = std::int64_t{x} + width;
        y1 = std::int64_t{y} + height;
    }
    int canvasX0 = 0, canvasY0 = 0, canvasX1 = 0, canvasY1 = 0;
    if (!MapCorner(*m_inverseMatrix, x, y, &canvasX0, &canvasY0) ||
        !MapCorner(*m_inverseMatrix, x1, y1, &canvasX1, &canvasY1)) {
        return nullptr;
    }
    const std::int64_t regionWidth = std::int64_t{canvasX1} - canvasX0;
    const std::int64_t regionHeight = std::int64_t{canvasY1} - canvasY0;
    if (regionWidth <= 0 || regionHeight <= 0 || regionWidth > std::numeric_limits<int>::max() ||
        regionHeight > std::numeric_limits<int>::max()) {
        return nullptr;
    }
    // Refused before allocating when above the graphics layer's bitmap limit.
    std::unique_ptr<gfx::Bitmap> bitmap =
        gfx::Bitmap::Create(static_cast<int>(regionWidth), static_cast<int>(regionHeight));
    std::unique_ptr<gfx::Graphics> graphics = gfx::Graphics::FromImage(bitmap.get());
    if (graphics == nullptr) {
        return nullptr;
    }
    graphics->SetSmoothingMode(gfx::SmoothingMode::AntiAlias);
    graphics->TranslateTransform(-static_cast<float>(canvasX0), -static_cast<float>(canvasY0));
    const gfx::Rect r{canvasX0, canvasY0, static_cast<int>(regionWidth), static_cast<int>(regionHeight)};
    graphics->Clear((options & kRegionTransparent) != 0 ? kTransparentWhite : m_backgroundColor);
    if ((options & kRegionBackgroundImage) != 0 && m_backgroundImage != nullptr) {
        DrawBackgroundImage(graphics.get(), r.X, r.Y, r.Width, r.Height);
    }
    graphics->DrawImage(m_canvas->GetBitmap(), r.X, r.Y, r.X, r.Y, r.Width, r.Height);
    return bitmap;
}

bool WritingView::SaveImage(const std::string& path, int type, int options, int x, int y, int width, int height) {
    const char* mimeType = MimeTypeOf(type);
    if (m_canvas == nullptr || mimeType == nullptr) {
        return false;
    }
    const gfx::ImageCodecInfo* encoder = nullptr;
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
    const std::uint32_t gdiColour = ((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | ((argb & 0xFFu) << 16);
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
    m_player->MarkCanvasChanged();
    m_window->InvalidateAll();
}

}  // namespace kelm
