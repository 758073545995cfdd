#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pens/PenPropertiesChangedListener.h"
#include "pens/ViewTransformCanvas.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brushes.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/GraphicsPath.h"
#include "platform/gfx/Matrix.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroyListener.h"
#include "recording/playback/PenTrackPlayerListener.h"
#include "recording/playback/PlayerCheckpoint.h"
#include "recording/playback/WritingViewPlayerListener.h"
#include "recording/playback/WritingWindowPlayerCanvas.h"
#include "recording/trackfile/ZVPTFileBuilderListener.h"
#include "recording/trackfile/ZVPTFileLoaderListener.h"
#include "recording/trackfile/ZVPT_DataHeaderAtom.h"
#include "view/CanvasLayer.h"
#include "view/FloodFill.h"
#include "view/KELMPenHolder.h"
#include "view/PaintCanvas.h"
#include "view/PressureCurveTable.h"
#include "view/RedrawCheckpoints.h"
#include "view/TouchListener.h"
#include "view/WritingWindow.h"

namespace kelm {

class ActionStroke;
class KELMPen;
class PenTrackPlayer;
class RedrawCheckpoints;
class StrokeActionHistroyHelper;
class StrokeMemo;
class StrokeReplayState;
class WritingViewPlayerCanvas;

// The writing modes (property WritingMode). Any other value behaves as disabled.
constexpr int kWritingModeDisabled = 0;
constexpr int kWritingModeWrite = 1;
constexpr int kWritingModeEdit = 2;
constexpr int kWritingModePlayback = 3;

// The edit commands (property EditCommand); every value but zoom pans.
constexpr int kEditCommandMove = 1;
constexpr int kEditCommandZoom = 2;

// The DataFlag bits.
constexpr std::uint32_t kDataFlagRecordView = 0x01;
constexpr std::uint32_t kDataFlagRecordPenChange = 0x02;
constexpr std::uint32_t kDataFlagRecordPenProperties = 0x04;
constexpr std::uint32_t kDataFlagGroupUndo = 0x40;
constexpr std::uint32_t kDataFlagRecordViewAtPenDown = 0x80;
constexpr std::uint32_t kDataFlagDefault = 0xC6;

// The option bits of a region export.
constexpr int kRegionBackgroundImage = 0x01;
constexpr int kRegionTransparent = 0x02;

// The image types of an export.
constexpr int kImageTypePng = 1;
constexpr int kImageTypeJpeg = 2;
constexpr int kImageTypeGif = 3;

// One stroke action as the stroke queries name it.
struct StrokeId {
    std::int32_t cursorId = 0;
    std::int32_t actionId = 0;
    friend bool operator==(const StrokeId&, const StrokeId&) = default;
};

// The drawing surface of the control and the hub of the system: it owns the
// canvas layer with the ink, the back buffer, the background image, the view
// transform, the writing mode, the pens, the history with its recorder and
// the player. Every operation runs on the user-interface thread.
//
// Canvas pixels are those of the canvas layer (pens, recorded strokes,
// fills, images); view pixels those of the control's window (input packets,
// invalidation, MoveCanvas). The view matrix maps canvas to view:
//     view = c + zoom * (canvas + origin + move - c),  c = view size / 2.
//
// The order of the base classes and of the virtual operations is part of
// the contract.
class WritingView : public PaintCanvas,
                    public TouchListener,
                    public StrokeActionHistroyListener,
                    public ZVPTFileBuilderListener,
                    public ZVPTFileLoaderListener,
                    public PenPropertiesChangedListener,
                    public PenTrackPlayerListener,
                    public ViewTransformCanvas {
public:
    static constexpr int kMinCanvasSize = 64;
    // Canvas and view coordinates stay within +-2^24 pixels: floats hold every
    // whole pixel there, and a pen-track file keeps no point further out.
    static constexpr std::int64_t kMaxCoordinate = std::int64_t{1} << 24;
    static constexpr float kMinZoom = 0.1f;
    static constexpr float kMaxZoom = 100.0f;
    static constexpr gfx::ARGB kDefaultControlColor = 0xFFD3D3D3;
    static constexpr gfx::ARGB kDefaultBackgroundColor = 0xFFFFFFFF;
    static constexpr gfx::ARGB kPenShapeColor = 0x80C0C0C0;
    static constexpr int kDefaultPenType = 14;

    // Not owned; the window must outlive the view. Null: a window that does
    // nothing stands in. No bitmap exists after construction.
    explicit WritingView(WritingWindow* window);
    WritingView(const WritingView&) = delete;
    WritingView& operator=(const WritingView&) = delete;
    ~WritingView() override;

    // ---- PaintCanvas (canvas pixels) --------------------------------------
    bool Reserved(void* argument) override;
    // False in playback mode, without a canvas layer or without an image.
    // On success the view owns the image (the recorded draw-image action
    // keeps it); on failure it stays the caller's.
    bool DrawImage(gfx::Image* image, int srcX, int srcY, int srcWidth, int srcHeight, int x, int y) override;
    void InvalidateRect(gfx::Rect rect) override;
    gfx::Graphics* GetGraphics() override;
    void SetPenShapePath(const gfx::GraphicsPath* path) override;
    void ClearPenShapePath() override;
    int GetWidth() override;
    int GetHeight() override;
    bool GetPixel(int x, int y, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* a) override;
    bool SetPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) override;
    std::unique_ptr<gfx::BitmapData> LockBits(int x, int y, int width, int height, int pixelFormat,
                                              void* buffer) override;
    bool UnlockBits(gfx::BitmapData* data) override;
    void SampleColor(int x, int y, float radius, float* r, float* g, float* b, float* a) override;

