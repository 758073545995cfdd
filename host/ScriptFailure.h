#pragma once

#include <duktape.h>

#include <string>

namespace kelm::host {

// What went wrong in a step written in C++, raised into the script only once
// every C++ object of the step is gone: the engine unwinds with longjmp.
struct ScriptFailure {
    duk_errcode_t code = DUK_ERR_NONE;
    std::string message;
    std::string hresult;  // "0x...", when an HRESULT is the cause

    bool Failed() const { return code != DUK_ERR_NONE; }
};

// Pushes the failure as an Error that names the script's file and line, not
// ours; returns false so a step can `return PushFailure(...)`.
bool PushFailure(duk_context* ctx, const ScriptFailure& failure);
void PushOutOfMemory(duk_context* ctx);

// A native function made of a step that pushes its result and returns true,
// or leaves the value to throw on top and returns false.
template <bool (*Step)(duk_context*)>
duk_ret_t Guarded(duk_context* ctx) {
    bool pushedResult = false;
    try {
        pushedResult = Step(ctx);
    } catch (...) {
        // No exception may unwind through the engine's frames.
        PushOutOfMemory(ctx);
    }
    if (pushedResult) return 1;
    return duk_throw(ctx);
}

}  // namespace kelm::host
