/*
 * Builds the loading dialog from its template and keeps the loading text it will show; the window
 * itself exists only between Create and Destroy.
 */
#include "control/LoadProgressDialog.h"

#include "resources/dialogs/DialogResources.h"

namespace kelm {

LoadProgressDialog::LoadProgressDialog() : ui::Dialog(FindDialogTemplate(IDD_LOAD_PROGRESS)) {
    // Without the string resource, the text stays empty.
    if (std::optional<std::string> text = LoadResourceString(IDS_LOADING); text) {
        m_text = std::move(*text);
    }
}

LoadProgressDialog::~LoadProgressDialog() { Destroy(); }

bool LoadProgressDialog::Create(win::Window* parent) { return CreateModeless(parent); }

bool LoadProgressDialog::OnInitDialog() {
    SetDlgItemText(IDC_LOAD_TEXT, m_text);
    SetProgressRange(IDC_LOAD_PROGRESS, 0, 100);
    SetProgressPos(IDC_LOAD_PROGRESS, 0);
    return true;
}

}  // namespace kelm
