#pragma once

#include "control/CPressureCurveView.h"
#include "platform/ui/Dialog.h"

namespace kelm {

class PressureCurveRef;

// The modal pressure-curve editor: the editing view, a "使用曲线" check box
// that turns the curve on or off, "保存" to store the edited curve and
// "取消" to leave it as it was.
class CPressureCurveDialog : public ui::Dialog {
public:
    CPressureCurveDialog();
    ~CPressureCurveDialog() override;

    // Gives the dialog and its view the curve; with one, the view may hold up
    // to 16 points and starts from the curve's.
    void SetCurveRef(PressureCurveRef* curveRef);

    CPressureCurveView& GetView() { return m_view; }
    bool IsInitialized() const { return m_initialized; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;

private:
    void OnUseCurveClicked();

    CPressureCurveView m_view;
    PressureCurveRef* m_curveRef = nullptr;
    bool m_initialized = false;
};

// Runs the editor modally over `parent` (may be null) on the curve (may be
// null: the editor then edits and stores nothing); returns IDOK or IDCANCEL,
// -1 when the dialog cannot be made.
int ShowPressureCurveDialog(win::Window* parent, PressureCurveRef* curveRef);

}  // namespace kelm
