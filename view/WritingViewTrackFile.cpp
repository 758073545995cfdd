// The track-file hooks: what a saved file holds and how a loaded one is applied.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

#include "pens/KELMPen.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Numeric.h"
#include "platform/gfx/PictureLimits.h"
#include "recording/CoordinateSpan.h"
#include "recording/IAction.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/playback/ActionTimeCalculator.h"
#include "recording/playback/PenTrackPlayer.h"
#include "recording/trackfile/Utf16Text.h"
#include "recording/trackfile/ZVPTFileActionContentBuilder.h"
#include "recording/trackfile/ZVPTFileActionContentLoader.h"
#include "recording/trackfile/ZVPTFileHelper.h"
#include "recording/trackfile/ZVPT_DataHeaderAtom.h"
#include "recording/trackfile/ZVPT_ImageAtom.h"
#include "recording/trackfile/ZVPT_PenPropertiesAtom.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "recording/trackfile/ZVPT_ZvpcAtom.h"
#include "view/CanvasFit.h"
#include "view/WritingView.h"

namespace kelm {

namespace {

bool IsJpeg(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// A stored canvas size the view may take: within the limits every picture
// from outside is held to.
bool IsAcceptedCanvasSize(std::uint32_t width, std::uint32_t height) {
    return gfx::IsPictureSizeAllowed(width, height);
}

// A stored canvas no sound file holds: a side past the limit, or two sides
// past the pixel budget. A side of 0 is a side not stored.
bool IsCanvasPastTheLimits(std::uint32_t width, std::uint32_t height) {
    return width > gfx::kMaxPictureSide || height > gfx::kMaxPictureSide ||
           std::uint64_t{width} * std::uint64_t{height} > gfx::kMaxPicturePixels;
}

// One side of a stored canvas, and how far the strokes shift into it.
struct StoredSide {
    std::int64_t canvas;
    std::int64_t shift;
};

// The smallest side that holds the present canvas with the image, which the
// loader puts (side - image) / 2 in, where it lies under the ink now.
StoredSide CentreAround(std::int64_t canvas, std::int64_t image, std::int64_t imageOffset) {
    const std::int64_t after = canvas - imageOffset - image;
    // spare / 2 before the image, the rest after it.
    const std::int64_t spare =
        std::max({std::int64_t{0}, 2 * imageOffset, 2 * after - 1, std::int64_t{WritingView::kMinCanvasSize} - image});
    return {image + spare, spare / 2 - imageOffset};
}

// The canvas origin a fresh view of the saving size gives a stored side: it
// grows its canvas to that side, centred.
std::int64_t OpenedOrigin(std::int64_t view, bool viewHasCanvas, std::int64_t canvas) {
    return (view - (viewHasCanvas ? std::max(view, canvas) : canvas)) / 2;
}

bool IsStorableCanvasSize(std::int64_t width, std::int64_t height) {
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    return width <= kMax && height <= kMax &&
           IsAcceptedCanvasSize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}

bool WithinCoordinateRange(std::int64_t value) {
    return value >= -WritingView::kMaxCoordinate && value <= WritingView::kMaxCoordinate;
}

// How a file stores the drawing over a background image. A file keeps no
// image position: the loader centres the image in the stored canvas. So the
// stored canvas is the smallest that holds the present one with the image in
// its centre, and the strokes shift with it; the move offsets take up that
// shift and the change of size, so that a fresh view of the saving size
// shows the drawing where it shows an unshifted one. Without an image, the
// drawing is stored as it is.
struct StoredDrawing {
    std::int64_t canvasWidth;
    std::int64_t canvasHeight;
    ZVPT_ContentShift shift;
    std::int32_t savedMoveX;
    std::int32_t savedMoveY;
};

// None when the file cannot hold the drawing as it is: an image too far from
// the canvas for a stored canvas within the picture limits to centre it, or
// strokes or moves shifted past the coordinates a file keeps.
std::optional<StoredDrawing> PlaceStoredDrawing(const WritingView& view, const StrokeActionHistroy& history) {
    const std::int64_t canvasWidth = view.GetCanvasWidth();
    const std::int64_t canvasHeight = view.GetCanvasHeight();
    const std::int64_t savedMoveX = gfx::TruncToInt(view.GetSavedMoveX());
    const std::int64_t savedMoveY = gfx::TruncToInt(view.GetSavedMoveY());
    const gfx::Image* image = view.GetBackgroundImage();
    if (view.GetCanvasLayer() == nullptr || image == nullptr || image->GetWidth() <= 0 || image->GetHeight() <= 0) {
        return StoredDrawing{canvasWidth, canvasHeight, {}, static_cast<std::int32_t>(savedMoveX),
                             static_cast<std::int32_t>(savedMoveY)};
    }
    const StoredSide x = CentreAround(canvasWidth, image->GetWidth(), view.GetImageOffsetX());
    const StoredSide y = CentreAround(canvasHeight, image->GetHeight(), view.GetImageOffsetY());
    if (!IsStorableCanvasSize(x.canvas, y.canvas)) {
        return std::nullopt;
    }
    const std::int64_t viewWidth = view.GetViewWidth();
    const std::int64_t viewHeight = view.GetViewHeight();
    const bool viewHasCanvas = viewWidth >= WritingView::kMinCanvasSize && viewHeight >= WritingView::kMinCanvasSize;
    const std::int64_t moveX = OpenedOrigin(viewWidth, viewHasCanvas, canvasWidth) -
                               OpenedOrigin(viewWidth, viewHasCanvas, x.canvas) - x.shift;
    const std::int64_t moveY = OpenedOrigin(viewHeight, viewHasCanvas, canvasHeight) -
                               OpenedOrigin(viewHeight, viewHasCanvas, y.canvas) - y.shift;
    if (!WithinCoordinateRange(savedMoveX + moveX) || !WithinCoordinateRange(savedMoveY + moveY)) {
        return std::nullopt;
    }
    // The stored canvas is at most a picture side, so the shifts fit an int.
    const ZVPT_ContentShift shift{static_cast<std::int32_t>(x.shift), static_cast<std::int32_t>(y.shift),
                                  static_cast<std::int32_t>(moveX), static_cast<std::int32_t>(moveY)};
    if (shift.canvasX != 0 || shift.canvasY != 0 || shift.moveX != 0 || shift.moveY != 0) {
        const auto limit = static_cast<double>(WritingView::kMaxCoordinate);
        const std::size_t stored = history.GetCurrentIndex() ? *history.GetCurrentIndex() + 1 : 0;
        if (!SpanOfActions(history, stored, ActionKindBit(kActionTypeStroke))
                 .FitsAfterOffset(shift.canvasX, shift.canvasY, limit) ||
            !SpanOfActions(history, stored, ActionKindBit(kActionTypeMove))
                 .FitsAfterOffset(shift.moveX, shift.moveY, limit)) {
            return std::nullopt;
        }
    }
    return StoredDrawing{x.canvas, y.canvas, shift, static_cast<std::int32_t>(savedMoveX + moveX),
                         static_cast<std::int32_t>(savedMoveY + moveY)};
}

// Measures only the actions a file stores (moves, zooms, pen settings and
// strokes): a loaded file then measures as it did when it was saved, and
// saving it again writes the same total.
class StoredActionTime final : public StrokeActionHistroyListener {
public:
    bool BeforeAdd(IAction*) override { return true; }
    bool AfterAdd(IAction*) override { return true; }
    void OnUndo() override {}
    void OnRedo() override {}
    bool OnReplay(IAction* action) override {
        if (action != nullptr) {
            const int type = action->GetType();
            if (type == kActionTypeMove || type == kActionTypeZoom || type == kActionTypeSetPen ||
                type == kActionTypeStroke) {
                m_calculator.OnReplay(action);
            }
        }
        return true;
    }
    std::uint64_t GetSpan() const { return m_calculator.GetSpan(); }

private:
    ActionTimeCalculatorListener m_calculator;
};

}  // namespace

// ---------------------------------------------------------------------------
// Save and open

void WritingView::SetWallClock(WallClock clock) { m_wallClock = std::move(clock); }

std::uint64_t WritingView::WallClockNow() const {
    if (m_wallClock) {
        return m_wallClock();
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

bool WritingView::SaveFile(const std::string& path) {
    if (m_writingMode == kWritingModePlayback) {
        return false;
    }
    m_player->StopAndRedraw();
    ZVPTFileHelper helper(this, nullptr);
    return helper.SaveFile(path);
}

bool WritingView::OpenFile(const std::string& path) {
    if (m_writingMode == kWritingModePlayback) {
        return false;
    }
    m_player->StopAndRedraw();
    ZVPTFileHelper helper(nullptr, this);
    // The content only rebuilds the history: its points are read straight into
    // the form the strokes keep.
    helper.SetStrokeReadForm(ZVPT_StrokeReadForm::kHistoryPoints);
    const bool loaded = helper.LoadFile(path) && !m_loadFailed;
    if (m_loadedHeader != nullptr) {
        // A header without content: applied on its own, over the history as it
        // was and the ink drawn from it. The view shows the saved state at once,
        // and the next pen-down records it as after any view or pen change.
        ApplyLoadedHeader(false);
        RestoreSavedState();
        m_viewChanged = true;
        m_window->InvalidateAll();
    }
    return loaded;
}

// ---------------------------------------------------------------------------
// Building

bool WritingView::OnBuildBegin() { return true; }

bool WritingView::OnBuildHeader(ZVPT_DataHeaderAtom* header) {
    if (header == nullptr) {
        return true;
    }
    // What can fail the save comes first, so that a failed save leaves the
    // first-save time as it was.
    const std::optional<StoredDrawing> stored = PlaceStoredDrawing(*this, m_history);
    if (!stored) {
        return false;
    }
    std::unique_ptr<ZVPT_ImageAtom> image;
    if (m_backgroundImage != nullptr) {
        // A file without its image would reopen as another drawing: an image
        // that cannot be encoded, or whose bytes pass what an atom holds,
        // fails the save.
        image = std::make_unique<ZVPT_ImageAtom>();
        if (!m_backgroundFileBytes.empty()) {
            if (image->SetData(m_backgroundFileBytes.data(), m_backgroundFileBytes.size()) != 0) {
                return false;
            }
        } else if (image->EncodeImage(m_backgroundImage.get()) == gfx::Status::Ok) {
            const ZVPT_DataBuffer& data = image->GetData();
            m_backgroundFileBytes.assign(data.GetData(), data.GetData() + data.GetDataSize());
        } else {
            return false;
        }
        image->SetText(Utf8ToUtf16(m_backgroundSourceText));
    }
    if (!m_currentPenText.empty()) {
        header->SetPenPropertiesAtom(std::make_unique<ZVPT_PenPropertiesAtom>(Utf8ToUtf16(m_currentPenText)));
    }
    if (image != nullptr) {
        header->SetImageAtom(std::move(image));
    }
    const std::uint64_t now = WallClockNow();
    if (m_firstSaveTime == 0) {
        m_firstSaveTime = now;
    }
    ZVPT_DataHeaderFields& fields = header->GetFields();
    fields.firstSaveTimeSec = m_firstSaveTime;
    fields.saveTimeSec = now;
    fields.constant = 1;
    StoredActionTime playTime;
    StrokeActionHistroySupport(&m_history, &playTime).ReplayToCurrent();
    fields.totalPlayTimeMs = playTime.GetSpan();
    fields.viewWidth = static_cast<std::uint32_t>(m_viewWidth);
    fields.viewHeight = static_cast<std::uint32_t>(m_viewHeight);
    fields.canvasWidth = static_cast<std::uint32_t>(stored->canvasWidth);
    fields.canvasHeight = static_cast<std::uint32_t>(stored->canvasHeight);
    fields.moveX = stored->savedMoveX;
    fields.moveY = stored->savedMoveY;
    fields.zoom = m_savedZoom;
    fields.backgroundColor = m_backgroundColor;
    return true;
}

bool WritingView::OnBuildContent(ZVPT_ZvpcAtom* content) {
    if (content == nullptr) {
        return true;
    }
    const std::optional<StoredDrawing> stored = PlaceStoredDrawing(*this, m_history);
    if (!stored) {
        return false;
    }
    ZVPTFileActionContentBuilderListener listener(content, stored->shift);
    ZVPTFileActionContentBuilder builder(&m_history, &listener);
    // A replay stops at an action whose atom could not be made: the file would
    // lack it and every later one, so the save fails instead.
    const bool complete = builder.ReplayToCurrent();
    builder.SetListener(nullptr);
    return complete;
}

bool WritingView::OnBuildEnd() { return true; }

// ---------------------------------------------------------------------------
// Loading

void WritingView::OnLoadBegin() {
    m_loadedHeader.reset();
    m_loadFailed = false;
}

void WritingView::OnLoadHeader(ZVPT_DataHeaderAtom* header) {
    m_loadedHeader.reset();
    if (header == nullptr) {
        return;
    }
    auto loaded = std::make_unique<LoadedHeader>();
    loaded->fields = header->GetFields();
    if (const ZVPT_PenPropertiesAtom* pen = header->GetPenPropertiesAtom()) {
        loaded->penText = Utf16ToUtf8(pen->GetText());
    }
    if (const ZVPT_ImageAtom* image = header->GetImageAtom()) {
        // An image that cannot be decoded is kept out: the current background stays.
        loaded->image = image->DecodeImage();
        if (loaded->image != nullptr) {
            const ZVPT_DataBuffer& data = image->GetData();
            loaded->imageBytes.assign(data.GetData(), data.GetData() + data.GetDataSize());
            loaded->imageText = Utf16ToUtf8(image->GetText());
        }
    }
    m_loadedHeader = std::move(loaded);
}

bool WritingView::ApplyLoadedHeader(bool withContent) {
    const std::unique_ptr<LoadedHeader> loaded = std::move(m_loadedHeader);
    if (loaded == nullptr) {
        return true;
    }
    const ZVPT_DataHeaderFields& fields = loaded->fields;
    // Strokes stored in a canvas past the limits could not all be drawn on
    // one the view can make: the file is refused before anything changes.
    if (withContent && IsCanvasPastTheLimits(fields.canvasWidth, fields.canvasHeight)) {
        return false;
    }
    // The file's strokes lie in the canvas they were saved from, with the
    // image centred in it: the canvas takes at least the stored size (which
    // a sound file keeps within the limits), growing toward its present
    // size, which holds the view, only as far as the limits allow. It never
    // shrinks here otherwise, as it never does when it grows for the view or
    // an image. A canvas that cannot be made fails the load before anything
    // has changed. Without strokes of the file, the canvas and the history
    // stay, and a new image lies centred in the canvas as any does.
    const bool stored = withContent && IsAcceptedCanvasSize(fields.canvasWidth, fields.canvasHeight);
    if (stored) {
        const CanvasSize need{std::max(static_cast<int>(fields.canvasWidth), kMinCanvasSize),
                              std::max(static_cast<int>(fields.canvasHeight), kMinCanvasSize)};
        const std::optional<CanvasSize> size =
            FitCanvasSize(need, {std::max(m_canvasWidth, need.width), std::max(m_canvasHeight, need.height)});
        if (!size || ((size->width != m_canvasWidth || size->height != m_canvasHeight) &&
                      !ResizeCanvas(size->width, size->height))) {
            return false;
        }
    }
    if (loaded->image != nullptr) {
        if (SetBackgroundImage(std::move(loaded->image))) {
            m_backgroundSourceText = loaded->imageText;
            if (IsJpeg(loaded->imageBytes)) {
                m_backgroundFileBytes = std::move(loaded->imageBytes);
            }
        }
    }
    if (withContent) {
        if (stored && fields.canvasWidth >= kMinCanvasSize && fields.canvasHeight >= kMinCanvasSize) {
            CentreImageIn(static_cast<int>(fields.canvasWidth), static_cast<int>(fields.canvasHeight));
        } else {
            CentreImageIn(m_canvasWidth, m_canvasHeight);
        }
    }
    if (loaded->penText) {
        // The file's settings become the current pen text too, so that the
        // redraw's restore keeps them rather than the settings they replaced.
        if (KELMPen* pen = m_penHolder.GetSelectedPen()) {
            pen->GetProperties()->FromString(*loaded->penText);
            m_currentPenText = std::move(*loaded->penText);
        }
    }
    m_firstSaveTime = fields.firstSaveTimeSec;
    SetSavedMove(fields.moveX, fields.moveY);
    SetSavedZoom(fields.zoom);
    SetBackgroundColor(fields.backgroundColor);
    return true;
}

void WritingView::OnLoadContent(ZVPT_ZvpcAtom* content) {
    if (content == nullptr) {
        return;
    }
    if (!ApplyLoadedHeader(true)) {
        m_loadFailed = true;
        return;
    }
    if (m_recorder == nullptr) {
        return;
    }
    ForgetLiveStrokes();
    ZVPTFileActionContentLoader::Load(*content, *m_recorder);
}

void WritingView::OnLoadEnd() {
    if (m_loadFailed) {
        return;  // the drawing is as it was
    }
    // Until the redraw has run, the canvas shows the drawing the file replaced.
    m_player->MarkCanvasChanged();
    RedrawFromHistory();
}

}  // namespace kelm
