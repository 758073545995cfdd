#pragma once

#include "platform/ui/Dialog.h"

namespace kelm {

// The About dialog: the control's name and version and an OK button.
class CAboutDialog : public ui::Dialog {
public:
    CAboutDialog();
    ~CAboutDialog() override;
};

// Runs the About dialog modally over `parent` (may be null); returns IDOK or
// IDCANCEL.
int ShowAboutDialog(win::Window* parent);

}  // namespace kelm