    // The view's own operations after those of PaintCanvas.
    // Composes the invalid rectangle (view pixels) into the back buffer and
    // draws it onto the target (a null target: composed only).
    virtual void Paint(gfx::Graphics* target, int left, int top, int right, int bottom);
    virtual void ShowLoadProgress();
    virtual void HideLoadProgress();
    virtual void SetLoadProgress(int value);

    // DrawImage that cannot leak or free twice: on success the image moves
    // into the view (the pointer is null afterwards), else it stays put.
    bool DrawImage(std::unique_ptr<gfx::Image>&& image, int srcX, int srcY, int srcWidth, int srcHeight, int x,
                   int y);

    // ---- TouchListener (view pixels) --------------------------------------
    void OnTouchDown(int cursorId, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                     const TouchContact* contact) override;
    void OnTouchUp(int cursorId, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                   const TouchContact* contact) override;
    void OnTouchMove(int cursorId, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                     const TouchContact* contact) override;

    // ---- StrokeActionHistroyListener --------------------------------------
    bool BeforeAdd(IAction* action) override;
    bool AfterAdd(IAction* action) override;
    void OnUndo() override;
    void OnRedo() override;
    bool OnReplay(IAction* action) override;

    // ---- ZVPTFileBuilderListener / ZVPTFileLoaderListener -----------------
    bool OnBuildBegin() override;
    bool OnBuildHeader(ZVPT_DataHeaderAtom* header) override;
    bool OnBuildContent(ZVPT_ZvpcAtom* content) override;
    bool OnBuildEnd() override;
    void OnLoadBegin() override;
    void OnLoadHeader(ZVPT_DataHeaderAtom* header) override;
    void OnLoadContent(ZVPT_ZvpcAtom* content) override;
    void OnLoadEnd() override;

    // ---- PenPropertiesChangedListener -------------------------------------
    // Takes the pen's whole text as the current pen text and records the change.
    bool OnPenPropertiesChanged(KELMPenProperties* properties) override;

    // ---- PenTrackPlayerListener -------------------------------------------
    // The writing mode follows the player: 1 or 2 enter playback mode, 0 returns
    // to the mode playback started from.
    void OnStatusChanged(std::int32_t status) override;
    void OnProgress(std::int32_t percent) override;
    void OnRedrawBegin() override;
    void OnRedrawEnd() override;
    void OnRedrawProgress(std::int32_t percent) override;

    // ---- ViewTransformCanvas ----------------------------------------------
    bool GetInverseViewMatrix(gfx::Matrix* matrix) override;

