// The host's start-up to a created, activated control, and one property set
// from the script, against the same set made directly through Invoke.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>
#include <string>

#include "control/KELMPenControlIds.h"
#include "host/ControlModule.h"
#include "host/HostClock.h"
#include "host/HostWindow.h"
#include "host/HostedControl.h"
#include "host/ScriptHost.h"
#include "platform/win/MessagePump.h"

extern "C" char** environ;

namespace kelm::host {
namespace {

// The control registered for the process alone, once for the whole run.
void Registered() {
    static const bool registered = [] {
        ::setenv("KELM_REGISTRY", "/nonexistent/kelm-bench-registry", 1);
        ::setenv("KELM_URL_LOADING", "0", 1);
        std::string message;
        if (com::FAILED(ControlModule::EnsureRegistered(&message, KELM_PEN_MODULE_PATH))) std::abort();
        return true;
    }();
    (void)registered;
}

struct Hosted {
    HostClock clock;
    HostWindow window;
    std::unique_ptr<ScriptHost> script;

    bool Start() {
        if (!window.CreateTopLevel(800, 600, "bench")) return false;
        ScriptHost::Settings settings;
        settings.window = &window;
        settings.clock = &clock;
        script = ScriptHost::Create(settings);
        std::string message;
        return script != nullptr && script->CreateFirstControl(&message);
    }
};

// In the process: window, script engine, control created by ProgID and
// activated (the module already loaded).
void BM_StartupInProcess(benchmark::State& state) {
    Registered();
    for (auto _ : state) {
        auto hosted = std::make_unique<Hosted>();
        if (!hosted->Start()) state.SkipWithError("no control");
        state.PauseTiming();
        hosted.reset();
        win::PumpMessages();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupInProcess)->Unit(benchmark::kMillisecond);

// kelmpen-host as a user starts it, headless, with an empty script: process
// start, loading, the control created and activated, and the exit.
void RunHostProcess(benchmark::State& state, bool registered) {
    Registered();
    const std::string script = "/tmp/kelm-bench-host-empty.js";
    std::ofstream(script) << "\n";
    const std::string registry = std::getenv("KELM_REGISTRY");
    if (!registered) ::setenv("KELM_REGISTRY", "/nonexistent/kelm/registry", 1);
    for (auto _ : state) {
        pid_t pid = 0;
        char host[] = KELM_HOST_PATH;
        char headless[] = "--headless";
        char* argv[] = {host, headless, const_cast<char*>(script.c_str()), nullptr};
        if (::posix_spawn(&pid, host, nullptr, nullptr, argv, environ) != 0) state.SkipWithError("spawn");
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the host failed");
    }
    ::setenv("KELM_REGISTRY", registry.c_str(), 1);
}
void BM_StartupProcess(benchmark::State& state) { RunHostProcess(state, true); }
void BM_StartupProcessRegisteringPrivately(benchmark::State& state) { RunHostProcess(state, false); }
BENCHMARK(BM_StartupProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupProcessRegisteringPrivately)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kSetsPerCall = 1000;

// Runs `setWidths(n)` of the script, n sets per call, after `setup`.
void RunSetLoop(benchmark::State& state, const char* setup) {
    Registered();
    Hosted hosted;
    if (!hosted.Start()) {
        state.SkipWithError("no control");
        return;
    }
    hosted.script->RunText(setup, "bench.js");
    duk_context* ctx = hosted.script->Context();
    for (auto _ : state) {
        duk_get_global_string(ctx, "setWidths");
        duk_push_int(ctx, kSetsPerCall);
        if (duk_pcall(ctx, 1) != DUK_EXEC_SUCCESS) state.SkipWithError(duk_safe_to_string(ctx, -1));
        duk_pop(ctx);
    }
    state.SetItemsProcessed(state.iterations() * kSetsPerCall);
}

// `control.PenWidth = v` from the script: the proxy, the name, the value's
// conversion and Invoke.
void BM_PenWidthSetFromScript(benchmark::State& state) {
    RunSetLoop(state, "control.SelectPen(1);\n"
                      "function setWidths(n) { for (var i = 0; i < n; i++) control.PenWidth = 0.25 + (i & 7) / 32; }\n");
}
BENCHMARK(BM_PenWidthSetFromScript);

// The same loop with a plain object: the engine's own share.
void BM_PlainPropertySetInScript(benchmark::State& state) {
    RunSetLoop(state, "var plain = {PenWidth: 0};\n"
                      "function setWidths(n) { for (var i = 0; i < n; i++) plain.PenWidth = 0.25 + (i & 7) / 32; }\n");
}
BENCHMARK(BM_PlainPropertySetInScript);

// The peer: the same set made by a C++ host straight through Invoke.
void BM_PenWidthSetThroughInvoke(benchmark::State& state) {
    Registered();
    Hosted hosted;
    if (!hosted.Start()) {
        state.SkipWithError("no control");
        return;
    }
    std::string message;
    std::unique_ptr<HostedControl> hostedControl = HostedControl::Create(
        hosted.window.GetHandle(), 800, 600, [](com::DISPID, std::vector<com::Variant>&) {}, &message);
    if (hostedControl == nullptr) {
        state.SkipWithError(message.c_str());
        return;
    }
    com::IDispatch* control = hostedControl->GetDispatch();
    com::Variant pen(com::LONG{1});
    com::DISPPARAMS select{&pen, nullptr, 1, 0};
    control->Invoke(dispid::SelectPen, com::IID_NULL, 0, com::DISPATCH_METHOD, &select, nullptr, nullptr, nullptr);
    com::DISPID put = com::DISPID_PROPERTYPUT;
    int i = 0;
    for (auto _ : state) {
        for (int k = 0; k < kSetsPerCall; ++k, ++i) {
            com::Variant width(com::DOUBLE{0.25 + (i & 7) / 32.0});
            com::DISPPARAMS params{&width, &put, 1, 1};
            control->Invoke(dispid::PenWidth, com::IID_NULL, 0, com::DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                            nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSetsPerCall);
}
BENCHMARK(BM_PenWidthSetThroughInvoke);

}  // namespace
}  // namespace kelm::host
