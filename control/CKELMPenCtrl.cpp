// The control object: construction, its window's members, resize, focus,
// drawing, persistence, destruction and the message map.
#include "control/CKELMPenCtrl.h"

#include <mutex>
#include <new>
#include <utility>

#include "control/CKELMPenWindow.h"
#include "control/ControlIdTable.h"
#include "control/ControlMessages.h"
#include "control/InitGDIPlus.h"
#include "control/KELMPenControlIds.h"
#include "control/KELMPenEvents.h"
#include "control/LoadProgressDialog.h"
#include "control/PressureCurveRef.h"
#include "control/PropertyPageControl.h"
#include "input/InputMessages.h"
#include "input/TabletPCDriver.h"
#include "recording/playback/PlayerMessages.h"
#include "view/ViewMessages.h"
#include "view/WritingView.h"
#include "view/WritingViewPlayerCanvas.h"

namespace kelm {

namespace {

constexpr com::DWORD kControlVersion = 0x10000;

// A member that cannot be made stays null and is skipped wherever it is used.
template <class T, class... Args>
std::unique_ptr<T> TryMake(Args&&... args) noexcept {
    try {
        return std::make_unique<T>(std::forward<Args>(args)...);
    } catch (...) {
        return nullptr;
    }
}

// Deletes the member with the member already null, so that whatever its
// destructor sets off finds it gone.
template <class T>
void DeleteMember(std::unique_ptr<T>& member) noexcept {
    std::unique_ptr<T> gone = std::move(member);
    gone.reset();
}

com::IDispatch* FindPageControl(std::int32_t id) {
    CKELMPenCtrl* control = FindControlById(id);
    return control != nullptr ? control->GetIDispatch() : nullptr;
}

}  // namespace

CKELMPenCtrl::CKELMPenCtrl()
    : COleControl(DispatchMapOf(), EventTable(), CLSID_KELMPenCtrl, kKELMPenCtrlMiscStatus),
      m_id(ControlIdTable::Register(this)) {
    // The graphics layer is up before any view exists.
    InitGDIPlus::Module().Acquire();
    m_loadingDialog = TryMake<LoadProgressDialog>();
    // The property pages find the control they edit by its ControlPointer.
    static std::once_flag pagesFindControls;
    std::call_once(pagesFindControls, [] { SetPageControlLookup(&FindPageControl); });
}

CKELMPenCtrl::~CKELMPenCtrl() {
    // A page looking for this control finds nothing from here on.
    ControlIdTable::Unregister(m_id);
    DestroyMembers();
    DeleteMember(m_loadingDialog);
    InitGDIPlus::Module().Release();
}

bool CKELMPenCtrl::BuildMembers() {
    if (m_windowWrapper != nullptr || m_view != nullptr) {
        // The host made the window anew: the members of the old window go
        // first (with its drawing), as when the control is destroyed.
        DestroyMembers();
    }
    com::ControlWindow* window = GetControlWindow();
    m_windowWrapper = TryMake<CKELMPenWindow>(this);
    if (m_windowWrapper != nullptr && window != nullptr) {
        m_windowWrapper->SetWindowHandle(window->GetHandle());
    }
    m_view = TryMake<WritingView>(m_windowWrapper.get());
    if (m_view != nullptr) {
        m_playerCanvas = TryMake<WritingViewPlayerCanvas>(m_view.get());
        if (window != nullptr) {
            m_driver = TryMake<TabletPCDriver>();
            if (m_driver != nullptr && com::FAILED(m_driver->Attach(window->GetHandle(), m_view.get()))) {
                // Without pen input the control still draws, saves, loads and plays.
                DeleteMember(m_driver);
            }
        }
        m_curve = TryMake<PressureCurveRef>(&m_view->GetPressureCurve());
    }
    if (m_loadingDialog != nullptr && window != nullptr) {
        // Hidden: nothing shows it.
        m_loadingDialog->Create(window);
    }
    return true;
}

void CKELMPenCtrl::DestroyMembers() {
    // Events stay quiet while the members go: the view's destructor stops its
    // player, whose status report would otherwise reach the host now.
    const bool wasTearingDown = m_tearingDown;
    m_tearingDown = true;
    DeleteMember(m_curve);
    DeleteMember(m_driver);
    DeleteMember(m_playerCanvas);
    DeleteMember(m_view);
    DeleteMember(m_windowWrapper);
    if (m_loadingDialog != nullptr) {
        m_loadingDialog->DestroyWindow();
    }
    m_tearingDown = wasTearingDown;
}

template <class... Args, class... Given>
void CKELMPenCtrl::Fire(const com::Event<Args...>& event, Given&&... given) {
    if (m_tearingDown) {
        return;
    }
    FireEvent(event, std::forward<Given>(given)...);
}

bool CKELMPenCtrl::IsPlaying() const { return m_view != nullptr && m_view->GetWritingMode() == kWritingModePlayback; }

// ---------------------------------------------------------------------------
// Messages

win::LRESULT CKELMPenCtrl::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case com::WM_CREATE:
            return OnCreate();
        case com::WM_SIZE:
            COleControl::WindowProc(message, wParam, lParam);
            OnSize(static_cast<int>(lParam & 0xFFFF), static_cast<int>((lParam >> 16) & 0xFFFF));
            return 0;
        case com::WM_SETFOCUS:
            COleControl::WindowProc(message, wParam, lParam);
            OnSetFocus();
            return 0;
        case com::WM_KILLFOCUS:
            COleControl::WindowProc(message, wParam, lParam);
            OnKillFocus();
            return 0;
        case WM_PENCTRL_PLAY_STATUS:
            Fire(kOnTrackPlayStatusChanged, static_cast<com::SHORT>(static_cast<std::uint16_t>(lParam)));
            return 0;
        case WM_PENCTRL_PLAY_PROGRESS:
            Fire(kOnTrackPlayProgressChanged, static_cast<com::SHORT>(static_cast<std::uint16_t>(lParam)));
            return 0;
        case WM_PENCTRL_LOAD_PROGRESS:
        case WM_PENCTRL_LOAD_SHOW:
            // The loading dialog stays hidden.
            return 0;
        case WM_PENCTRL_CANVAS_CALL:
            PerformPlayerCanvasCall(m_playerCanvas.get(), wParam, lParam);
            return 0;
        case WM_PENCTRL_PLAYER_NOTIFY:
            OnPlayerNotifyMessage(wParam, lParam);
            return 0;
        case WM_PENCTRL_STROKE_FINISHED:
            Fire(kOnStrokeFinished);
            return 0;
        case WM_PENCTRL_TABLET_PACKETS:
            if (m_driver != nullptr) {
                m_driver->Pump();
            }
            return 0;
        case WM_PENCTRL_TOUCH_NOTIFY:
            OnTouchMessage(wParam, lParam);
            return 0;
        default:
            return COleControl::WindowProc(message, wParam, lParam);
    }
}

