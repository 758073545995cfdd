// Shows the control's dialogs one after another and writes a PNG of each into
// the folder given as the argument: on a display (run it under xvfb-run) as
// GTK draws them, elsewhere as the headless windows compose them.
#include <cstdio>
#include <filesystem>
#include <string>

#include "control/CAboutDialog.h"
#include "control/CPressureCurveDialog.h"
#include "control/PressureCurveRef.h"
#include "platform/ui/ModalDriver.h"
#include "platform/win/Backend.h"
#include "platform/win/MessagePump.h"
#include "tools/dialog-shots/DialogShots.h"

namespace kelm::shots {

bool Snapshot(ui::Dialog& dialog, const std::filesystem::path& path) {
    // Long enough for GTK to map and draw the window.
    win::PumpFor(std::chrono::milliseconds(win::CurrentBackend() == win::BackendKind::Gtk ? 400 : 0));
    dialog.UpdateWindow();
    const bool saved = dialog.SaveSnapshotPng(path.string());
    std::printf("%s %s\n", saved ? "wrote" : "could not write", path.string().c_str());
    return saved;
}

int Run(const std::filesystem::path& folder) {
    win::InitBackend(win::BackendRequest::Auto);
    std::filesystem::create_directories(folder);
    int failures = 0;

    PressureCurveTable table;
    PressureCurveRef curve(&table);
    curve.FromText("(0 0), (0.3 0.6), (0.7 0.85), (1 1)");
    {
        ui::ScopedModalDriver driver(
            [&](ui::Dialog& dialog) { failures += !Snapshot(dialog, folder / "pressure-curve-editor.png"); });
        ShowPressureCurveDialog(nullptr, &curve);
    }
    {
        ui::ScopedModalDriver driver(
            [&](ui::Dialog& dialog) { failures += !Snapshot(dialog, folder / "about.png"); });
        ShowAboutDialog(nullptr);
    }
    failures += ShowPropertyFrame(folder);
    return failures == 0 ? 0 : 1;
}

}  // namespace kelm::shots

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    return kelm::shots::Run(argv[1]);
}
