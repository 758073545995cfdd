/*
 * Collects a stroke while the pen is down, shows a provisional trace of it, and hands the
 * collected points to the stroke generator at pen up. PenMove extends a quadratic track through
 * the midpoints of successive samples and places points along its arc length, each a tenth of the
 * last dab's width (clamped to 10..800) after the previous one, with interpolated times. Each
 * point paints a round dab, and the recent part of the centre line, into a canvas-sized trace
 * bitmap. The bitmap's 256x8 tiles go from untouched to clear to inked, so only tiles a stroke
 * reaches are ever cleared. DrawOverlay composites the inked tiles onto the view, and PenUp wipes
 * them before the generator draws the final stroke.
 */
#include "pens/ChineseTrackPen.h"

#include <algorithm>
#include <cmath>

#include "pens/PenType.h"
#include "pens/SafeNumbers.h"
#include "pens/TrackMeasure.h"
#include "pens/UnionRect.h"
#include "platform/gfx/Compositor.h"
#include "platform/gfx/Matrix.h"
#include "view/PaintCanvas.h"

namespace kelm {

namespace {

constexpr gfx::ARGB kTraceClear = 0x00FFFFFF;

// The inverted colour at half intensity, alpha kept.
gfx::ARGB TraceLineColor(std::uint32_t c) {
    // Example: opaque red 0xFFFF0000 gives r 0, g 127, b 127, so 0xFF007F7F.
    const std::uint32_t a = (c >> 24) & 0xFF;
    const std::uint32_t r = (255 - ((c >> 16) & 0xFF)) / 2;
    const std::uint32_t g = (255 - ((c >> 8) & 0xFF)) / 2;
    const std::uint32_t b = (255 - (c & 0xFF)) / 2;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

float StepOf(const ChineseTrackPenPoint* point) {
    const float width = point ? point->GetDabWidth() : 0.0f;
    // A missing point, a NaN width or a width under 10 all give 10; the negated comparison also
    // catches NaN.
    if (!(width >= 10.0f)) return 10.0f;
    return width > 800.0f ? 800.0f : width;
}

}  // namespace

// The generator keeps a pointer to the member properties, which is why copying the pen is deleted.
ChineseTrackPen::ChineseTrackPen() { m_generator.SetProperties(&m_properties); }

ChineseTrackPen::~ChineseTrackPen() = default;

int ChineseTrackPen::GetType() const { return kPenTypeChineseTrack; }

void ChineseTrackPen::TakeWidthAndColor(const KELMPenProperties* other) {
    if (!other) return;
    m_properties.TakeWidthFraction(other->GetWidth());
    m_properties.TakeColor(other->GetColor());
    m_generator.SetProperties(&m_properties);
}

void ChineseTrackPen::PenDown(PaintCanvas* canvas, float x, float y, float, float, float, double timeMs,
                              const TouchContact*) {
    // A rejected position leaves the pen up, so later moves and the up are ignored until a valid
    // down arrives.
    if (!IsSaneSamplePosition(x, y)) return;
    if (!std::isfinite(timeMs)) timeMs = 0.0;
    // The last stroke's points are dropped here, not at pen up, so Points() and the generator's
    // input stay readable after the stroke ends.
    m_points.clear();
    m_lastPoint = nullptr;
    m_track.ClearSegments();
    m_traceFrom = 0;
    m_trackLength = 0.0f;
    m_placedLength = 0.0f;
    m_pointCounter = 0;
    m_lastTime = timeMs;
    // AddPoint runs while m_lastPoint is null and m_placedLength is 0, so the first point has no
    // previous point and arc position 0.
    AddPoint(canvas, x, y, timeMs);
    m_lastX = x;
    m_lastY = y;
    m_track.MoveTo(x, y);
    m_down = true;
}

void ChineseTrackPen::PenMove(PaintCanvas* canvas, float x, float y, float, float, float, double timeMs,
                              const TouchContact*) {
    if (!m_down) return;
    if (!IsSaneSamplePosition(x, y)) return;
    if (!std::isfinite(timeMs)) timeMs = m_lastTime;
    // Each quad has the last sample as control and ends at the midpoint of the last and current
    // samples, so the track stays half a sample behind the pen.
    m_track.AddQuadTo(m_lastX, m_lastY, (m_lastX + x) / 2.0f, (m_lastY + y) / 2.0f);
    TrackMeasure measure(&m_track);
    m_trackLength = measure.GetLength();
    if (m_trackLength > 0.0f && m_trackLength > m_placedLength) {
        float remaining = m_trackLength - m_placedLength;
        double dt = timeMs - m_lastTime;
        float step = StepOf(m_lastPoint);
        // Each pass advances by remaining / n, which is step / 10. Example: 25 px left with a 20
        // px dab gives n 12.5 and points 2 px apart, until less than 2 px remains.
        float n = remaining / step * 10.0f;
        while (n >= 1.0f) {
            const float f = 1.0f / n;
            const float placed = m_placedLength + f * remaining;
            // Past float precision the arc length stops moving: go no further.
            if (!(placed > m_placedLength)) break;
            m_placedLength = placed;
            // Time is split in proportion to the length placed, so the points' times rise steadily
            // from the last time towards this sample's.
            const double dtStep = f * dt;
            gfx::PointF point;
            gfx::PointF tangent;
            // When GetPointAt fails, length and time still advance but no point is made.
            if (measure.GetPointAt(m_placedLength, &point, &tangent)) AddPoint(canvas, point.X, point.Y, m_lastTime + dtStep);
            dt = dt - dtStep;
            m_lastTime = m_lastTime + dtStep;
            remaining = m_trackLength - m_placedLength;
            step = StepOf(m_lastPoint);
            n = remaining / step * 10.0f;
        }
    }
    m_lastX = x;
    m_lastY = y;
    m_lastTime = timeMs;
}

void ChineseTrackPen::PenUp(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY,
                            double timeMs, const TouchContact* contact) {
    // A pen-up without a stroke (the input driver can send one) changes
    // nothing: running the generator again would paint the last stroke twice.
    if (!m_down) return;
    // The up position goes through the same placement as a move, so it is on the track before the
    // generator sees the points.
    PenMove(canvas, x, y, pressure, tiltX, tiltY, timeMs, contact);
    m_down = false;
    if (canvas) canvas->ClearPenShapePath();
    // Only inked tiles are wiped, and the stroke's dirty area is repainted, so the trace
    // disappears before the final stroke is drawn.
    if (m_traceGraphics) {
        ClearInkedTiles();
        if (canvas) canvas->InvalidateRect(m_traceDirty);
    }
    if (canvas) m_generator.Generate(canvas, m_points);
}

void ChineseTrackPen::DrawOverlay(gfx::Graphics* graphics, int x, int y, int width, int height) {
    if (!graphics || !m_traceBitmap) return;
    gfx::Matrix transform;
    graphics->GetTransform(&transform);
    // Identity scale and shear with integer offsets put bitmap pixels one to one on device pixels.
    const bool wholePixels = transform.M11() == 1.0f && transform.M12() == 0.0f && transform.M21() == 0.0f &&
                             transform.M22() == 1.0f && transform.OffsetX() == std::floor(transform.OffsetX()) &&
                             transform.OffsetY() == std::floor(transform.OffsetY());
    if (!wholePixels || graphics->GetCompositingMode() != gfx::CompositingMode::SourceOver) {
        // Scaled, or copied as it is: every pixel of the rectangle counts.
        ClearUntouchedTiles({x, y, width, height});
        graphics->DrawImage(*m_traceBitmap, x, y, x, y, width, height);
        return;
    }
    // Drawn over, pixel for pixel: tiles without ink are transparent and
    // change nothing, so only runs of inked tiles are drawn.
    const gfx::Rect wanted{x, y, width, height};
    // Negative y clamps to row 0, and y past the bitmap clamps to m_tilesDown, so the loop does
    // nothing.
    const int firstRow = std::clamp(y / kTraceTileHeight, 0, m_tilesDown);
    for (int ty = firstRow; ty < m_tilesDown && std::int64_t{ty} * kTraceTileHeight < std::int64_t{y} + height; ++ty) {
        int tx = 0;
        while (tx < m_tilesAcross) {
            if (m_tiles[static_cast<std::size_t>(ty) * m_tilesAcross + tx] != TraceTile::kInked) {
                ++tx;
                continue;
            }
            // A run of adjacent inked tiles becomes one DrawImage call clipped to the wanted
            // rectangle; e.g. tiles 2..4 of a 2000-px-wide row cover x 512 up to 1280.
            const int start = tx;
            while (tx < m_tilesAcross && m_tiles[static_cast<std::size_t>(ty) * m_tilesAcross + tx] == TraceTile::kInked) {
                ++tx;
            }
            const gfx::Rect first = TileRect(start, ty);
            const gfx::Rect last = TileRect(tx - 1, ty);
            const std::int64_t left = std::max<std::int64_t>(first.X, wanted.X);
            const std::int64_t top = std::max<std::int64_t>(first.Y, wanted.Y);
            const std::int64_t right = std::min<std::int64_t>(last.X + last.Width, std::int64_t{wanted.X} + wanted.Width);
            const std::int64_t bottom =
                std::min<std::int64_t>(first.Y + first.Height, std::int64_t{wanted.Y} + wanted.Height);
            if (right > left && bottom > top) {
                graphics->DrawImage(*m_traceBitmap, static_cast<int>(left), static_cast<int>(top), static_cast<int>(left),
                                    static_cast<int>(top), static_cast<int>(right - left),
                                    static_cast<int>(bottom - top));
            }
        }
    }
}

const gfx::Bitmap* ChineseTrackPen::TraceBitmap() {
    // Every untouched tile is cleared so that a direct reader sees the clear colour everywhere.
    if (m_traceBitmap) ClearUntouchedTiles({0, 0, m_traceWidth, m_traceHeight});
    return m_traceBitmap.get();
}

void ChineseTrackPen::AddPoint(PaintCanvas* canvas, float x, float y, double timeMs) {
    // A point exactly on the last point is dropped, so repeated samples add no zero-length dab.
    if (m_lastPoint && m_lastPoint->GetX() == x && m_lastPoint->GetY() == y) return;
    // The point takes the arc length placed so far and links back to the last point.
    auto point = std::make_unique<ChineseTrackPenPoint>(x, y, m_placedLength, timeMs, m_properties.GetW(),
                                                        m_lastPoint, this, &m_properties);
    point->SetNumber(m_pointCounter++);
    ChineseTrackPenPoint* added = point.get();
    m_points.push_back(std::move(point));

    const int width = canvas ? canvas->GetWidth() : 0;
    const int height = canvas ? canvas->GetHeight() : 0;
    // Any change of canvas size makes a new bitmap, dropping the old trace. A null canvas asks for
    // 0x0, which EnsureTraceBitmap ignores.
    if (!m_traceBitmap || m_traceWidth != width || m_traceHeight != height) EnsureTraceBitmap(width, height);

    if (m_traceGraphics) {
        // The shape is computed first so the dab's radius is known: its tiles must be made clear
        // before anything is drawn into them.
        added->ComputeShape();
        const double radius = added->GetRadius();
        TouchTrace(added->GetX() - radius, added->GetY() - radius, added->GetX() + radius, added->GetY() + radius);
        const gfx::Rect r = added->DrawDab(m_traceGraphics.get(), m_dabBrush);
        // The first dab starts the dirty rectangle; later dabs widen it and redraw the recent
        // centre line over themselves.
        if (m_points.size() == 1) {
            m_traceDirty = r;
        } else {
            DrawTracePath(m_traceGraphics.get());
            UnionRect(&m_traceDirty, m_traceDirty, r);
        }
        if (r.Width > 0 && r.Height > 0 && canvas) canvas->InvalidateRect(r);
    }
    m_lastPoint = added;
}

void ChineseTrackPen::EnsureTraceBitmap(int width, int height) {
    // A 1x1 or empty size keeps the current bitmap. Because the stored size still differs,
    // AddPoint asks again at the next point.
    if (width <= 1 && height <= 1) return;
    std::unique_ptr<gfx::Bitmap> bitmap = gfx::Bitmap::Create(width, height);
    std::unique_ptr<gfx::Graphics> graphics = gfx::Graphics::FromImage(bitmap.get());
    if (graphics) {
        graphics->SetSmoothingMode(gfx::SmoothingMode::HighQuality);
        graphics->SetCompositingQuality(gfx::CompositingQuality::HighQuality);
        graphics->SetPixelOffsetMode(gfx::PixelOffsetMode::HighQuality);
    } else {
        // Without graphics the bitmap is dropped too, so a null m_traceGraphics is the one test
        // for a usable trace.
        bitmap.reset();
    }
    m_traceGraphics = std::move(graphics);
    m_traceBitmap = std::move(bitmap);
    m_traceWidth = m_traceBitmap ? width : 0;
    m_traceHeight = m_traceBitmap ? height : 0;
    // Cleared tile by tile as strokes reach them.
    m_tilesAcross = (m_traceWidth + kTraceTileWidth - 1) / kTraceTileWidth;
    m_tilesDown = (m_traceHeight + kTraceTileHeight - 1) / kTraceTileHeight;
    m_tiles.assign(static_cast<std::size_t>(m_tilesAcross) * static_cast<std::size_t>(m_tilesDown),
                   TraceTile::kUntouched);
}

gfx::Rect ChineseTrackPen::TileRect(int tileX, int tileY) const {
    const int x = tileX * kTraceTileWidth;
    const int y = tileY * kTraceTileHeight;
    // Tiles on the right and bottom edges are trimmed to the bitmap.
    return {x, y, std::min(kTraceTileWidth, m_traceWidth - x), std::min(kTraceTileHeight, m_traceHeight - y)};
}

void ChineseTrackPen::ForTilesIn(const gfx::Rect& rect, const std::function<void(int, int, TraceTile&)>& visit) {
    // Clipped to the bitmap in 64 bits, so a box beyond int range still visits only existing
    // tiles. Subtracting 1 from right and bottom makes those edges exclusive.
    const std::int64_t left = std::max<std::int64_t>(rect.X, 0);
    const std::int64_t top = std::max<std::int64_t>(rect.Y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{rect.X} + rect.Width, m_traceWidth);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{rect.Y} + rect.Height, m_traceHeight);
    if (right <= left || bottom <= top) return;
    const int tx0 = static_cast<int>(left / kTraceTileWidth), tx1 = static_cast<int>((right - 1) / kTraceTileWidth);
    const int ty0 = static_cast<int>(top / kTraceTileHeight), ty1 = static_cast<int>((bottom - 1) / kTraceTileHeight);
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) visit(tx, ty, m_tiles[static_cast<std::size_t>(ty) * m_tilesAcross + tx]);
    }
}

