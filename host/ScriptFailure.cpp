/*
 * Turns a ScriptFailure into an Error on the engine's stack, adding an hresult string property
 * when one is set, and pushes a RangeError for running out of memory.
 */
#include "host/ScriptFailure.h"

namespace kelm::host {

bool PushFailure(duk_context* ctx, const ScriptFailure& failure) {
    duk_push_error_object_raw(ctx, failure.code, nullptr, 0, "%s",
                              failure.message.c_str());
    if (!failure.hresult.empty()) {
        duk_push_string(ctx, failure.hresult.c_str());
        duk_put_prop_string(ctx, -2, "hresult");
    }
    return false;
}

void PushOutOfMemory(duk_context* ctx) { duk_push_error_object(ctx, DUK_ERR_RANGE_ERROR, "out of memory"); }

}  // namespace kelm::host