com::HRESULT CKELMPenCtrl::InPlaceDeactivate() noexcept {
    if (!IsOwnThread()) {
        return com::RPC_E_WRONG_THREAD;
    }
    // The driver listens to the window's ink; the other members outlive the
    // window and go with the next window or the control.
    DeleteMember(m_driver);
    return COleControl::InPlaceDeactivate();
}

int CKELMPenCtrl::OnCreate() {
    if (COleControl::WindowProc(com::WM_CREATE, 0, 0) == -1) {
        return -1;
    }
    BuildMembers();
    return 0;
}

void CKELMPenCtrl::OnSize(int cx, int cy) {
    if (m_view != nullptr && cx > 0 && cy > 0) {
        m_view->OnSize(cx, cy);
    }
    if (m_driver != nullptr) {
        m_driver->OnSize(cx, cy);
    }
}

void CKELMPenCtrl::OnSetFocus() {
    if (m_driver != nullptr && m_windowWrapper != nullptr) {
        m_driver->OnSetFocus(m_windowWrapper->GetWindowHandle());
    }
}

void CKELMPenCtrl::OnKillFocus() {
    if (m_driver != nullptr && m_windowWrapper != nullptr) {
        m_driver->OnKillFocus(m_windowWrapper->GetWindowHandle());
    }
}

void CKELMPenCtrl::OnTouchMessage(win::WPARAM wParam, win::LPARAM lParam) {
    const auto bits = static_cast<std::uint32_t>(lParam);
    const auto x = static_cast<float>(bits & 0xFFFFu);
    const auto y = static_cast<float>(bits >> 16);
    Fire(kOnTouch, static_cast<com::SHORT>(static_cast<std::uint16_t>(wParam)), x, y);
}

void CKELMPenCtrl::OnPlayerNotifyMessage(win::WPARAM wParam, win::LPARAM lParam) {
    // The view applies a status first, so a host reading WritingMode in its
    // handler sees the new mode.
    if (m_view != nullptr) {
        PerformPlayerNotification(m_view.get(), wParam, lParam);
    }
    const auto value = static_cast<com::SHORT>(static_cast<std::uint16_t>(lParam));
    if (wParam == kPlayerNotifyStatusChanged) {
        Fire(kOnTrackPlayStatusChanged, value);
    } else if (wParam == kPlayerNotifyProgress) {
        Fire(kOnTrackPlayProgressChanged, value);
    }
}

// ---------------------------------------------------------------------------
// Drawing and persistence

void CKELMPenCtrl::OnDraw(gfx::Graphics& graphics, const com::RECT&, const com::RECT& invalid) {
    if (m_view == nullptr) {
        return;
    }
    m_view->Paint(&graphics, invalid.left, invalid.top, invalid.right, invalid.bottom);
}

void CKELMPenCtrl::DoPropExchange(com::PropExchange& px) {
    ExchangeVersion(px, kControlVersion);
    COleControl::DoPropExchange(px);
}

void CKELMPenCtrl::OnResetState() { COleControl::OnResetState(); }

com::HRESULT CKELMPenCtrl::OnProperties() {
    ShowPropertiesPage();
    return com::S_OK;
}

}  // namespace kelm
