// The automation methods but the image transfers. Methods leave the
// persistent state as it is.
#include <cmath>

#include "control/CAboutDialog.h"
#include "control/CKELMPenCtrl.h"
#include "control/CPressureCurveDialog.h"
#include "control/KELMPenControlIds.h"
#include "control/PropertyPageFactories.h"
#include "pens/KELMPen.h"
#include "pens/KELMPenProperties.h"
#include "platform/com/ComPtr.h"
#include "platform/gfx/Numeric.h"
#include "platform/ui/PropertyFrame.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/playback/PenTrackPlayer.h"
#include "recording/trackfile/ZVPT_FileByteStream.h"
#include "view/WritingView.h"

namespace kelm {

// The dialogs are modal and hold a reference on the control while they run,
// so a host that lets the control go from inside one leaves it alive until
// the dialog returns.
void CKELMPenCtrl::AboutBox() {
    const com::ComPtr<com::IDispatch> self(GetIDispatch());
    ShowAboutDialog(GetControlWindow());
}

std::span<const com::CLSID> CKELMPenCtrl::GetPropPageIDs() {
    static constexpr com::CLSID kPages[] = {CLSID_KELMPenPropPage, CLSID_KELMPenPropActionPage};
    return kPages;
}

void CKELMPenCtrl::ShowPropertiesPage() {
    const com::ComPtr<com::IDispatch> self(GetIDispatch());
    com::IUnknown* objects[] = {self.Get()};
    const std::span<const com::CLSID> pages = GetPropPageIDs();
    const ModulePropertyPagesScope modulePages;
    ui::OleCreatePropertyFrame(GetControlWindow(), 10, 10, "KELMPen ", 1, objects, static_cast<com::ULONG>(pages.size()),
                               pages.data(), AmbientLocaleID());
}

void CKELMPenCtrl::ShowPressureCurve() {
    const com::ComPtr<com::IDispatch> self(GetIDispatch());
    // Owned by the control's window, as a dialog made without a parent is by
    // the active window: it opens over it and stays above it while it runs.
    ShowPressureCurveDialog(GetControlWindow(), m_curve.get());
}

void CKELMPenCtrl::SelectPen(LONG type) {
    if (m_view != nullptr) {
        m_view->SelectPen(type);
    }
}

void CKELMPenCtrl::ChangePenProperties(const std::string& props) {
    if (m_view != nullptr) {
        m_view->ChangePenProperties(props);
    }
}

void CKELMPenCtrl::Clear() {
    if (m_view != nullptr) {
        m_view->Clear();
    }
}

void CKELMPenCtrl::MoveCanvas(com::GivenFloat dx, com::GivenFloat dy) {
    if (m_view != nullptr) {
        m_view->MoveCanvas(dx.given, dy.given);
    }
}

void CKELMPenCtrl::ZoomCanvas(FLOAT factor) {
    if (m_view == nullptr || !std::isfinite(factor)) {
        return;
    }
    // The product in double, saturated to the float range: no overflow to
    // infinity, which the zoom would refuse.
    ApplyZoom(gfx::DoubleToFloatSaturating(static_cast<double>(m_view->GetZoom()) * factor));
}

bool CKELMPenCtrl::CanUndo() {
    const StrokeActionHistroyHelper* recorder = m_view != nullptr ? m_view->GetRecorder() : nullptr;
    return recorder != nullptr && recorder->CanUndo();
}

void CKELMPenCtrl::Undo() {
    if (m_view != nullptr) {
        m_view->Undo();
    }
}

bool CKELMPenCtrl::CanRedo() {
    const StrokeActionHistroyHelper* recorder = m_view != nullptr ? m_view->GetRecorder() : nullptr;
    return recorder != nullptr && recorder->CanRedo();
}

void CKELMPenCtrl::Redo() {
    if (m_view != nullptr) {
        m_view->Redo();
    }
}

void CKELMPenCtrl::FillColor(LONG x, LONG y, ULONG color) {
    if (m_view == nullptr || IsPlaying()) {
        return;
    }
    m_view->FillColor(x, y, color);
    // Recorded whatever the data flags say and whatever the fill did.
    if (StrokeActionHistroyHelper* recorder = m_view->GetRecorder()) {
        recorder->RecordFillColor(x, y, color);
    }
}

// A page's script names files only: the byte stream's names for the standard
// streams would have it block the window on the host's standard input, or
// write into the host's output.
bool CKELMPenCtrl::OpenFile(const std::string& file) {
    return m_view != nullptr && !ZVPT_IsStandardStreamPath(file) && m_view->OpenFile(file);
}

bool CKELMPenCtrl::SaveFile(const std::string& file) {
    return m_view != nullptr && !ZVPT_IsStandardStreamPath(file) && m_view->SaveFile(file);
}

void CKELMPenCtrl::TrackPlay() {
    // The worker reports its own start, through the message loop.
    if (m_view != nullptr && m_view->GetPlayer() != nullptr) {
        m_view->StartPlayback();
    }
}

void CKELMPenCtrl::TrackStop() {
    if (m_view != nullptr) {
        m_view->StopPlayback();
    }
}

void CKELMPenCtrl::TrackPause() {
    // The status report comes back through the control's window at once, so
    // the host hears OnTrackPlayStatusChanged before this returns.
    if (PenTrackPlayer* player = m_view != nullptr ? m_view->GetPlayer() : nullptr) {
        player->Pause();
    }
}

void CKELMPenCtrl::TrackNextFrame() {
    if (PenTrackPlayer* player = m_view != nullptr ? m_view->GetPlayer() : nullptr) {
        player->NextFrame();
    }
}

void CKELMPenCtrl::TrackPrevFrame() {
    if (PenTrackPlayer* player = m_view != nullptr ? m_view->GetPlayer() : nullptr) {
        player->PrevFrame();
    }
}

void CKELMPenCtrl::TrackSkip(FLOAT fraction) {
    PenTrackPlayer* player = m_view != nullptr ? m_view->GetPlayer() : nullptr;
    if (player != nullptr && std::isfinite(fraction)) {
        player->SkipTo(fraction);
    }
}

void CKELMPenCtrl::MapViewToCanvasXY(LONG* x, LONG* y) {
    if (m_view != nullptr && x != nullptr && y != nullptr) {
        m_view->MapViewToCanvas(x, y);
    }
}

void CKELMPenCtrl::MapCanvasToViewXY(LONG* x, LONG* y) {
    if (m_view != nullptr && x != nullptr && y != nullptr) {
        m_view->MapCanvasToView(x, y);
    }
}

void CKELMPenCtrl::SetCanvasSize(LONG width, LONG height) {
    // The layer refuses a side below 64 and a size past the picture limits,
    // keeping the old canvas.
    if (m_view != nullptr) {
        m_view->ResizeCanvas(width, height);
    }
}

std::string CKELMPenCtrl::GetStrokeTrack(LONG cursorId, LONG index) {
    return m_view != nullptr ? m_view->GetStrokeTrackText(cursorId, index) : std::string();
}

std::string CKELMPenCtrl::ListStrokeId() {
    return m_view != nullptr ? m_view->ListStrokeIdsText() : std::string();
}

CKELMPenCtrl::LONG CKELMPenCtrl::DrawStroke(LONG cursorId, LONG index) {
    return m_view != nullptr ? m_view->DrawStroke(cursorId, index) : 0;
}

void CKELMPenCtrl::ReDrawAll() {
    if (m_view == nullptr || m_view->GetCanvasLayer() == nullptr) {
        return;
    }
    m_view->GetCanvasLayer()->Clear();
    if (PenTrackPlayer* player = m_view->GetPlayer()) {
        player->RedrawAll();
    }
    m_view->UpdateViewMatrix();
    m_view->GetWindow()->InvalidateAll();
}

}  // namespace kelm
