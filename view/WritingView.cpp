/*
 * Holds the view's canvas layer, back buffer and view transform, and serves as the paint target
 * for pens, the listener of the action history and the listener of the playback player. When the
 * canvas grows, the new layer is centred in the view and the recorded actions and background image
 * are shifted by the same amount, so the ink keeps its place on screen. Each resize that makes a
 * new layer also drops the redraw checkpoints. The matrix maps canvas to view: first by origin
 * plus move, then by zoom about the view centre. Its inverse is kept only when the matrix can be
 * inverted. Writes through the paint interface mark the regions they touch before any refresh, and
 * player status reports switch the writing mode into and out of playback.
 */
#include "view/WritingView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pens/UnionRect.h"
#include "platform/gfx/Numeric.h"
#include "recording/CoordinateSpan.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/playback/NoWritingWindow.h"
#include "recording/ActionStroke.h"
#include "recording/playback/PenTrackPlayer.h"
#include "view/RedrawCheckpoints.h"

namespace kelm {

namespace {

int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

WritingView::WritingView(WritingWindow* window)
    : m_window(window != nullptr ? window : &NoWritingWindow()),
      m_playerCanvasAdapter(m_window),
      m_playerListenerAdapter(m_window) {
    m_recorder = std::make_unique<StrokeActionHistroyHelper>(&m_history, this);
    m_player = std::make_unique<PenTrackPlayer>(&m_history, &m_playerCanvasAdapter);
    m_player->SetListener(&m_playerListenerAdapter);
    m_checkpoints = std::make_unique<RedrawCheckpoints>();
    m_checkpointSource = std::make_unique<CheckpointSource>(this);
    m_player->SetCheckpointSource(m_checkpointSource.get());
    UpdateViewMatrix();
    SelectPenType(kDefaultPenType);
}

WritingView::~WritingView() {
    // The player reports "stopped" as it goes; nothing of the view may hear it
    // while its members are being torn down.
    m_player->SetListener(nullptr);
    // The player and recorder are released before the other members, since both were handed
    // pointers to the history and to this view or its adapter.
    m_player.reset();
    m_recorder.reset();
    m_liveStrokes.clear();
    m_penShapePath.reset();
    m_canvas.reset();
    m_paintScratch.reset();
    m_backgroundCopy.reset();
    m_backgroundImage.reset();
    m_backBufferGraphics.reset();
    m_backBuffer.reset();
    m_inverseMatrix.reset();
    // The history, the texts and the pen holder go with the members, in that order.
}

// ---------------------------------------------------------------------------
// Canvas

void WritingView::RecreateBackBuffer() {
    // The graphics is dropped before its bitmap is replaced, since it was made from that bitmap.
    // The made flag is set even when the bitmap could not be created, which leaves both pointers
    // null.
    m_backBufferGraphics.reset();
    m_backBuffer = gfx::Bitmap::Create(m_viewWidth, m_viewHeight);
    if (m_backBuffer != nullptr) {
        m_backBufferGraphics = gfx::Graphics::FromImage(m_backBuffer.get());
    }
    m_backBufferMade = true;
}

void WritingView::EnsureCanvas() { GrowCanvas(false); }

void WritingView::GrowCanvas(bool centreImage) {
    // The canvas never shrinks here: it covers the view, its current size and the background
    // image. Example: an 800x600 view with no canvas yet and a 1000x500 image gives a 1000x600
    // canvas and an image offset of (0, 50).
    int width = std::max(m_viewWidth, m_canvasWidth);
    int height = std::max(m_viewHeight, m_canvasHeight);
    const bool firstLayer = m_canvas == nullptr;
    int imageWidth = 0;
    int imageHeight = 0;
    if (m_backgroundImage != nullptr) {
        imageWidth = m_backgroundImage->GetWidth();
        imageHeight = m_backgroundImage->GetHeight();
        width = std::max(width, imageWidth);
        height = std::max(height, imageHeight);
    }
    ResizeCanvas(width, height);
    // A new image, or one under no ink yet, is centred; otherwise it moved
    // with the ink and stays where it lies under it.
    if (m_backgroundImage != nullptr && (centreImage || firstLayer)) {
        m_imageOffsetX = (width - imageWidth) / 2;
        m_imageOffsetY = (height - imageHeight) / 2;
    }
}

bool WritingView::ResizeCanvas(int width, int height) {
    // Sizes under kMinCanvasSize are refused, and the current layer stays as it is.
    if (width < kMinCanvasSize || height < kMinCanvasSize) {
        return false;
    }
    // An equal size keeps the layer, its pixels and the checkpoints untouched.
    if (m_canvas != nullptr && width == m_canvasWidth && height == m_canvasHeight) {
        return true;
    }
    const bool hadLayer = m_canvas != nullptr;
    // The new layer is centred in the view. For example, an 800-wide view and a 1000-wide layer
    // give an origin of -100.
    int newX = ClampToInt((std::int64_t{m_viewWidth} - width) / 2);
    int newY = ClampToInt((std::int64_t{m_viewHeight} - height) / 2);
    // If shifting the recorded actions and image by that much would take them past kMaxCoordinate,
    // the old origin is kept and the layer grows only to the right and downward.
    if (hadLayer && !CanMoveCanvasTo(newX, newY)) {
        newX = m_canvasX;
        newY = m_canvasY;
    }
    // The new layer first: when it cannot be made, the old one stays.
    std::unique_ptr<CanvasLayer> layer = CanvasLayer::Create(width, height);
    if (layer == nullptr) {
        return false;
    }
    // This is the shift that keeps old ink at its view place. An old origin of 0 and a new one of
    // -100 give dx = 100, so old pixel 0 lands at new pixel 100, still at view x 0.
    const std::int64_t dx = std::int64_t{m_canvasX} - newX;
    const std::int64_t dy = std::int64_t{m_canvasY} - newY;
    // With a shift larger than the new layer, no old pixel would land on it, so the copy is
    // skipped.
    if (hadLayer && std::llabs(dx) <= width && std::llabs(dy) <= height) {
        layer->GetGraphics()->DrawImage(m_canvas->GetBitmap(), static_cast<int>(dx), static_cast<int>(dy));
    }
    m_canvas = std::move(layer);
    m_canvasX = newX;
    m_canvasY = newY;
    m_canvasWidth = width;
    m_canvasHeight = height;
    m_canvasMade = true;
    UpdateViewMatrix();
    // Checkpoints hold the old layer's pixels where they were.
    m_checkpoints->Clear();
    // After the copy, every pixel of the new layer counts as written.
    MarkAllWritten();
    // Copied pixels are not a replay of the history. So, when there was a layer before or any
    // action is current, the canvas matches the history only when no action is current. A first
    // layer over an empty history leaves the flag as it was.
    if (hadLayer || m_history.GetCurrent() != nullptr) {
        m_canvasShowsHistory = m_history.GetCurrent() == nullptr;
    }
    if (hadLayer) {
        // The recorded strokes and the background image move with the ink,
        // so a redraw draws them where the ink was, over the same picture.
        OffsetHistory(ClampToInt(dx), ClampToInt(dy));
        // Clamped so that an extreme shift saturates instead of wrapping.
        m_imageOffsetX = ClampToInt(std::int64_t{m_imageOffsetX} + dx);
        m_imageOffsetY = ClampToInt(std::int64_t{m_imageOffsetY} + dy);
    }
    return true;
}

void WritingView::SetViewSize(int width, int height) {
    // Negative sizes count as zero.
    m_viewWidth = std::max(width, 0);
    m_viewHeight = std::max(height, 0);
    UpdateViewMatrix();
}

void WritingView::OnSize(int width, int height) {
    // The back buffer follows the new view size at once, and the canvas then grows to cover it
    // without ever shrinking.
    SetViewSize(width, height);
    RecreateBackBuffer();
    EnsureCanvas();
}

bool WritingView::SetCanvasOrigin(int canvasX, int canvasY) {
    // Both the live move and the saved move must stay within kMaxCoordinate from the new origin.
    // Unlike a resize, this leaves the recorded actions and the image offset where they are.
    if (!FitsView(canvasX, canvasY, m_moveX, m_moveY) || !FitsView(canvasX, canvasY, m_savedMoveX, m_savedMoveY)) {
        return false;
    }
    m_canvasX = canvasX;
    m_canvasY = canvasY;
    UpdateViewMatrix();
    return true;
}

bool WritingView::FitsView(std::int64_t originX, std::int64_t originY, double moveX, double moveY) {
    // Each coordinate, and each origin-plus-move sum, must lie within plus or minus
    // kMaxCoordinate. A NaN fails every comparison and so never fits.
    const auto fits = [](double value) { return std::fabs(value) <= static_cast<double>(kMaxCoordinate); };
    return fits(static_cast<double>(originX)) && fits(static_cast<double>(originY)) && fits(moveX) && fits(moveY) &&
           fits(static_cast<double>(originX) + moveX) && fits(static_cast<double>(originY) + moveY);
}

bool WritingView::CanMoveCanvasTo(std::int64_t originX, std::int64_t originY) const {
    if (!FitsView(originX, originY, m_moveX, m_moveY) || !FitsView(originX, originY, m_savedMoveX, m_savedMoveY)) {
        return false;
    }
    // The recorded drawing and the image move the other way, to keep their
    // place in the view.
    const auto dx = static_cast<double>(m_canvasX - originX);
    const auto dy = static_cast<double>(m_canvasY - originY);
    if (dx == 0.0 && dy == 0.0) {
        return true;
    }
    // The span gathers the strokes, fills and drawn images of the history and, below, the
    // background image's corners. All of them must still fit within kMaxCoordinate after the
    // shift.
    CoordinateSpan span = SpanOfActions(m_history, m_history.GetCount(),
                                        ActionKindBit(kActionTypeStroke) | ActionKindBit(kActionTypeFillColor) |
                                            ActionKindBit(kActionTypeDrawImage));
    if (m_backgroundImage != nullptr) {
        span.Add(m_imageOffsetX, m_imageOffsetY);
        span.Add(static_cast<double>(m_imageOffsetX) + m_backgroundImage->GetWidth(),
                 static_cast<double>(m_imageOffsetY) + m_backgroundImage->GetHeight());
    }
    return span.FitsAfterOffset(dx, dy, static_cast<double>(kMaxCoordinate));
}

// ---------------------------------------------------------------------------
// Transform

void WritingView::UpdateViewMatrix() {
    m_viewMatrix.Reset();
    if (std::isnan(m_zoom)) {
        m_zoom = 1.0f;  // never stored by the setters; kept out of the matrix all the same
    }
    // The zoom is clamped to kMinZoom below 0.1 and to kMaxZoom above it, and the clamped value is
    // stored back.
    if (static_cast<double>(m_zoom) < 0.1) {
        m_zoom = kMinZoom;
    } else if (m_zoom > kMaxZoom) {
        m_zoom = kMaxZoom;
    }
    if (m_zoom != 1.0f) {
        // Example: an 800-wide view at zoom 2 gives cx 400 and a translation of 400 - 800 = -400.
        // Canvas-space x 400 then maps to 2*400 - 400 = 400, so the view centre stays put.
        const float cx = static_cast<float>(m_viewWidth) * 0.5f;
        const float cy = static_cast<float>(m_viewHeight) * 0.5f;
        m_viewMatrix.Translate(cx - m_zoom * cx, cy - m_zoom * cy, gfx::MatrixOrder::Prepend);
        m_viewMatrix.Scale(m_zoom, m_zoom, gfx::MatrixOrder::Prepend);
    }
    // Each Prepend step applies before the earlier ones. So a canvas point is first moved by
    // origin plus move, then scaled about the view centre.
    m_viewMatrix.Translate(static_cast<float>(m_canvasX) + m_moveX, static_cast<float>(m_canvasY) + m_moveY,
                           gfx::MatrixOrder::Prepend);
    // Without an inverse, both view-to-canvas mappings leave points unchanged and
    // GetInverseViewMatrix returns false.
    gfx::Matrix inverse = m_viewMatrix;
    if (inverse.Invert() == gfx::Status::Ok) {
        m_inverseMatrix = inverse;
    } else {
        m_inverseMatrix.reset();
    }
}

void WritingView::MapViewToCanvas(float* x, float* y) const {
    if (!m_inverseMatrix || x == nullptr || y == nullptr) {
        return;
    }
    gfx::PointF point{*x, *y};
    m_inverseMatrix->TransformPoints(&point, 1);
    *x = point.X;
    *y = point.Y;
}

void WritingView::MapCanvasToView(float* x, float* y) const {
    // Null pointers make the call do nothing; the forward matrix needs no validity check.
    if (x == nullptr || y == nullptr) {
        return;
    }
    gfx::PointF point{*x, *y};
    m_viewMatrix.TransformPoints(&point, 1);
    *x = point.X;
    *y = point.Y;
}

void WritingView::MapViewToCanvas(int* x, int* y) const {
    if (!m_inverseMatrix || x == nullptr || y == nullptr) {
        return;
    }
    gfx::Point point{*x, *y};
    m_inverseMatrix->TransformPoints(&point, 1);
    *x = point.X;
    *y = point.Y;
}

void WritingView::MapCanvasToView(int* x, int* y) const {
    if (x == nullptr || y == nullptr) {
        return;
    }
    gfx::Point point{*x, *y};
    m_viewMatrix.TransformPoints(&point, 1);
    *x = point.X;
    *y = point.Y;
}

bool WritingView::GetInverseViewMatrix(gfx::Matrix* matrix) {
    if (!m_inverseMatrix || matrix == nullptr) {
        return false;
    }
    *matrix = *m_inverseMatrix;
    return true;
}

bool WritingView::SetZoom(float zoom) {
    // Infinities and NaN are refused. Any finite value is stored and then clamped into the zoom
    // range by UpdateViewMatrix.
    if (!std::isfinite(zoom)) {
        return false;
    }
    m_zoom = zoom;
    UpdateViewMatrix();
    return true;
}

bool WritingView::SetMove(double moveX, double moveY) {
    // The move is checked against the current origin as a double, before it is narrowed to float.
    if (!FitsView(m_canvasX, m_canvasY, moveX, moveY)) {
        return false;
    }
    m_moveX = static_cast<float>(moveX);
    m_moveY = static_cast<float>(moveY);
    UpdateViewMatrix();
    return true;
}

bool WritingView::SetSavedZoom(float zoom) {
    if (!std::isfinite(zoom)) {
        return false;
    }
    // The saved zoom and move leave the matrix untouched, but SetCanvasOrigin and CanMoveCanvasTo
    // still require the saved move to fit.
    m_savedZoom = zoom;
    return true;
}

bool WritingView::SetSavedMove(double moveX, double moveY) {
    if (!FitsView(m_canvasX, m_canvasY, moveX, moveY)) {
        return false;
    }
    m_savedMoveX = static_cast<float>(moveX);
    m_savedMoveY = static_cast<float>(moveY);
    return true;
}

// ---------------------------------------------------------------------------
// PaintCanvas

bool WritingView::Reserved(void*) { return false; }

bool WritingView::DrawImage(gfx::Image* image, int srcX, int srcY, int srcWidth, int srcHeight, int x, int y) {
    std::unique_ptr<gfx::Image> owned(image);
    const bool drawn = DrawImage(std::move(owned), srcX, srcY, srcWidth, srcHeight, x, y);
    // Ownership passes to the view only when the draw succeeds. On refusal the pointer is released
    // back, so the caller must still delete it.
    if (!drawn) {
        (void)owned.release();  // still the caller's
    }
    return drawn;
}

bool WritingView::DrawImage(std::unique_ptr<gfx::Image>&& image, int srcX, int srcY, int srcWidth, int srcHeight,
                            int x, int y) {
    // Refused during playback, without a layer, or without an image. The image is then untouched,
    // since it is only moved from further down.
    if (m_writingMode == kWritingModePlayback || m_canvas == nullptr || image == nullptr) {
        return false;
    }
    // Drawn before it is recorded, so AfterAdd finds the image already on the canvas when it
    // considers a checkpoint.
    m_canvas->DrawImage(image.get(), srcX, srcY, srcWidth, srcHeight, x, y);
    // The whole canvas is marked and repainted, since the drawn rectangle is not tracked here.
    MarkAllWritten();
    m_window->InvalidateAll();
    std::unique_ptr<gfx::Image> taken = std::move(image);
    m_recorder->RecordDrawImage(std::move(taken), x, y, srcX, srcY, srcWidth, srcHeight);
    // An image the history could not keep is the view's to delete here.
    return true;
}

void WritingView::InvalidateRect(gfx::Rect rect) {
    // Marked before the refresh check, so writes made while refresh is off are still recorded as
    // written.
    MarkWritten(rect);
    if (!m_refreshEnabled) {
        return;
    }
    // The bounds of the pen outline last replaced are added, so the old outline gets repainted
    // too.
    if (m_penShapeBounds.Width > 0 && m_penShapeBounds.Height > 0) {
        UnionRect(&rect, rect, m_penShapeBounds);
    }
    if (rect.Width < 1 || rect.Height < 1) {
        return;
    }
    // Canvas corners are turned into view corners and widened by one pixel on each side. The
    // 64-bit sums are clamped so a rectangle near INT_MAX does not wrap.
    gfx::Point corners[2] = {{rect.X, rect.Y},
                             {ClampToInt(std::int64_t{rect.X} + rect.Width),
                              ClampToInt(std::int64_t{rect.Y} + rect.Height)}};
    m_viewMatrix.TransformPoints(corners, 2);
    m_window->InvalidateViewRect(ClampToInt(std::int64_t{corners[0].X} - 1), ClampToInt(std::int64_t{corners[0].Y} - 1),
                                 ClampToInt(std::int64_t{corners[1].X} + 1),
                                 ClampToInt(std::int64_t{corners[1].Y} + 1));
}

gfx::Graphics* WritingView::GetGraphics() { return m_canvas != nullptr ? m_canvas->GetGraphics() : nullptr; }

void WritingView::SetPenShapePath(const gfx::GraphicsPath* path) {
    // Ignored while the pen shape is hidden, so the bounds kept from the last outline stay as they
    // were.
    if (!m_showPenShape) {
        return;
    }
    if (m_penShapePath) {
        // The outgoing path's bounds are kept, so the next InvalidateRect also repaints where it
        // was drawn.
        m_penShapePath->GetBounds(&m_penShapeBounds);
        m_penShapePath.reset();
    }
    if (path != nullptr) {
        // A clone is kept, so the caller's path is not held after the call.
        m_penShapePath = path->Clone();
    }
}

void WritingView::ClearPenShapePath() { m_penShapePath.reset(); }

int WritingView::GetWidth() { return m_canvas != nullptr ? m_canvas->GetWidth() : 0; }

int WritingView::GetHeight() { return m_canvas != nullptr ? m_canvas->GetHeight() : 0; }

bool WritingView::GetPixel(int x, int y, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) {
    return m_canvas != nullptr && m_canvas->GetPixel(x, y, r, g, b, a);
}

bool WritingView::SetPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // Marked even when no layer exists and the write fails.
    MarkWritten({x, y, 1, 1});
    return m_canvas != nullptr && m_canvas->SetPixel(x, y, r, g, b, a);
}

std::unique_ptr<gfx::BitmapData> WritingView::LockBits(int x, int y, int width, int height, int pixelFormat,
                                                       void* buffer) {
    // The whole locked rectangle is marked, whether the caller reads or writes through it.
    MarkWritten({x, y, width, height});
    return m_canvas != nullptr ? m_canvas->LockBits(x, y, width, height, pixelFormat, buffer) : nullptr;
}

bool WritingView::UnlockBits(gfx::BitmapData* data) { return m_canvas != nullptr && m_canvas->UnlockBits(data); }

void WritingView::SampleColor(int x, int y, float radius, float* r, float* g, float* b, float* a) {
    if (m_canvas != nullptr) {
        m_canvas->SampleColor(x, y, radius, r, g, b, a);
        return;
    }
    // Without a layer, the outputs get whatever SampleNothing gives.
    CanvasLayer::SampleNothing(r, g, b, a);
}

// ---------------------------------------------------------------------------
// Load progress: forwarded only

void WritingView::ShowLoadProgress() { m_window->ShowLoadProgress(); }

void WritingView::HideLoadProgress() { m_window->HideLoadProgress(); }

void WritingView::SetLoadProgress(int value) { m_window->SetLoadProgress(value); }

// ---------------------------------------------------------------------------
// History listener

bool WritingView::BeforeAdd(IAction*) { return true; }

bool WritingView::AfterAdd(IAction* action) {
    // Fills and images are drawn before they are recorded; strokes are
    // considered at their pen-up.
    if (action != nullptr && (action->GetType() == kActionTypeFillColor || action->GetType() == kActionTypeDrawImage)) {
        MarkAllWritten();  // a fill reports no rectangle
        ConsiderLiveCheckpoint(action);
    }
    return true;
}

void WritingView::OnUndo() { RedrawFromHistory(); }

void WritingView::OnRedo() { RedrawFromHistory(); }

bool WritingView::OnReplay(IAction*) { return true; }

// ---------------------------------------------------------------------------
// Player listener

void WritingView::OnStatusChanged(std::int32_t status) {
    if (status == 1 && m_player != nullptr && m_player->GetLastWorkerResult() >= 0) {
        // The start of a playback that ended before this report was handled
        // (a stroke begun meanwhile stops it): entering playback now would
        // cut that stroke off. Its stop follows and leaves the mode as it is.
        m_canvasShowsHistory = false;  // what it drew may still be queued
        if (m_writingMode != kWritingModePlayback) {
            m_savedWritingMode = m_writingMode;
        }
        return;
    }
    // Status 1 and 2 put the view into playback, and status 0 takes it out.
    if (status == 1 || status == 2) {
        m_canvasShowsHistory = false;  // the playback draws its own picture
        // The mode in force is saved only on entry, so a second start report does not save
        // playback as the mode to return to.
        if (m_writingMode != kWritingModePlayback) {
            m_savedWritingMode = m_writingMode;
            m_writingMode = kWritingModePlayback;
            // Strokes still being drawn are ended on entering playback.
            EndLiveStrokes();
        }
    } else if (status == 0) {
        // The saved mode returns on every stop report, even one heard after a newer start.
        m_writingMode = m_savedWritingMode;
        // The end of a playback heard after the next one started leaves what
        // it kept to that one.
        if (!IsPlaybackRunning()) {
            // The pen a playback ends with is the one its history gives,
            // unless the host changed it meanwhile.
            if (m_penChangesDuringPlayback.empty()) {
                // With no host pen changes during the playback, the pen kept beside it is dropped,
                // and the pen the history ended with stays.
                m_penBesidePlayback.reset();
            } else {
                RestorePenBesidePlayback();
            }
            // A restyle that the changes made again did not redraw.
            if (m_restylePending) {
                RedrawFromHistory();
            }
        }
    }
}

void WritingView::OnProgress(std::int32_t) {}

// Restyled memos gathered during one redraw are applied at its end, so each redraw starts the list
// afresh.
void WritingView::OnRedrawBegin() { m_restyledMemos.clear(); }

void WritingView::OnRedrawEnd() {
    // The player tells whether the redraw reached the picture the history gives. Only then is a
    // pending restyle cleared; otherwise the next stop report redraws again.
    m_canvasShowsHistory = m_player->CanvasShowsHistory();
    ApplyRestyledMemos();
    if (m_canvasShowsHistory) {
        m_restylePending = false;
    }
}

void WritingView::OnRedrawProgress(std::int32_t) {}

}  // namespace kelm