    // ---- Canvas and transform ---------------------------------------------
    // Remakes the view-sized back buffer (the window's resize and a first paint).
    void RecreateBackBuffer();
    // Grows the canvas to hold the view and the background image. The image
    // moves with the ink, as the recorded strokes do; only the first layer
    // is made with the image centred.
    void EnsureCanvas();
    // Makes the canvas width x height (both at least 64), centred in the view;
    // the ink and the recorded strokes keep their place in the view. Where
    // that would carry the drawing or the view past kMaxCoordinate, the canvas
    // keeps its origin instead. False when a side is below 64 or the layer
    // cannot be made, a size past the picture limits included (the old canvas
    // then stays as it was).
    bool ResizeCanvas(int width, int height);
    // The window's size in view pixels (negative sizes taken as 0); rebuilds
    // the view matrix.
    void SetViewSize(int width, int height);
    // The resize handler's steps: SetViewSize, RecreateBackBuffer, EnsureCanvas.
    void OnSize(int width, int height);
    // Rebuilds the view matrix and its inverse from zoom (clamped to 0.1..100
    // here), move, canvas origin and view size.
    void UpdateViewMatrix();
    // In place through the inverse matrix; unchanged while there is none.
    void MapViewToCanvas(float* x, float* y) const;
    void MapCanvasToView(float* x, float* y) const;
    // Integer points, rounded to the nearest integer.
    void MapViewToCanvas(int* x, int* y) const;
    void MapCanvasToView(int* x, int* y) const;
    // Pans by a view-pixel offset; nothing in playback mode, for a
    // non-finite offset or for one that would carry the move past
    // kMaxCoordinate. Sets the saved move and records it.
    void MoveCanvas(double dx, double dy);

    // ---- Writing modes and input -------------------------------------------
    // The write-mode steps of a packet (view pixels).
    void PenDown(int cursorId, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                 const TouchContact* contact);
    void PenMove(int cursorId, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                 const TouchContact* contact);
    void PenUp(int cursorId, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
               const TouchContact* contact);
    // The edit-mode steps (view pixels).
    void EditMove(float x, float y);
    void EditUp();
    // The host's WritingMode: leaving playback stops it first; entering it plays.
    void SetWritingMode(int mode);
    // Starts playing, or resumes a paused playback; a live stroke ends first.
    void StartPlayback();
    // Ends playback at once and shows the history through its current action.
    void StopPlayback();

    // ---- Pens ---------------------------------------------------------------
    // Makes a new selected pen of the type (none for a number that names no
    // pen), drops every cursor pen and sets the view-changed flag.
    void SelectPenType(int type);
    // The host's SelectPen: selects and records the change, or redraws.
    void SelectPen(int type);
    // The host's changes of the selected pen's settings: the pen tells the
    // view (OnPenPropertiesChanged), which records the change or restyles.
    void SetPenColor(std::uint32_t argb);
    void SetPenWidth(float fraction);
    // Applies the text's settings and tells the view, changed or not.
    void ChangePenProperties(const std::string& text);

    // ---- Recording, undo and redo --------------------------------------------
    void RecordZoom();
    void RecordMove();
    void RecordInitialState();
    // Records the selected pen's settings (changed ones only, or the whole
    // text); with DataFlag bit 0x04 clear redraws instead. True when recorded.
    bool RecordPenProperties(bool changedOnly);
    // Saved zoom and move back into the view, the current pen text back into the pens.
    void RestoreSavedState();
    void Undo();
    void Redo();
    // Clears the canvas and replays the history through its current action.
    void RedrawFromHistory();
    // Empties the history and redraws; nothing in playback mode.
    void Clear();
    // The strokes walked from the first through the current action.
    std::vector<StrokeId> ListStrokeIds() const;
    // The points (x0, y0, x1, y1, ... in canvas pixels) of the first walked
    // stroke whose cursor id matches (a negative cursorId matches any) and
    // whose action id is actionId; empty for none.
    std::vector<float> GetStrokeTrack(std::int32_t cursorId, std::int32_t actionId) const;
    // Shows only the matching strokes, in the view state and pen settings the
    // history had at their place; -1 in playback mode, else 0.
    int DrawStroke(std::int32_t cursorId, std::int32_t actionId);
    // "%d:" then "%d, %d" pairs joined by "; ".
    std::string ListStrokeIdsText() const;
    // "%d:" then the coordinates as "%4.1f" joined by ", ".
    std::string GetStrokeTrackText(std::int32_t cursorId, std::int32_t actionId) const;

