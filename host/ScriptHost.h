#pragma once

#include <duktape.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/Dispatch.h"

namespace kelm::host {

class HostClock;
class HostedControl;
class HostWatch;
class HostWindow;
class PenQueue;

// Runs a script against pen controls: the globals `control` (the first
// control), `host` and `print`. The script's view of each control goes
// through automation only; its pen strokes go through the control's input
// driver as a tablet's would.
class ScriptHost {
public:
    struct Settings {
        HostWindow* window = nullptr;  // the controls live in it and fill it
        HostClock* clock = nullptr;
        bool onScreen = false;  // a GTK window: snapshots come from the screen
        HostWatch* watch = nullptr;  // told of each stroke's end and each new size, when set
        std::vector<std::string> args;
    };

    static std::unique_ptr<ScriptHost> Create(const Settings& settings);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Creates the first control and binds it to `control`; false with a message.
    bool CreateFirstControl(std::string* message);

    // Compiles and runs the file. Uncaught errors are printed with the file
    // and line; the result is false for them (and for a path that is no
    // readable file), true when the script ended or called host.exit.
    bool RunFile(const std::string& path);
    // Runs a text as a script of that name, as RunFile does.
    bool RunText(const std::string& text, const std::string& name);

    bool ExitRequested() const { return m_exitRequested; }
    // host.exit's code, but 1 for a code of 0 after an error in an event
    // handler (or an event that could not be delivered); 1 after an uncaught
    // error in the script; else 0.
    int ExitCode() const;

    // Lets the script's objects go: controls the script still holds are
    // released here, before the window goes.
    void Shutdown();

    duk_context* Context() const { return m_ctx; }

private:
    ScriptHost() = default;

    static ScriptHost& From(duk_context* ctx);
    static bool Print(duk_context* ctx);
    static bool On(duk_context* ctx);
    static bool Pen(duk_context* ctx);
    static bool Pump(duk_context* ctx);
    static bool Wait(duk_context* ctx);
    static bool Snapshot(duk_context* ctx);
    static bool Exit(duk_context* ctx);
    static bool CreateControl(duk_context* ctx);

    struct Control {
        std::weak_ptr<HostedControl> control;
        std::uint64_t serial = 0;  // tells its events from the other controls'
    };

    void InstallGlobals();
    // Creates a control and pushes its script object; false leaves an error on top.
    bool PushNewControl(std::string* message);
    // The newest control still held; a null control when none is.
    std::shared_ptr<HostedControl> CurrentControl(std::uint64_t* serial = nullptr);
    void OnResize(int width, int height) noexcept;
    void OnEvent(std::uint64_t serial, com::DISPID id, std::vector<com::Variant>& args);
    struct EventCall;
    static duk_ret_t DispatchEvent(duk_context* ctx, const EventCall& call);
    // Prints the error on top of the stack (file:line: message) to stderr.
    void ReportError(const char* context);
    bool IsExitSignal(duk_idx_t index);

    Settings m_settings;
    duk_context* m_ctx = nullptr;
    std::vector<Control> m_controls;
    std::uint64_t m_lastSerial = 0;
    std::unique_ptr<PenQueue> m_pen;
    bool m_exitRequested = false;
    int m_exitCode = 0;
    bool m_failed = false;
};

}  // namespace kelm::host
