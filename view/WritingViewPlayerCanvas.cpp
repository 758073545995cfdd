/*
 * Adapts a player's calls onto a WritingView. Each method returns quietly when the view pointer is
 * null; otherwise it writes the view's fields directly or forwards to view methods, and
 * invalidates the window where the change must be painted. For each cursor, stroke calls arrive as
 * Begin, Move, End. Begin is the only one that passes true when asking for the replay pen. Calls
 * that put pixels on the canvas also mark everything as written.
 */
#include "view/WritingViewPlayerCanvas.h"

#include <cmath>

#include "pens/KELMPen.h"
#include "view/WritingView.h"

namespace kelm {

// The canvas is cleared before the saved state is restored and the replay begun, and the repaint
// comes last.
void WritingViewPlayerCanvas::Clear() {
    if (m_view == nullptr || m_view->GetGraphics() == nullptr) {
        return;
    }
    m_view->m_canvas->Clear();
    m_view->MarkAllWritten();
    m_view->RestoreSavedState();
    m_view->BeginReplay();
    m_view->m_window->InvalidateAll();
}

void WritingViewPlayerCanvas::EnableRefresh(bool on) {
    if (m_view != nullptr) {
        m_view->m_refreshEnabled = on;
    }
}

void WritingViewPlayerCanvas::Refresh() {
    if (m_view == nullptr) {
        return;
    }
    m_view->UpdateViewMatrix();
    m_view->m_window->InvalidateAll();
}

void WritingViewPlayerCanvas::Move(float x, float y) {
    // A file's move past the coordinate range is not taken.
    if (m_view == nullptr || !WritingView::FitsView(m_view->m_canvasX, m_view->m_canvasY, x, y)) {
        return;
    }
    // Both move values are stored only together, after FitsView has accepted them against the
    // current canvas position.
    m_view->m_moveX = x;
    m_view->m_moveY = y;
    m_view->UpdateViewMatrix();
    m_view->m_window->InvalidateAll();
    m_view->m_viewChanged = true;
}

void WritingViewPlayerCanvas::Zoom(float zoom) {
    // Any finite value is taken as the zoom, while NaN and infinities are ignored.
    if (m_view == nullptr || !std::isfinite(zoom)) {
        return;
    }
    m_view->m_zoom = zoom;
    m_view->UpdateViewMatrix();
    m_view->m_window->InvalidateAll();
    m_view->m_viewChanged = true;
}

void WritingViewPlayerCanvas::ChangePen(std::int32_t penType) {
    if (m_view != nullptr) {
        m_view->SelectPenType(penType);
    }
}

void WritingViewPlayerCanvas::SetPen(const std::string& text) {
    if (m_view == nullptr) {
        return;
    }
    // The text is applied to the selected pen's properties, which are then synced. The view is
    // marked as changed even when no pen is selected.
    if (KELMPen* pen = m_view->m_penHolder.GetSelectedPen()) {
        pen->GetProperties()->FromString(text);
        m_view->m_penHolder.SyncPenProperties();
    }
    m_view->m_viewChanged = true;
}

void WritingViewPlayerCanvas::StrokeBegin(std::int32_t cursorId, float x, float y, float pressure, float tiltX,
                                          float tiltY, double timeMs, const TouchContact* contact) {
    if (m_view == nullptr) {
        return;
    }
    bool remembered = false;
    // remembered reports whether the pen kept its own template.
    if (KELMPen* pen = m_view->GetReplayPen(cursorId, true, &remembered)) {
        // A replayed fill-pen stroke is cut by a template as it was live: its
        // own where it kept one, else the view's.
        if (!remembered) {
            m_view->PrepareFillPen(pen);
        }
        pen->PenDown(m_view, x, y, pressure, tiltX, tiltY, timeMs, contact);
        m_view->AfterReplayCall(cursorId);
    }
}

void WritingViewPlayerCanvas::StrokeEnd(std::int32_t cursorId, float x, float y, float pressure, float tiltX,
                                        float tiltY, double timeMs, const TouchContact* contact) {
    if (m_view == nullptr) {
        return;
    }
    bool remembered = false;
    if (KELMPen* pen = m_view->GetReplayPen(cursorId, false, &remembered)) {
        pen->PenUp(m_view, x, y, pressure, tiltX, tiltY, timeMs, contact);
    }
    // This runs even when no pen was found for the cursor.
    m_view->EndReplayStroke(cursorId);
}

void WritingViewPlayerCanvas::StrokeMove(std::int32_t cursorId, float x, float y, float pressure, float tiltX,
                                         float tiltY, double timeMs, const TouchContact* contact) {
    if (m_view == nullptr) {
        return;
    }
    bool remembered = false;
    if (KELMPen* pen = m_view->GetReplayPen(cursorId, false, &remembered)) {
        pen->PenMove(m_view, x, y, pressure, tiltX, tiltY, timeMs, contact);
        m_view->AfterReplayCall(cursorId);
    }
}

void WritingViewPlayerCanvas::FillColor(std::int32_t x, std::int32_t y, std::uint32_t argb) {
    if (m_view != nullptr) {
        m_view->FillColor(x, y, argb);
        // Everything is marked written even when the view's fill returned early without changing
        // the canvas.
        m_view->MarkAllWritten();
    }
}

bool WritingViewPlayerCanvas::DrawImage(const std::shared_ptr<gfx::Image>& image, std::int32_t srcX,
                                        std::int32_t srcY, std::int32_t srcW, std::int32_t srcH, std::int32_t x,
                                        std::int32_t y) {
    if (m_view == nullptr || m_view->m_canvas == nullptr || image == nullptr) {
        return false;
    }
    // This draws straight onto the canvas at canvas coordinates, then marks everything written and
    // repaints.
    m_view->m_canvas->DrawImage(image.get(), srcX, srcY, srcW, srcH, x, y);
    m_view->MarkAllWritten();
    m_view->m_window->InvalidateAll();
    return true;
}

void WritingViewPlayerCanvas::RestoreStroke(std::int32_t cursorId,
                                            const std::shared_ptr<const StrokeReplayState>& state) {
    if (m_view != nullptr) {
        m_view->RestoreStroke(cursorId, state);
    }
}

void WritingViewPlayerCanvas::RestoreCheckpoint(const std::shared_ptr<const PlayerCheckpoint>& checkpoint) {
    if (m_view != nullptr) {
        m_view->RestoreCheckpoint(checkpoint);
    }
}

}  // namespace kelm
