#pragma once

#include <duktape.h>

#include <memory>
#include <string>

#include "platform/com/Dispatch.h"

namespace kelm::host {

// Pushes a script object for an automation object: `obj.Name` reads a
// property, `obj.Name = v` writes it and `obj.Name(args...)` calls a method,
// all through GetIDsOfNames and Invoke. A failed Invoke throws an Error whose
// message and `hresult` carry the HRESULT in hex. A method with parameters by
// reference or out-only returns {result, <param>: value, ...}; the script
// passes values for by-reference parameters and nothing for out-only ones.
//
// The script object holds a reference to `dispatch` and keeps `owner` alive
// until the engine collects it. `label` names the object in messages.
void PushDispatchObject(duk_context* ctx, com::IDispatch* dispatch, std::shared_ptr<void> owner,
                        const std::string& label);

}  // namespace kelm::host