void ChineseTrackPen::TouchTrace(double left, double top, double right, double bottom) {
    if (!m_traceGraphics) return;
    // Antialiasing and the line's width reach a little past the shapes.
    constexpr double kReach = 3.0;
    gfx::Rect box{0, 0, m_traceWidth, m_traceHeight};
    // A NaN or inverted box fails this test and keeps the whole bitmap as its box.
    if (left <= right && top <= bottom) {
        // The clamps keep floor and ceil within int range, and the widths are capped at 2e9 for
        // the same reason.
        const auto clamp = [](double v) { return std::clamp(v, -1.0e9, 1.0e9); };
        const double x0 = std::floor(clamp(left - kReach)), y0 = std::floor(clamp(top - kReach));
        const double x1 = std::ceil(clamp(right + kReach)), y1 = std::ceil(clamp(bottom + kReach));
        box = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::min(x1 - x0, 2.0e9)),
               static_cast<int>(std::min(y1 - y0, 2.0e9))};
    }
    ForTilesIn(box, [this](int tx, int ty, TraceTile& tile) {
        // Only an untouched tile is cleared before its first ink. Clear or inked tiles keep their
        // pixels.
        if (tile == TraceTile::kUntouched) {
            const gfx::Rect r = TileRect(tx, ty);
            gfx::FillSolid(*m_traceBitmap, r.X, r.Y, r.Width, r.Height, kTraceClear);
        }
        tile = TraceTile::kInked;
    });
}

