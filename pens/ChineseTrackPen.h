#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pens/ChineseTrackPenPoint.h"
#include "pens/ChineseTrackPenProperties.h"
#include "pens/KELMPen.h"
#include "pens/TouchTrack.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brushes.h"
#include "platform/gfx/Graphics.h"
#include "strokes/StrokeGenerator.h"

namespace kelm {

// The stroke-recognising brush pen. While the pen is down it shows only a
// provisional trace (round dabs that thin with speed, and a thin centre line)
// in a transparent bitmap of its own, laid over the canvas through
// DrawOverlay. At pen up the trace is wiped and the stroke generator redraws
// the stroke into the canvas as the calligraphic stroke of the best template.
class ChineseTrackPen : public KELMPen {
public:
    using PointList = std::vector<std::unique_ptr<ChineseTrackPenPoint>>;

    ChineseTrackPen();
    ~ChineseTrackPen() override;
    ChineseTrackPen(const ChineseTrackPen&) = delete;
    ChineseTrackPen& operator=(const ChineseTrackPen&) = delete;

    int GetType() const override;
    KELMPenProperties* GetProperties() override { return &m_properties; }
    void TakeWidthAndColor(const KELMPenProperties* other) override;
    int Reserved() override { return 0; }
    void PenDown(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                 const TouchContact* contact) override;
    void PenUp(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
               const TouchContact* contact) override;
    void PenMove(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                 const TouchContact* contact) override;
    void DrawOverlay(gfx::Graphics* graphics, int x, int y, int width, int height) override;

    void AddPoint(PaintCanvas* canvas, float x, float y, double timeMs);
    void EnsureTraceBitmap(int width, int height);
    void DrawTracePath(gfx::Graphics* graphics);

    const PointList& Points() const { return m_points; }
    bool IsDown() const { return m_down; }
    const TouchTrack& Track() const { return m_track; }
    float GetTrackLength() const { return m_trackLength; }
    // The trace as the view would see it (every pixel made current).
    const gfx::Bitmap* TraceBitmap();
    gfx::Rect TraceDirtyRect() const { return m_traceDirty; }
    const StrokeGenerator& Generator() const { return m_generator; }
    StrokeGenerator& Generator() { return m_generator; }
    // Track pieces the last DrawTracePath drew.
    std::size_t GetLastTracePieceCount() const { return m_lastTracePieces; }

private:
    // The trace is cleared in tiles, lazily: a tile that nothing was drawn
    // into since the bitmap was made still holds the allocator's zeroes,
    // which the pen treats as its clear colour, so a new canvas-sized trace
    // costs only the tiles a stroke reaches, and pen-up clears only those.
    enum class TraceTile : std::uint8_t { kUntouched, kClear, kInked };
    // Short, wide tiles: a pixel first written costs its page, and a row of a
    // canvas-wide bitmap fills a page or two, so a tile reaches few rows.
    static constexpr int kTraceTileWidth = 256;
    static constexpr int kTraceTileHeight = 8;
    // Makes the tiles that the device-pixel box reaches clear (if they were
    // untouched) and marks them inked; a box that is not a number reaches all.
    void TouchTrace(double left, double top, double right, double bottom);
    // Writes the clear colour into the untouched tiles within the rectangle.
    void ClearUntouchedTiles(const gfx::Rect& rect);
    void ClearInkedTiles();
    void ForTilesIn(const gfx::Rect& rect, const std::function<void(int, int, TraceTile&)>& visit);
    gfx::Rect TileRect(int tileX, int tileY) const;

    ChineseTrackPenProperties m_properties;
    PointList m_points;
    ChineseTrackPenPoint* m_lastPoint = nullptr;
    bool m_down = false;
    float m_lastX = 0.0f;
    float m_lastY = 0.0f;
    TouchTrack m_track;
    float m_trackLength = 0.0f;
    float m_placedLength = 0.0f;
    double m_lastTime = 0.0;
    gfx::Pen m_traceLinePen{0xFF000000, 1.0f};
    gfx::SolidBrush m_dabBrush{0xFF000000};
    int m_pointCounter = 0;
    std::unique_ptr<gfx::Bitmap> m_traceBitmap;
    std::unique_ptr<gfx::Graphics> m_traceGraphics;
    int m_traceWidth = 0;
    int m_traceHeight = 0;
    int m_tilesAcross = 0;
    int m_tilesDown = 0;
    std::vector<TraceTile> m_tiles;
    gfx::Rect m_traceDirty{0, 0, 0, 0};
    StrokeGenerator m_generator;

    // The first piece the trace line still redraws.
    std::size_t m_traceFrom = 0;
    std::size_t m_lastTracePieces = 0;
    std::vector<gfx::PointF> m_traceChain;
};

}  // namespace kelm