    // ---- Checkpoints ---------------------------------------------------------
    // Snapshots of the canvas and of what a replay reads, taken as the history
    // grows and during redraws; a redraw starts from the nearest one. The
    // budget bounds their pixels (0 turns them off).
    RedrawCheckpoints& GetCheckpoints() { return *m_checkpoints; }
    void SetCheckpointBudget(std::uint64_t bytes);
    // Whether the canvas shows the history through its current action as a
    // redraw would draw it (so a checkpoint may be taken from it).
    bool CanvasShowsHistory() const { return m_canvasShowsHistory; }


    // ---- Painting, the background image, export and the fill -----------------
    // The canvas rectangle in the background colour, through the graphics'
    // current transform.
    void FillCanvasBackground(gfx::Graphics* graphics);
    // The part of the background copy under the rectangle (canvas pixels).
    void DrawBackgroundImage(gfx::Graphics* graphics, int x, int y, int width, int height);
    // Replaces the background image (none clears it; the canvas keeps its
    // size) and grows the canvas to hold it. False in playback mode; on
    // success the view owns the image, on failure it stays the caller's.
    bool SetBackgroundImage(gfx::Image* image);
    // The same without a way to leak or free twice: on success the image
    // moves into the view (the pointer is null afterwards), else it stays put.
    bool SetBackgroundImage(std::unique_ptr<gfx::Image>&& image);
    // The text kept with the background image in a saved file.
    void SetBackgroundSourceText(std::string text) { m_backgroundSourceText = std::move(text); }
    // The view region (x, y, width, height; width and height 0: the view's
    // size) at canvas resolution, with the kRegion* options; null for no
    // canvas, an empty region or one past the picture limits.
    std::unique_ptr<gfx::Bitmap> RenderRegion(int options, int x, int y, int width, int height);
    // RenderRegion written as a kImageType* file (JPEG at quality 100).
    bool SaveImage(const std::string& path, int type, int options, int x, int y, int width, int height);
    // Fills the 4-connected region of the seed pixel (canvas pixels) in the
    // canvas composited over the background colour; the layer becomes that
    // opaque picture. A fill that fills nothing leaves the layer as it was.
    void FillColor(int canvasX, int canvasY, std::uint32_t argb);

    // ---- Track files ------------------------------------------------------------
    // False in playback mode; a stopped playback's canvas is redrawn first.
    bool SaveFile(const std::string& path);
    // False in playback mode. A file that fails its checks changes nothing.
    bool OpenFile(const std::string& path);
    // Seconds since 1970 for the save times; tests inject their own.
    using WallClock = std::function<std::uint64_t()>;
    void SetWallClock(WallClock clock);

    // ---- Fields the control reads and writes ----------------------------------
    WritingWindow* GetWindow() const { return m_window; }
    int GetViewWidth() const { return m_viewWidth; }
    int GetViewHeight() const { return m_viewHeight; }
    int GetCanvasX() const { return m_canvasX; }
    int GetCanvasY() const { return m_canvasY; }
    // The canvas origin in view pixels; rebuilds the view matrix. False, with
    // nothing changed, for an origin that would put the origin, or the origin
    // with the move or the saved move, past kMaxCoordinate.
    bool SetCanvasOrigin(int canvasX, int canvasY);
    int GetCanvasWidth() const { return m_canvasWidth; }
    int GetCanvasHeight() const { return m_canvasHeight; }
    int GetImageOffsetX() const { return m_imageOffsetX; }
    int GetImageOffsetY() const { return m_imageOffsetY; }
    bool IsCanvasMade() const { return m_canvasMade; }
    bool IsBackBufferMade() const { return m_backBufferMade; }
    CanvasLayer* GetCanvasLayer() const { return m_canvas.get(); }
    gfx::Bitmap* GetBackBuffer() const { return m_backBuffer.get(); }

    const gfx::Matrix& GetViewMatrix() const { return m_viewMatrix; }
    float GetZoom() const { return m_zoom; }
    // Store the value and rebuild the view matrix; a non-finite value is
    // refused (false, nothing changes).
    bool SetZoom(float zoom);
    // The move setters refuse, as SetZoom does, a non-finite move and one
    // that would put the move, or the move with the canvas origin, past
    // kMaxCoordinate. The check sees the value as given; the view keeps it
    // as a float.
    float GetMoveX() const { return m_moveX; }
    float GetMoveY() const { return m_moveY; }
    bool SetMove(double moveX, double moveY);
    float GetSavedZoom() const { return m_savedZoom; }
    float GetSavedMoveX() const { return m_savedMoveX; }
    float GetSavedMoveY() const { return m_savedMoveY; }
    // Non-finite values are refused; the saved move as the move is.
    bool SetSavedZoom(float zoom);
    bool SetSavedMove(double moveX, double moveY);

