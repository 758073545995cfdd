/*
 * Runs the modal pressure-curve editor. SetCurveRef has to come before DoModal, so the view holds
 * the curve's points when the dialog opens. The check box switches the view's enabled state, and
 * OK stores the view's points before closing.
 */
#include "control/CPressureCurveDialog.h"

#include "control/PressureCurveRef.h"
#include "resources/dialogs/DialogResources.h"

namespace kelm {

CPressureCurveDialog::CPressureCurveDialog() : ui::Dialog(FindDialogTemplate(IDD_PRESSURE_CURVE)) {
    SubclassDlgItem(IDC_PRESSURE_CURVE_VIEW, &m_view);
}

CPressureCurveDialog::~CPressureCurveDialog() { Destroy(); }

void CPressureCurveDialog::SetCurveRef(PressureCurveRef* curveRef) {
    m_curveRef = curveRef;
    m_view.SetCurveRef(curveRef);
    if (curveRef != nullptr) {
        m_view.SetMaxCount(PressureCurveTable::kMaxPoints);
        m_view.LoadPoints();
    }
}

bool CPressureCurveDialog::OnInitDialog() {
    // The check box starts from the view's enabled state.
    CheckDlgButton(IDC_USE_CURVE, m_view.IsEnabled());
    m_initialized = true;
    return true;
}

void CPressureCurveDialog::OnOK() {
    // The points are stored only here, so closing any other way leaves the curve unchanged.
    m_view.StorePoints();
    EndDialog(ui::IDOK);
}

void CPressureCurveDialog::OnCommand(int id) {
    if (id == IDC_USE_CURVE) {
        OnUseCurveClicked();
        return;
    }
    // Every other command goes to the base dialog.
    ui::Dialog::OnCommand(id);
}

void CPressureCurveDialog::OnUseCurveClicked() { m_view.SetEnabled(IsDlgButtonChecked(IDC_USE_CURVE)); }

int ShowPressureCurveDialog(win::Window* parent, PressureCurveRef* curveRef) {
    // Lives on the stack only for the modal run; its destructor destroys the window.
    CPressureCurveDialog dialog;
    dialog.SetCurveRef(curveRef);
    return dialog.DoModal(parent);
}

}  // namespace kelm
