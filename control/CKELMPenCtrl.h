#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/com/OleControl.h"

namespace kelm {

class CKELMPenWindow;
class LoadProgressDialog;
class PressureCurveRef;
class TouchDriver;
class WritingView;
class WritingViewPlayerCanvas;

// The pen control a host embeds: the one object through which the outside
// world reaches the system. It owns the writing view and what the view needs
// of the windowing side, builds them when its window is created and deletes
// them when it is destroyed; every automation member reaches the drawing
// through the view and answers a fixed value while there is none.
//
// Everything runs on the thread that made the control (apartment-threaded):
// the framework refuses calls from other threads, and the ink and playback
// threads reach the control only through its window's messages.
//
// The getters and setters below are the automation members' own; the
// property pages call them directly on the control they find through
// FindControlById.
class CKELMPenCtrl final : public com::COleControl {
public:
    using SHORT = com::SHORT;
    using LONG = com::LONG;
    using ULONG = com::ULONG;
    using FLOAT = com::FLOAT;

    // What the class factory makes.
    CKELMPenCtrl();
    ~CKELMPenCtrl() override;

    // The dispatch interface _DKELMPenControlLib and the event interface
    // _DKELMPenControlLibEvents: one table each, which Invoke, GetIDsOfNames,
    // the type information and the type library file all read.
    static const com::DispatchMap<CKELMPenCtrl>& DispatchMapOf();
    static const com::MemberTable& EventTable();

    // ---- Properties -----------------------------------------------------------
    // The control's id in the process-wide control table (never an address).
    LONG GetControlPointer() const { return m_id; }
    SHORT GetWritingMode() const;
    void SetWritingMode(SHORT mode);
    SHORT GetEditCommand() const;
    void SetEditCommand(SHORT command);
    ULONG GetDataFlag() const;
    void SetDataFlag(ULONG flags);
    LONG GetCanvasX() const;
    void SetCanvasX(LONG x);
    LONG GetCanvasY() const;
    void SetCanvasY(LONG y);
    LONG GetCanvasWidth() const;
    LONG GetCanvasHeight() const;
    ULONG GetBackgroundColor() const;
    void SetBackgroundColor(ULONG argb);
    ULONG GetPenColor() const;
    void SetPenColor(ULONG argb);
    FLOAT GetPenWidth() const;
    void SetPenWidth(FLOAT width);
    FLOAT GetMoveX() const;
    void SetMoveX(com::GivenFloat moveX);
    FLOAT GetMoveY() const;
    void SetMoveY(com::GivenFloat moveY);
    FLOAT GetZoom() const;
    void SetZoom(FLOAT zoom);
    bool GetIsShowBackground() const;
    void SetIsShowBackground(bool on);
    bool GetIsShowPenShape() const;
    void SetIsShowPenShape(bool on);
    std::string GetPressureCurve() const;
    void SetPressureCurve(const std::string& text);
    bool GetIsBackgroundWhiteFont() const { return true; }
    void SetIsBackgroundWhiteFont(bool on);
    ULONG GetControlColor() const;
    void SetControlColor(ULONG argb);

    // ---- Methods --------------------------------------------------------------
    void AboutBox();
    void ShowPropertiesPage();
    void SelectPen(LONG type);
    void ChangePenProperties(const std::string& props);
    void Clear();
    void MoveCanvas(com::GivenFloat dx, com::GivenFloat dy);
    void ZoomCanvas(FLOAT factor);
    bool CanUndo();
    void Undo();
    bool CanRedo();
    void Redo();
    bool LoadImage(const std::string& file);
    bool LoadPicture(const com::VARIANT& data);
    bool SaveImage(LONG x, LONG y, LONG width, LONG height, SHORT type, LONG options, const std::string& file);
    bool SavePicture(LONG x, LONG y, LONG width, LONG height, SHORT type, LONG options, com::VARIANT* datas);
    bool DrawImage(const com::VARIANT& data, LONG x, LONG y, LONG l, LONG t, LONG w, LONG h);
    void FillColor(LONG x, LONG y, ULONG color);
    bool OpenFile(const std::string& file);
    bool SaveFile(const std::string& file);
    void TrackPlay();
    void TrackStop();
    void TrackPause();
    void TrackNextFrame();
    void TrackPrevFrame();
    void TrackSkip(FLOAT fraction);
    void ShowPressureCurve();
    void MapViewToCanvasXY(LONG* x, LONG* y);
    void MapCanvasToViewXY(LONG* x, LONG* y);
    void SetCanvasSize(LONG width, LONG height);
    std::string GetStrokeTrack(LONG cursorId, LONG index);
    std::string ListStrokeId();
    LONG DrawStroke(LONG cursorId, LONG index);
    void ReDrawAll();

    // ---- The message map --------------------------------------------------------
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
    // The window goes: the input driver attached to it goes first (a call
    // the framework refuses changes nothing).
    com::HRESULT InPlaceDeactivate() noexcept override;

    // The view, while the control has one (tests and the property pages read it).
    WritingView* GetView() const { return m_view.get(); }
    // The property pages the control shows: the main page, then the action page.
    static std::span<const com::CLSID> GetPropPageIDs();
    // Whether an input driver attached to the control's window.
    bool HasDriver() const { return m_driver != nullptr; }
    // The hidden loading dialog (its window exists while the control's does).
    LoadProgressDialog* GetLoadingDialog() const { return m_loadingDialog.get(); }

protected:
    void OnDraw(gfx::Graphics& graphics, const com::RECT& bounds, const com::RECT& invalid) override;
    void DoPropExchange(com::PropExchange& px) override;
    void OnResetState() override;
    com::HRESULT OnProperties() override;
    std::span<const com::CLSID> PropertyPageIds() const override { return GetPropPageIDs(); }

private:
    int OnCreate();
    void OnSize(int cx, int cy);
    void OnSetFocus();
    void OnKillFocus();
    void OnTouchMessage(win::WPARAM wParam, win::LPARAM lParam);
    void OnPlayerNotifyMessage(win::WPARAM wParam, win::LPARAM lParam);

    // Builds the members of a window in their order; tears down the members
    // of an earlier window first.
    bool BuildMembers();
    // Deletes the members in the order of destruction, each nulled first, so
    // that nothing reaches a member while it is being deleted.
    void DestroyMembers();
    // A setter's refusal: playback mode.
    bool IsPlaying() const;
    // The Zoom setter's work, which ZoomCanvas shares.
    void ApplyZoom(float zoom);

    template <class... Args, class... Given>
    void Fire(const com::Event<Args...>& event, Given&&... given);

    std::int32_t m_id;
    std::unique_ptr<TouchDriver> m_driver;
    std::unique_ptr<CKELMPenWindow> m_windowWrapper;
    std::unique_ptr<WritingView> m_view;
    std::unique_ptr<PressureCurveRef> m_curve;
    std::unique_ptr<LoadProgressDialog> m_loadingDialog;
    std::unique_ptr<WritingViewPlayerCanvas> m_playerCanvas;
    // While the members go, their last reports reach no host.
    bool m_tearingDown = false;
};

}  // namespace kelm
