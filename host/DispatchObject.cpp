/*
 * Exposes an automation object to Duktape scripts as a proxy whose get and set traps turn each
 * property name into an Invoke call. PushDispatchObject builds a plain target holding a heap
 * Binding (the interface, its MemberCatalog, the owner and a label) and a finalizer that frees it,
 * then wraps that target in a proxy. GetTrap reads properties, or hands back a bound function for
 * a method, which CallMember invokes later; SetTrap writes properties. Every trap resolves names
 * through Lookup and reports a failure as a ScriptFailure passed to PushFailure.
 */
#include "host/DispatchObject.h"

#include <new>
#include <string_view>
#include <vector>

#include "host/JsVariant.h"
#include "host/MemberCatalog.h"
#include "host/ScriptFailure.h"
#include "platform/com/ComPtr.h"

namespace kelm::host {

using namespace com;

namespace {

// Hidden symbols keep these properties out of reach of script code, so only the functions here can
// read the binding and a method's target and member.
constexpr const char* kBindingKey = DUK_HIDDEN_SYMBOL("binding");
constexpr const char* kTargetKey = DUK_HIDDEN_SYMBOL("target");
constexpr const char* kMemberKey = DUK_HIDDEN_SYMBOL("member");

// Everything one script object needs. It is owned by the target object and deleted only in
// FinalizeTarget, so `owner` stays alive until then.
struct Binding {
    Binding(IDispatch* d, std::shared_ptr<void> o, std::string l)
        : dispatch(d), catalog(d), owner(std::move(o)), label(std::move(l)) {}
    ComPtr<IDispatch> dispatch;
    MemberCatalog catalog;
    std::shared_ptr<void> owner;
    std::string label;
};

// Reads the raw Binding pointer off the object at `target`. The result is null once FinalizeTarget
// has cleared it, and every caller checks for that before use.
Binding* BindingOf(duk_context* ctx, duk_idx_t target) {
    duk_get_prop_string(ctx, target, kBindingKey);
    auto* binding = static_cast<Binding*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    return binding;
}

duk_ret_t FinalizeTarget(duk_context* ctx) {
    delete BindingOf(ctx, 0);
    // Storing null after the delete means any later read of the property sees null rather than a
    // freed pointer.
    duk_push_pointer(ctx, nullptr);
    duk_put_prop_string(ctx, 0, kBindingKey);
    return 0;
}

// Builds an Error reading `label.name failed: <hresult text>`, with the server's description
// appended in parentheses when it gave one. The description is copied before ClearExcepInfo is run
// on the info.
ScriptFailure InvokeScriptFailure(const Binding& binding, std::string_view name, HRESULT hr, EXCEPINFO* info) {
    ScriptFailure failure;
    failure.code = DUK_ERR_ERROR;
    failure.hresult = HResultText(hr);
    failure.message = binding.label + "." + std::string(name) + " failed: " + failure.hresult;
    if (info != nullptr && info->bstrDescription != nullptr) {
        failure.message += " (" + Utf8FromBstr(info->bstrDescription) + ")";
    }
    ClearExcepInfo(info);
    return failure;
}

bool IsProbe(std::string_view key) {
    // Names the engine and common script idioms look up on any object.
    return key == "toString" || key == "valueOf" || key == "toJSON" || key == "then" || key == "inspect" ||
           key == "constructor";
}

// Finds the member named by the key at `keyIndex`; pushes undefined and
// returns null for probes and symbols.
const MemberCatalog::Member* Lookup(duk_context* ctx, Binding& binding, duk_idx_t keyIndex, ScriptFailure* failure,
                                    bool* probe) {
    *probe = false;
    // Duktape symbols also count as strings, which is why the second test is needed. Both kinds
    // are treated as probes and answered with undefined.
    if (!duk_is_string(ctx, keyIndex) || duk_is_symbol(ctx, keyIndex)) {
        *probe = true;
        return nullptr;
    }
    duk_size_t length = 0;
    const char* key = duk_get_lstring(ctx, keyIndex, &length);
    const std::string_view name(key, length);
    const MemberCatalog::Member* member = binding.catalog.Find(name);
    // An unknown name that is a probe returns quietly. Any other unknown name leaves a
    // ReferenceError in `failure` while null is returned, so callers tell the two cases apart by
    // `probe` and `failure`.
    if (member == nullptr) {
        if (IsProbe(name)) {
            *probe = true;
        } else {
            failure->code = DUK_ERR_REFERENCE_ERROR;
            failure->message = binding.label + " has no member '" + std::string(name) + "'";
        }
    }
    return member;
}

// Runs as the function GetTrap made for a method. Its target and member are read back from the
// function's own hidden properties, and the stack beneath them holds the script's arguments.
bool CallMember(duk_context* ctx) {
    const duk_idx_t argCount = duk_get_top(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kTargetKey);
    Binding* binding = BindingOf(ctx, -1);
    duk_get_prop_string(ctx, -2, kMemberKey);
    const auto* member = static_cast<const MemberCatalog::Member*>(duk_get_pointer(ctx, -1));
    // Pops the function, the target and the member pointer, leaving only the arguments.
    duk_pop_3(ctx);
    ScriptFailure failure;
    if (binding == nullptr || member == nullptr) {
        failure.code = DUK_ERR_ERROR;
        failure.message = "the object was released";
        return PushFailure(ctx, failure);
    }
    try {
        // Storage for every argument; the call's array refers into it.
        std::vector<Variant> values;
        // At most one entry per parameter plus one per extra argument can be added, so filling the
        // vector never reallocates.
        values.reserve(static_cast<std::size_t>(argCount) + member->params.size());
        std::vector<bool> byRef;
        std::vector<std::size_t> reported;  // indices into values, parallel to the params that report back
        std::vector<const MemberCatalog::Param*> reportedParams;
        duk_idx_t next = 0;
        std::string error;
        const auto readNext = [&](Variant* out) {
            if (!ReadVariant(ctx, next, out, &error)) {
                failure.code = DUK_ERR_TYPE_ERROR;
                failure.message = binding->label + "." + member->name + ": argument " + std::to_string(next + 1) +
                                  ": " + error;
                return false;
            }
            ++next;
            return true;
        };
        // Parameters are filled in order. One that takes a value consumes the next argument, and
        // the loop stops at the first such parameter with no argument left; an out-only parameter
        // consumes nothing and gets an empty Variant. Example: params (a takes a value, b
        // out-only) with the single argument 7 give values [7, empty], with b passed by reference
        // and reported.
        for (const MemberCatalog::Param& param : member->params) {
            if (param.takesValue && next >= argCount) break;
            Variant value;
            if (param.takesValue && !readNext(&value)) break;
            values.push_back(std::move(value));
            byRef.push_back(param.returnsValue);
            if (param.returnsValue) {
                reported.push_back(values.size() - 1);
                reportedParams.push_back(&param);
            }
        }
        // Arguments beyond the declared parameters are passed by value and never reported.
        while (!failure.Failed() && next < argCount) {
            Variant value;
            if (!readNext(&value)) break;
            values.push_back(std::move(value));
            byRef.push_back(false);
        }
        if (!failure.Failed()) {
            // Last argument first.
            std::vector<VARIANT> args(values.size());
            // DISPPARAMS lists arguments last first, so values[i] lands at args[n-1-i]. A
            // by-reference slot points at values[i], which is where the value Invoke writes back
            // is read from afterwards.
            for (std::size_t i = 0; i < values.size(); ++i) {
                VARIANT& arg = args[values.size() - 1 - i];
                if (byRef[i]) {
                    VariantInit(&arg);
                    arg.vt = VT_VARIANT | VT_BYREF;
                    arg.pvarVal = &values[i];
                } else {
                    arg = values[i];
                }
            }
            // A method call has no named arguments, and an empty argument list is passed as a null
            // array.
            DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
            Variant result;
            EXCEPINFO info{};
            const HRESULT hr = binding->dispatch->Invoke(member->id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                                         &params, &result, &info, nullptr);
            if (FAILED(hr)) {
                failure = InvokeScriptFailure(*binding, member->name, hr, &info);
            } else if (!member->hasOutParams) {
                if (!PushVariant(ctx, result, &error)) {
                    failure.code = DUK_ERR_TYPE_ERROR;
                    failure.message = binding->label + "." + member->name + ": result: " + error;
                }
            } else {
                duk_push_object(ctx);
                if (!PushVariant(ctx, result, &error)) duk_push_undefined(ctx);
                duk_put_prop_string(ctx, -2, "result");
                for (std::size_t i = 0; i < reported.size(); ++i) {
                    if (!PushVariant(ctx, values[reported[i]], &error)) duk_push_undefined(ctx);
                    duk_put_prop_lstring(ctx, -2, reportedParams[i]->name.data(), reportedParams[i]->name.size());
                }
            }
        }
    } catch (const std::bad_alloc&) {
        failure.code = DUK_ERR_RANGE_ERROR;
        failure.message = "out of memory";
    }
    // On success the value pushed above is what the script receives; otherwise the failure goes to
    // PushFailure.
    return !failure.Failed() || PushFailure(ctx, failure);
}

// get(target, key, receiver)
bool GetTrap(duk_context* ctx) {
    // A released target reads as undefined rather than throwing.
    Binding* binding = BindingOf(ctx, 0);
    ScriptFailure failure;
    if (binding == nullptr) {
        duk_push_undefined(ctx);
        return true;
    }
    try {
        bool probe = false;
        const MemberCatalog::Member* member = Lookup(ctx, *binding, 1, &failure, &probe);
        if (probe) {
            duk_push_undefined(ctx);
        } else if (member != nullptr && member->isMethod) {
            // A method reads as a fresh function that refers back to the target. While the
            // function is reachable, this keeps the target alive, and with it the Binding whose
            // catalog `member` points into.
            duk_push_c_function(ctx, Guarded<CallMember>, DUK_VARARGS);
            duk_dup(ctx, 0);
            duk_put_prop_string(ctx, -2, kTargetKey);
            duk_push_pointer(ctx, const_cast<MemberCatalog::Member*>(member));
            duk_put_prop_string(ctx, -2, kMemberKey);
        } else if (member != nullptr) {
            // A property is read at once, with an empty argument list.
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            Variant result;
            EXCEPINFO info{};
            const HRESULT hr = binding->dispatch->Invoke(member->id, IID_NULL, LOCALE_USER_DEFAULT,
                                                         DISPATCH_PROPERTYGET, &none, &result, &info, nullptr);
            std::string error;
            if (FAILED(hr)) {
                failure = InvokeScriptFailure(*binding, member->name, hr, &info);
            } else if (!PushVariant(ctx, result, &error)) {
                failure.code = DUK_ERR_TYPE_ERROR;
                failure.message = binding->label + "." + member->name + ": " + error;
            }
        }
    } catch (const std::bad_alloc&) {
        failure.code = DUK_ERR_RANGE_ERROR;
        failure.message = "out of memory";
    }
    // Unknown names arrive here carrying the ReferenceError that Lookup set.
    return !failure.Failed() || PushFailure(ctx, failure);
}

// set(target, key, value, receiver)
bool SetTrap(duk_context* ctx) {
    Binding* binding = BindingOf(ctx, 0);
    ScriptFailure failure;
    if (binding == nullptr) {
        failure.code = DUK_ERR_ERROR;
        failure.message = "the object was released";
        return PushFailure(ctx, failure);
    }
    try {
        bool probe = false;
        const MemberCatalog::Member* member = Lookup(ctx, *binding, 1, &failure, &probe);
        // Probes and symbols cannot be assigned. Unknown names already carry Lookup's
        // ReferenceError, which the failure test leaves in place.
        if (probe && !failure.Failed()) {
            failure.code = DUK_ERR_TYPE_ERROR;
            failure.message = binding->label + " has no property to set there";
        } else if (member != nullptr) {
            Variant value;
            std::string error;
            if (!ReadVariant(ctx, 2, &value, &error)) {
                failure.code = DUK_ERR_TYPE_ERROR;
                failure.message = binding->label + "." + member->name + ": " + error;
            } else {
                // A property put must name its value argument DISPID_PROPERTYPUT, as automation
                // requires.
                DISPID named = DISPID_PROPERTYPUT;
                DISPPARAMS params{&value, &named, 1, 1};
                EXCEPINFO info{};
                const HRESULT hr = binding->dispatch->Invoke(member->id, IID_NULL, LOCALE_USER_DEFAULT,
                                                             DISPATCH_PROPERTYPUT, &params, nullptr, &info, nullptr);
                if (FAILED(hr)) failure = InvokeScriptFailure(*binding, member->name, hr, &info);
            }
        }
    } catch (const std::bad_alloc&) {
        failure.code = DUK_ERR_RANGE_ERROR;
        failure.message = "out of memory";
    }
    if (!failure.Failed()) {
        // A set trap must return a truthy value, or an assignment in strict mode throws.
        duk_push_true(ctx);
        return true;
    }
    return PushFailure(ctx, failure);
}

}  // namespace

void PushDispatchObject(duk_context* ctx, IDispatch* dispatch, std::shared_ptr<void> owner,
                        const std::string& label) {
    // The target carries the binding and frees it when collected; the proxy
    // in front of it turns every name into an automation call.
    duk_push_object(ctx);
    // The Binding holds the reference to `dispatch` and keeps `owner` until the finalizer deletes
    // it.
    duk_push_pointer(ctx, new Binding(dispatch, std::move(owner), label));
    duk_put_prop_string(ctx, -2, kBindingKey);
    // Duktape calls a finalizer with the object and a flag, hence the two arguments.
    duk_push_c_function(ctx, FinalizeTarget, 2);
    duk_set_finalizer(ctx, -2);
    duk_push_object(ctx);
    duk_push_c_function(ctx, Guarded<GetTrap>, 3);
    duk_put_prop_string(ctx, -2, "get");
    duk_push_c_function(ctx, Guarded<SetTrap>, 4);
    duk_put_prop_string(ctx, -2, "set");
    // Consumes the target and the handler, leaving only the proxy on the stack.
    duk_push_proxy(ctx, 0);
}

}  // namespace kelm::host