    int GetWritingMode() const { return m_writingMode; }
    int GetSavedWritingMode() const { return m_savedWritingMode; }
    int GetEditCommand() const { return m_editCommand; }
    void SetEditCommand(int command) { m_editCommand = command; }

    std::uint32_t GetDataFlag() const { return m_dataFlags; }
    void SetDataFlag(std::uint32_t flags) { m_dataFlags = flags; }
    bool IsViewChanged() const { return m_viewChanged; }
    void SetViewChanged() { m_viewChanged = true; }
    bool IsHistoryAtStart() const { return m_historyAtStart; }
    const std::string& GetCurrentPenText() const { return m_currentPenText; }

    bool IsRefreshEnabled() const { return m_refreshEnabled; }
    void SetRefreshEnabled(bool on) { m_refreshEnabled = on; }
    bool IsShowBackground() const { return m_showBackground; }
    void SetShowBackground(bool on) { m_showBackground = on; }
    bool IsBackgroundWhiteFont() const { return m_backgroundWhiteFont; }
    void SetBackgroundWhiteFont(bool on) { m_backgroundWhiteFont = on; }
    bool IsShowPenShape() const { return m_showPenShape; }
    void SetShowPenShape(bool on) { m_showPenShape = on; }
    gfx::ARGB GetControlColor() const { return m_controlColor; }
    void SetControlColor(gfx::ARGB argb) { m_controlColor = argb; }
    gfx::ARGB GetBackgroundColor() const { return m_backgroundColor; }
    // Fills replay over the colour of their replay: a new colour leaves the
    // canvas unlike a redraw of a history with fills.
    void SetBackgroundColor(gfx::ARGB argb) {
        m_canvasShowsHistory = m_canvasShowsHistory && argb == m_backgroundColor;
        m_backgroundColor = argb;
    }
    gfx::Image* GetBackgroundImage() const { return m_backgroundImage.get(); }
    const std::string& GetBackgroundSourceText() const { return m_backgroundSourceText; }
    std::uint64_t GetFirstSaveTime() const { return m_firstSaveTime; }

    const std::optional<gfx::GraphicsPath>& GetPenShapePath() const { return m_penShapePath; }
    const gfx::Rect& GetPenShapeBounds() const { return m_penShapeBounds; }

    KELMPenHolder& GetPenHolder() { return m_penHolder; }
    KELMPen* GetSelectedPen() const { return m_penHolder.GetSelectedPen(); }
    StrokeActionHistroy& GetHistory() { return m_history; }
    StrokeActionHistroyHelper* GetRecorder() const { return m_recorder.get(); }
    PenTrackPlayer* GetPlayer() const { return m_player.get(); }
    PressureCurveTable& GetPressureCurve() { return m_pressureCurve; }
    FloodFill& GetFloodFill() { return m_floodFill; }

private:
    friend class WritingViewPlayerCanvas;

    // The last sample of a stroke the view accepted, per cursor.
    struct LiveSample {
        float canvasX;
        float canvasY;
        float pressure;
        float tiltX;
        float tiltY;
        double timeMs;
    };
    // A stroke between its accepted pen-down and its pen-up.
    struct LiveStroke {
        LiveSample last;
        // The stroke's memo, still taking the speeds its pen calls find.
        std::shared_ptr<StrokeMemo> memo;
        std::uint32_t calls = 0;
        CarriedSpeeds speedsAfter;  // as the stroke's previous pen call left them
    };

