/*
 * Implements the action property page. When its dialog is initialised, it looks up the control
 * among the page's objects and keeps it. The About button then shows the About dialog over the
 * page, but only when a control was found.
 */
#include "control/CKELMPenPropActionPage.h"

#include "control/CAboutDialog.h"
#include "control/PropertyPageControl.h"
#include "resources/dialogs/DialogResources.h"

namespace kelm {

com::ComPtr<CKELMPenPropActionPage> CKELMPenPropActionPage::CreateObject() {
    return com::MakeCom<CKELMPenPropActionPage>();
}

CKELMPenPropActionPage::CKELMPenPropActionPage()
    : ui::OlePropertyPage(FindDialogTemplate(IDD_PROPPAGE_ACTION), LoadResourceString(IDS_ACTION_PPG_CAPTION).value_or("")) {}

CKELMPenPropActionPage::~CKELMPenPropActionPage() { GetDialog().Destroy(); }

bool CKELMPenPropActionPage::OnInitDialog() {
    FindControl();
    return true;
}

void CKELMPenPropActionPage::FindControl() { m_control = FindPageControl(GetObjectArray()); }

// Any other command id is ignored.
void CKELMPenPropActionPage::OnCommand(int id) {
    if (id == IDC_BUTTON_ABOUT) {
        OnAboutClicked();
    }
    // IDC_BUTTON_TESTFILE has nothing to do.
}

void CKELMPenPropActionPage::OnAboutClicked() {
    if (m_control) {
        ShowAboutDialog(&GetDialog());
    }
}

}  // namespace kelm
