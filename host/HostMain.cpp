// kelmpen-host: runs a script against the pen control in a window.
#include <cstdio>
#include <memory>
#include <string>

#include "host/ControlModule.h"
#include "host/HostClock.h"
#include "host/HostOptions.h"
#include "host/HostWatch.h"
#include "host/HostWindow.h"
#include "host/ScriptHost.h"
#include "platform/com/Creation.h"
#include "platform/win/Backend.h"
#include "platform/win/MessagePump.h"
#include "platform/win/Messages.h"

using namespace kelm;

int main(int argc, char** argv) {
    host::HostOptions options;
    std::string message;
    if (!host::HostOptions::Parse(argc, argv, &options, &message)) {
        std::fprintf(stderr, "kelmpen-host: %s\n%s", message.c_str(), host::HostOptions::Usage());
        return 2;
    }
    if (options.help || options.version) {
        std::fputs(options.help ? host::HostOptions::Help() : host::HostOptions::Version(), stdout);
        return 0;
    }
    host::HostClock clock;
    const win::BackendKind backend =
        win::InitBackend(options.headless ? win::BackendRequest::Headless : win::BackendRequest::Auto);
    const bool onScreen = backend == win::BackendKind::Gtk;

    if (com::FAILED(host::ControlModule::EnsureRegistered(&message))) {
        std::fprintf(stderr, "kelmpen-host: %s\n", message.c_str());
        return 1;
    }
    int code = 0;
    {
        host::HostWindow window;
        // Shown once the control has painted, so the window never appears empty.
        window.SetShownAtCreation(false);
        // --size counts the screen's units; the window counts its pixels.
        const int scale = win::DisplayScale();
        if (!window.CreateTopLevel(options.width * scale, options.height * scale, "KELMPen")) {
            std::fprintf(stderr, "kelmpen-host: cannot make the window\n");
            return 1;
        }
        // Only a window on a screen is looked at.
        const std::unique_ptr<host::HostWatch> watch = onScreen ? host::HostWatch::FromEnvironment(window) : nullptr;
        host::ScriptHost::Settings settings;
        settings.window = &window;
        settings.clock = &clock;
        settings.onScreen = onScreen;
        settings.watch = watch.get();
        settings.args = options.args;
        std::unique_ptr<host::ScriptHost> script = host::ScriptHost::Create(settings);
        if (script == nullptr) {
            std::fprintf(stderr, "kelmpen-host: cannot start the script engine\n");
            return 1;
        }
        if (!script->CreateFirstControl(&message)) {
            std::fprintf(stderr, "kelmpen-host: %s\n", message.c_str());
            return 1;
        }
        // On the screen before the script runs: a script that writes for a
        // while before it pumps would leave the window empty meanwhile.
        window.ShowPainted();
        if (watch != nullptr) watch->Shown();
        const bool ran = script->RunFile(options.script);
        win::PumpMessages();
        // A window left open is the user's to write in until it is closed.
        if (ran && onScreen && !options.exitAfterScript && !script->ExitRequested() && !window.IsClosed()) {
            // Said, since a script that has done all it shows could seem hung.
            const std::size_t slash = options.script.find_last_of('/');
            const std::string name = slash == std::string::npos ? options.script : options.script.substr(slash + 1);
            std::printf("%s has finished; the window stays open until you close it.\n", name.c_str());
            std::fflush(stdout);
            win::RunMessageLoop();
        }
        code = ran ? script->ExitCode() : 1;
        script->Shutdown();
        win::PumpMessages();
    }
    win::PumpMessages();
#if !defined(__SANITIZE_ADDRESS__)
    // Under LeakSanitizer the module stays until the process ends: once
    // unloaded, its globals are no longer scanned, so what it keeps for the
    // life of the process (its control id table, made once and never
    // destroyed) would be reported as leaked, from code no longer mapped.
    com::CoFreeUnusedLibraries();
#endif
    return code;
}