    bool HasPlayerWorker() const;
    // A playback plays or is paused (its worker has not ended).
    bool IsPlaybackRunning() const;
    // After a recording that may have stopped a playback, shows the whole
    // history rather than a half-played one.
    void FinishPlaybackAfterHistoryChange(bool wasPlaying);
    // The fill pen's template, set before each of its strokes, live or replayed.
    void PrepareFillPen(KELMPen* pen);
    void NotifyTouch(win::WPARAM kind, float viewX, float viewY);
    void ForgetLiveStrokes();
    // The redraw, unless a playback runs: that goes on, and redraws at its end.
    void RedrawOrKeepPlaying();
    // Whether DataFlag records the pen change of that bit now.
    bool RecordsPenChange(std::uint32_t flag) const;
    // A playback sets the pen as it plays, so the host's pen changes made
    // meanwhile go over the pen the host had when it started: each leaves
    // the control as it would have with no playback running.
    void KeepPenBesidePlayback();
    // Before a host's pen change (`change` makes it again) while a playback
    // keeps the host's pen: one that DataFlag does not record is kept, to be
    // made again at the playback's end; one it records stops the playback
    // and puts the host's pen back first, so the history takes it as it
    // would have with no playback.
    void BeforeHostPenChange(std::uint32_t flag, std::function<void()> change);
    // Puts back the pen the host had when the playback started, then makes
    // the changes kept since again.
    void RestorePenBesidePlayback();
    // EnsureCanvas; with centreImage the image is centred in the result.
    void GrowCanvas(bool centreImage);
    // The image centred in a canvas of that size, as it lay under the ink
    // of a file saved with one.
    void CentreImageIn(int canvasWidth, int canvasHeight);
    // Ends the cursor's live stroke with the sample: pen up, recorded, closed.
    // False when no pen could take it (the stroke is closed all the same).
    bool EndLiveStroke(int cursorId, const LiveSample& sample, const TouchContact* contact,
                       const ActionStroke** recorded);
    // A mode that draws nothing ends every live stroke at once.
    void EndLiveStrokes();
    void RedrawSteps();
    void OffsetHistory(int dx, int dy);
    // Whether the origin with the move stays within +-kMaxCoordinate.
    static bool FitsView(std::int64_t originX, std::int64_t originY, double moveX, double moveY);
    // Whether the canvas may take the origin: with the move and the saved
    // move, and with the recorded drawing and the background image moved
    // along, every coordinate stays within +-kMaxCoordinate.
    bool CanMoveCanvasTo(std::int64_t originX, std::int64_t originY) const;
    // The background colour, image and layer over the area (canvas pixels),
    // composed into the scratch bitmap from its top-left corner; false when
    // the scratch cannot be made.
    bool ComposeCanvasArea(const gfx::Rect& area);
    // The same layers, unscaled, into the rectangle of the target (within
    // it), canvas pixel (0, 0) landing on target pixel (canvasLeft, canvasTop).
    void ComposeCanvasPixels(gfx::Bitmap& target, const gfx::Rect& rect, int canvasLeft, int canvasTop) const;
    // Applies a header kept by OnLoadHeader; withContent: the file's strokes
    // follow, and the image goes where it lay under them. False, with
    // nothing changed, when the canvas the strokes need cannot be made.
    bool ApplyLoadedHeader(bool withContent);
    std::uint64_t WallClockNow() const;

    // A loaded file's header, applied with its content, or on its own once
    // the file turns out to have none.
    struct LoadedHeader {
        ZVPT_DataHeaderFields fields;
        std::optional<std::string> penText;
        std::unique_ptr<gfx::Image> image;  // null: the file's image is kept out
        std::vector<std::uint8_t> imageBytes;
        std::string imageText;
    };

    // Live strokes: what the stroke remembers, and the pen input kept with the
    // point just recorded; returns the time to hand the pen (the stored one).
    std::shared_ptr<StrokeMemo> MakeStrokeMemo(KELMPen* pen);
    double KeepPenInput(int cursorId, float penPressure, double timeMs);
    // Around a live stroke's pen call after its pen-down: notes the carried
    // speeds the call finds where another stroke changed them meanwhile.
    void BeforeLivePenCall(LiveStroke& live);
    static void AfterLivePenCall(LiveStroke& live);

    // Replays (see WritingViewCheckpoints.cpp).
    class CheckpointSource final : public PlayerCheckpointSource {
    public:
        explicit CheckpointSource(WritingView* view) : m_view(view) {}
        std::shared_ptr<const PlayerCheckpoint> FindCheckpoint(std::size_t lastIndex, std::uint64_t endTimeMs,
                                                               bool forPlayback, std::size_t* index) override;
        void OnActionRedrawn(std::size_t index) override;

