/*
 * Builds the About dialog from its template, shows it modally over a parent and destroys its
 * window on destruction.
 */
#include "control/CAboutDialog.h"

#include "resources/dialogs/DialogResources.h"

namespace kelm {

CAboutDialog::CAboutDialog() : ui::Dialog(FindDialogTemplate(IDD_ABOUTBOX_KELMPENCONTROLLIB)) {}

CAboutDialog::~CAboutDialog() { Destroy(); }

int ShowAboutDialog(win::Window* parent) {
    CAboutDialog dialog;
    return dialog.DoModal(parent);
}

}  // namespace kelm