void ChineseTrackPen::ClearUntouchedTiles(const gfx::Rect& rect) {
    ForTilesIn(rect, [this](int tx, int ty, TraceTile& tile) {
        if (tile != TraceTile::kUntouched) return;
        const gfx::Rect r = TileRect(tx, ty);
        gfx::FillSolid(*m_traceBitmap, r.X, r.Y, r.Width, r.Height, kTraceClear);
        // Marked clear rather than inked, so DrawOverlay skips it and pen up does not wipe it.
        tile = TraceTile::kClear;
    });
}

void ChineseTrackPen::ClearInkedTiles() {
    for (int ty = 0; ty < m_tilesDown; ++ty) {
        for (int tx = 0; tx < m_tilesAcross; ++tx) {
            TraceTile& tile = m_tiles[static_cast<std::size_t>(ty) * m_tilesAcross + tx];
            if (tile != TraceTile::kInked) continue;
            const gfx::Rect r = TileRect(tx, ty);
            gfx::FillSolid(*m_traceBitmap, r.X, r.Y, r.Width, r.Height, kTraceClear);
            tile = TraceTile::kClear;
        }
    }
}

void ChineseTrackPen::DrawTracePath(gfx::Graphics* graphics) {
    m_traceLinePen.SetColor(TraceLineColor(m_properties.GetColor()));
    m_trackLength = TrackMeasure(&m_track).GetLength();
    // Redrawing the whole track at every point would cost the square of the
    // stroke's length. Only the pieces near the newest dab are drawn again:
    // far enough back that the dab cannot cover the line, and each piece still
    // drawn over many times, so the line looks as it would.
    const float window = static_cast<float>(std::max(m_properties.GetW(), 1)) + 8.0f;
    const std::size_t count = m_track.GetSegmentCount();
    const std::size_t from = m_track.FindPiece(m_trackLength - window, nullptr);
    // m_traceFrom only moves forward, so a piece once left behind is never redrawn. An index at or
    // past the count leaves it unchanged.
    if (from < count) m_traceFrom = std::max(m_traceFrom, from);
    m_lastTracePieces = count - m_traceFrom;
    // The pieces join end to end: one chain of cubics draws them all.
    std::vector<gfx::PointF>& chain = m_traceChain;
    chain.clear();
    for (std::size_t i = m_traceFrom; i < count; ++i) {
        const TrackSegment& piece = m_track.GetSegment(i);
        const gfx::PointF p0 = piece.Start();
        const gfx::PointF c = piece.Control();
        const gfx::PointF p1 = piece.End();
        if (chain.empty()) chain.push_back(p0);
        // Each quadratic piece becomes the identical cubic, with controls two thirds of the way to
        // the quadratic control; e.g. p0 (0,0), c (3,0), p1 (3,3) gives (2,0) and (3,1).
        chain.push_back({(p0.X + 2.0f * c.X) / 3.0f, (p0.Y + 2.0f * c.Y) / 3.0f});
        chain.push_back({(2.0f * c.X + p1.X) / 3.0f, (2.0f * c.Y + p1.Y) / 3.0f});
        chain.push_back(p1);
    }
    // Fewer than four points means no piece. The curve lies within its control points, so their
    // bounds, widened by TouchTrace's reach, cover every pixel the line draws.
    if (chain.size() >= 4) {
        double left = chain[0].X, top = chain[0].Y, right = left, bottom = top;
        for (const gfx::PointF& p : chain) {
            left = std::min<double>(left, p.X);
            top = std::min<double>(top, p.Y);
            right = std::max<double>(right, p.X);
            bottom = std::max<double>(bottom, p.Y);
        }
        TouchTrace(left, top, right, bottom);
        graphics->DrawBeziers(m_traceLinePen, chain.data(), static_cast<int>(chain.size()));
    }
}

}  // namespace kelm