    private:
        WritingView* m_view;
    };
    // The player's Clear: a replay starts.
    void BeginReplay();
    // No replayed stroke is open any more; the pool's pens are free.
    void ResetReplayCursors();
    void RestoreStroke(int cursorId, const std::shared_ptr<const StrokeReplayState>& state);
    void EndReplayStroke(int cursorId);
    // After each pen call of a replayed stroke.
    void AfterReplayCall(int cursorId);
    void RestoreCheckpoint(const std::shared_ptr<const PlayerCheckpoint>& checkpoint);
    // Takes a checkpoint at the position when the replay cost since the
    // previous one reached the interval; the canvas must show the history
    // through that position.
    void ConsiderCheckpoint(std::size_t index);
    void ConsiderLiveCheckpoint(const IAction* action);
    ReplayBase CurrentReplayBase();
    // Fill-pen strokes from now on, and replays of strokes without memo, are
    // cut by another image.
    void OnBackgroundImageChanged();
    // The canvas tiles written since the canvas last equalled m_writtenSince.
    void MarkWritten(const gfx::Rect& canvasRect);
    void MarkAllWritten();

    // The destructor ends the player, the recorder and the layers first; the
    // rest goes in reverse order of declaration: the history after the
    // pen-shape pen, then the texts and the matrices, the pen holder last.

    // link
    WritingWindow* m_window;

    // pens
    KELMPenHolder m_penHolder;

    // geometry (view pixels, except the image offset)
    int m_viewWidth = 0;
    int m_viewHeight = 0;
    int m_canvasX = 0;
    int m_canvasY = 0;
    int m_canvasWidth = 0;
    int m_canvasHeight = 0;
    int m_imageOffsetX = 0;  // canvas pixels
    int m_imageOffsetY = 0;

    // transform
    gfx::Matrix m_viewMatrix;
    std::optional<gfx::Matrix> m_inverseMatrix;
    float m_zoom = 1.0f;
    float m_moveX = 0.0f;
    float m_moveY = 0.0f;
    float m_savedZoom = 1.0f;
    float m_savedMoveX = 0.0f;
    float m_savedMoveY = 0.0f;

    // modes
    int m_writingMode = kWritingModeWrite;
    int m_savedWritingMode = kWritingModeWrite;
    int m_editCommand = kEditCommandMove;
    float m_lastEditX = 0.0f;
    float m_lastEditY = 0.0f;

    // recording
    std::uint32_t m_dataFlags = kDataFlagDefault;
    bool m_viewChanged = false;
    bool m_historyAtStart = true;
    std::string m_currentPenText;
    std::uint64_t m_firstSaveTime = 0;  // seconds since 1970

    // display
    bool m_refreshEnabled = true;
    bool m_showBackground = true;
    bool m_backgroundWhiteFont = false;
    bool m_showPenShape = false;
    gfx::ARGB m_controlColor = kDefaultControlColor;
    gfx::ARGB m_backgroundColor = kDefaultBackgroundColor;

    // history
    StrokeActionHistroy m_history;

    // pen shape
    gfx::Pen m_penShapePen{kPenShapeColor, 1.0f};
    std::optional<gfx::GraphicsPath> m_penShapePath;
    gfx::Rect m_penShapeBounds;  // canvas pixels

    PressureCurveTable m_pressureCurve;

    // layers
    std::unique_ptr<gfx::Bitmap> m_backBuffer;
    std::unique_ptr<gfx::Graphics> m_backBufferGraphics;  // draws on m_backBuffer
    bool m_backBufferMade = false;
    std::unique_ptr<CanvasLayer> m_canvas;
    bool m_canvasMade = false;
    // The canvas area of a paint composed at canvas resolution, kept between
    // paints; it may be larger than the area in use.
    std::unique_ptr<gfx::Bitmap> m_paintScratch;
    std::unique_ptr<gfx::Image> m_backgroundImage;
    std::unique_ptr<gfx::Bitmap> m_backgroundCopy;  // 32bppARGB copy of the image
    std::string m_backgroundSourceText;
    // The image as a file holds it (JPEG), once read or written; empty when
    // not known. Saved unchanged, so that open-save cycles do not degrade it.
    std::vector<std::uint8_t> m_backgroundFileBytes;

