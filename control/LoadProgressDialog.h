#pragma once

#include <string>

#include "platform/ui/Dialog.h"

namespace kelm {

// The loading dialog: a line of text and a progress bar in a hidden window
// that the control makes with its own window and ends with it. Nothing shows
// it or moves its bar.
class LoadProgressDialog : public ui::Dialog {
public:
    LoadProgressDialog();
    ~LoadProgressDialog() override;

    // The hidden window, owned by `parent` (the control's window).
    bool Create(win::Window* parent);
    void DestroyWindow() { Destroy(); }

    const std::string& GetText() const { return m_text; }

protected:
    bool OnInitDialog() override;

private:
    std::string m_text;
};

}  // namespace kelm
