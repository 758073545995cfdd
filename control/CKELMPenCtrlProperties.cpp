// The automation properties. Every setter marks the persistent state as
// changed, also when it refuses the value or there is no view.
#include <cmath>

#include "control/CKELMPenCtrl.h"
#include "control/PressureCurveRef.h"
#include "pens/KELMPen.h"
#include "pens/KELMPenProperties.h"
#include "view/WritingView.h"

namespace kelm {

// Without a view each getter here reports a neutral value: 0 for the numbers and colours, 1.0 for
// the zoom and false for the switches.
CKELMPenCtrl::SHORT CKELMPenCtrl::GetWritingMode() const {
    return m_view != nullptr ? static_cast<SHORT>(m_view->GetWritingMode()) : SHORT{0};
}

void CKELMPenCtrl::SetWritingMode(SHORT mode) {
    if (m_view != nullptr) {
        // Leaving playback stops it first; entering it starts it.
        m_view->SetWritingMode(mode);
    }
    SetModifiedFlag();
}

CKELMPenCtrl::SHORT CKELMPenCtrl::GetEditCommand() const {
    return m_view != nullptr ? static_cast<SHORT>(m_view->GetEditCommand()) : SHORT{0};
}

// Only the move and zoom commands reach the view; any other value is dropped, yet the state is
// still marked as changed.
void CKELMPenCtrl::SetEditCommand(SHORT command) {
    if (m_view != nullptr && (command == kEditCommandMove || command == kEditCommandZoom)) {
        m_view->SetEditCommand(command);
    }
    SetModifiedFlag();
}

CKELMPenCtrl::ULONG CKELMPenCtrl::GetDataFlag() const { return m_view != nullptr ? m_view->GetDataFlag() : 0; }

// The flags go to the view unchecked.
void CKELMPenCtrl::SetDataFlag(ULONG flags) {
    if (m_view != nullptr) {
        m_view->SetDataFlag(flags);
    }
    SetModifiedFlag();
}

CKELMPenCtrl::LONG CKELMPenCtrl::GetCanvasX() const { return m_view != nullptr ? m_view->GetCanvasX() : 0; }

void CKELMPenCtrl::SetCanvasX(LONG x) {
    if (m_view != nullptr) {
        // Shows at the next paint; an origin past the coordinate range is refused.
        m_view->SetCanvasOrigin(x, m_view->GetCanvasY());
    }
    SetModifiedFlag();
}

CKELMPenCtrl::LONG CKELMPenCtrl::GetCanvasY() const { return m_view != nullptr ? m_view->GetCanvasY() : 0; }

// Pairs the new Y with the view's current X, so each of the two setters changes one coordinate of
// the origin.
void CKELMPenCtrl::SetCanvasY(LONG y) {
    if (m_view != nullptr) {
        m_view->SetCanvasOrigin(m_view->GetCanvasX(), y);
    }
    SetModifiedFlag();
}

CKELMPenCtrl::LONG CKELMPenCtrl::GetCanvasWidth() const { return m_view != nullptr ? m_view->GetCanvasWidth() : 0; }

CKELMPenCtrl::LONG CKELMPenCtrl::GetCanvasHeight() const {
    return m_view != nullptr ? m_view->GetCanvasHeight() : 0;
}

CKELMPenCtrl::ULONG CKELMPenCtrl::GetBackgroundColor() const {
    return m_view != nullptr ? m_view->GetBackgroundColor() : 0;
}

// Ignored during playback; an accepted colour invalidates the whole window so it shows at the next
// paint.
void CKELMPenCtrl::SetBackgroundColor(ULONG argb) {
    if (m_view != nullptr && !IsPlaying()) {
        m_view->SetBackgroundColor(argb);
        m_view->GetWindow()->InvalidateAll();
    }
    SetModifiedFlag();
}

// Read from the selected pen's properties, as 0xAARRGGBB (the property page converts it as such);
// 0 when no pen is selected.
CKELMPenCtrl::ULONG CKELMPenCtrl::GetPenColor() const {
    KELMPen* pen = m_view != nullptr ? m_view->GetSelectedPen() : nullptr;
    return pen != nullptr ? pen->GetProperties()->GetColor() : 0;
}

void CKELMPenCtrl::SetPenColor(ULONG argb) {
    if (m_view != nullptr) {
        m_view->SetPenColor(argb);
    }
    SetModifiedFlag();
}

CKELMPenCtrl::FLOAT CKELMPenCtrl::GetPenWidth() const {
    KELMPen* pen = m_view != nullptr ? m_view->GetSelectedPen() : nullptr;
    return pen != nullptr ? pen->GetProperties()->GetWidth() : 0.0f;
}

// A non-finite width is refused here and never reaches the view.
void CKELMPenCtrl::SetPenWidth(FLOAT width) {
    if (m_view != nullptr && std::isfinite(width)) {
        m_view->SetPenWidth(width);
    }
    SetModifiedFlag();
}

CKELMPenCtrl::FLOAT CKELMPenCtrl::GetMoveX() const { return m_view != nullptr ? m_view->GetMoveX() : 0.0f; }

// Refused during playback and whenever the view's SetMove refuses the pair. Once accepted, the
// window is repainted, the new X becomes the saved move together with the saved Y (not the current
// Y), and the move is recorded.
void CKELMPenCtrl::SetMoveX(com::GivenFloat moveX) {
    if (m_view != nullptr && !IsPlaying() && m_view->SetMove(moveX.given, m_view->GetMoveY())) {
        m_view->GetWindow()->InvalidateAll();
        m_view->SetSavedMove(moveX.given, m_view->GetSavedMoveY());
        m_view->RecordMove();
    }
    SetModifiedFlag();
}

CKELMPenCtrl::FLOAT CKELMPenCtrl::GetMoveY() const { return m_view != nullptr ? m_view->GetMoveY() : 0.0f; }

void CKELMPenCtrl::SetMoveY(com::GivenFloat moveY) {
    if (m_view != nullptr && !IsPlaying() && m_view->SetMove(m_view->GetMoveX(), moveY.given)) {
        m_view->GetWindow()->InvalidateAll();
        m_view->SetSavedMove(m_view->GetSavedMoveX(), moveY.given);
        m_view->RecordMove();
    }
    SetModifiedFlag();
}

CKELMPenCtrl::FLOAT CKELMPenCtrl::GetZoom() const { return m_view != nullptr ? m_view->GetZoom() : 1.0f; }

// Shares ApplyZoom with ZoomCanvas; only this property setter marks the state as changed.
void CKELMPenCtrl::SetZoom(FLOAT zoom) {
    ApplyZoom(zoom);
    SetModifiedFlag();
}

void CKELMPenCtrl::ApplyZoom(float zoom) {
    // A non-finite zoom is refused by the view; rebuilding the matrix clamps
    // a finite one to 0.1..100.
    if (m_view == nullptr || IsPlaying() || !m_view->SetZoom(zoom)) {
        return;
    }
    // The saved zoom is read back from the view rather than taken from the argument, so it is the
    // value the view kept.
    m_view->GetWindow()->InvalidateAll();
    m_view->SetViewChanged();
    m_view->SetSavedZoom(m_view->GetZoom());
    m_view->RecordZoom();
}

bool CKELMPenCtrl::GetIsShowBackground() const { return m_view != nullptr && m_view->IsShowBackground(); }

// Invalidates the whole window after the switch.
void CKELMPenCtrl::SetIsShowBackground(bool on) {
    if (m_view != nullptr) {
        m_view->SetShowBackground(on);
        m_view->GetWindow()->InvalidateAll();
    }
    SetModifiedFlag();
}

bool CKELMPenCtrl::GetIsShowPenShape() const { return m_view != nullptr && m_view->IsShowPenShape(); }

// No invalidation here, unlike the background switch.
void CKELMPenCtrl::SetIsShowPenShape(bool on) {
    if (m_view != nullptr) {
        m_view->SetShowPenShape(on);
    }
    SetModifiedFlag();
}

std::string CKELMPenCtrl::GetPressureCurve() const { return m_curve != nullptr ? m_curve->ToText() : std::string(); }

void CKELMPenCtrl::SetPressureCurve(const std::string& text) {
    if (m_curve != nullptr) {
        // A malformed text is not applied; the setter reports nothing.
        m_curve->FromText(text);
    }
    SetModifiedFlag();
}

void CKELMPenCtrl::SetIsBackgroundWhiteFont(bool on) {
    if (m_view != nullptr) {
        m_view->SetBackgroundWhiteFont(on);
    }
    SetModifiedFlag();
}

CKELMPenCtrl::ULONG CKELMPenCtrl::GetControlColor() const {
    return m_view != nullptr ? m_view->GetControlColor() : 0;
}

// Like the background colour: refused during playback, and an accepted colour invalidates the
// whole window.
void CKELMPenCtrl::SetControlColor(ULONG argb) {
    if (m_view != nullptr && !IsPlaying()) {
        m_view->SetControlColor(argb);
        m_view->GetWindow()->InvalidateAll();
    }
    SetModifiedFlag();
}

}  // namespace kelm