    // history and playback
    std::unique_ptr<StrokeActionHistroyHelper> m_recorder;
    WritingWindowPlayerCanvas m_playerCanvasAdapter;
    WritingViewPlayerListener m_playerListenerAdapter;
    std::unique_ptr<PenTrackPlayer> m_player;

    // fill
    FloodFill m_floodFill;

    // track files
    WallClock m_wallClock;
    std::unique_ptr<LoadedHeader> m_loadedHeader;
    bool m_loadFailed = false;  // the file read, but its drawing could not be taken

    // Cursors between an accepted pen-down and their pen-up.
    std::map<int, LiveStroke> m_liveStrokes;

    // Replays and checkpoints.
    // A replayed stroke that remembers its live ink.
    struct ReplayCursor {
        std::shared_ptr<const StrokeMemo> memo;
        KELMPen* pen = nullptr;  // of the pool
        std::size_t poolSlot = 0;
        // Restyled since it was drawn: the pen is a copy of the cursor's pen.
        bool restyled = false;
        bool begun = false;
        std::uint32_t call = 0;       // the next pen call
        std::size_t nextSpeeds = 0;   // into the memo's call speeds
        CarriedSpeeds speedsAfter;    // as its previous pen call left them
    };
    // A pen of the pool that remembered strokes are drawn with, apart from
    // the cursor pens: one per stroke being replayed.
    struct ReplayPen {
        std::unique_ptr<KELMPen> pen;
        std::shared_ptr<const std::string> text;  // the settings last applied
        bool inUse = false;
    };
    // The pen that draws the cursor's replayed point; remembered: the stroke
    // is drawn from its memo.
    KELMPen* GetReplayPen(int cursorId, bool begin, bool* remembered);
    // A free pool pen of the kind with the settings; null when none can be made.
    KELMPen* TakeReplayPen(int penType, const std::shared_ptr<const std::string>& text, std::size_t* slot);
    // A pool pen like the cursor's pen (kind, settings, carry-over) for a
    // restyled stroke; false when none can be made.
    bool RestyledReplayPen(KELMPen& cursorPen, ReplayCursor* cursor);
    void ReleaseReplayCursor(std::map<int, ReplayCursor>::iterator cursor);
    // A pen change that is not recorded: every stroke takes the pen the
    // history and the host give it from now on.
    void RestylePens();
    // Remembers what a restyled stroke was drawn with, once the redraw ends.
    void KeepRestyledMemo(const StrokeMemo& memo, KELMPen* pen);
    void ApplyRestyledMemos();
    std::unique_ptr<RedrawCheckpoints> m_checkpoints;
    std::unique_ptr<CheckpointSource> m_checkpointSource;
    bool m_canvasShowsHistory = true;
    ReplayBase m_replayBase;
    std::map<int, ReplayCursor> m_replayCursors;
    std::vector<ReplayPen> m_replayPool;
    std::shared_ptr<const std::string> m_lastMemoText;
    std::uint64_t m_penStyleGeneration = 0;
    // A restyle made during a playback, redrawn when the playback ends.
    bool m_restylePending = false;
    // The host's pen as a playback found it.
    struct PenBesidePlayback {
        int type = 0;
        std::optional<std::string> text;  // none without a pen of the type
        std::string currentPenText;
    };
    std::optional<PenBesidePlayback> m_penBesidePlayback;
    std::vector<std::function<void()>> m_penChangesDuringPlayback;
    bool m_makingPenChangesAgain = false;
    // Restyled strokes' new memos by their old ones, applied after the redraw.
    std::map<const StrokeReplayState*, std::shared_ptr<const StrokeMemo>> m_restyledMemos;
    // A copy of the background image for the memos of fill-pen strokes; made
    // at the first such stroke over an image, dropped when the image changes.
    std::shared_ptr<gfx::Image> m_templateSnapshot;
    std::uint64_t m_backgroundImageGeneration = 0;
    std::vector<std::uint8_t> m_writtenTiles;
    std::weak_ptr<const RedrawCheckpoint> m_writtenSince;

    // While a pen's properties tell the view of a change, a redraw may
    // replace the selected pen: the old one is kept here, deaf, until no such
    // call is running, since the call returns into it.
    int m_penNotifyDepth = 0;
    std::vector<std::unique_ptr<KELMPen>> m_retiredPens;
};

}  // namespace kelm
