#pragma once

#include <functional>

namespace kelm::ui {

class Dialog;

// What answers a modal dialog in place of a user: called once the dialog is
// up and initialised, from inside its modal loop, on the dialog's thread. It
// may click controls, inject mouse input and pump messages; a dialog it
// leaves open is cancelled (IDCANCEL) when it returns. Without a display and
// without a driver, DoModal answers IDCANCEL at once.
using ModalDriver = std::function<void(Dialog&)>;

// The driver of the calling thread's modal dialogs; an empty one removes it.
void SetModalDriver(ModalDriver driver);
const ModalDriver* GetModalDriver();

// Installs a driver for a scope and puts the previous one back after.
class ScopedModalDriver {
public:
    explicit ScopedModalDriver(ModalDriver driver);
    ~ScopedModalDriver();
    ScopedModalDriver(const ScopedModalDriver&) = delete;
    ScopedModalDriver& operator=(const ScopedModalDriver&) = delete;

private:
    ModalDriver m_previous;
};

}  // namespace kelm::ui
