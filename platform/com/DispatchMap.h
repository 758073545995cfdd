/*
 * Binds member functions of a C++ class to automation members, so one map can answer IDispatch
 * calls for every object of that class. Method and Property build DispatchEntry values when the
 * map is built: each pairs a MemberInfo, derived from the member function's parameter and return
 * types, with a CallMethod or CallProperty instantiation. DispatchMap splits the entries into a
 * MemberTable held by DispatchMapBase and a vector of invokers kept in the same order. At call
 * time Invoke finds the dispid's index, lets ResolveInvoke check the call, and runs the invoker at
 * that index inside Guarded. The invoker loads the arguments into Arg holders, calls the member,
 * writes the result and then writes by-reference arguments back.
 */
#pragma once

#include <exception>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/com/DispatchTraits.h"

namespace kelm::com {

// How Invoke reaches a member, once flags and argument counts are checked.
enum class InvokeKind : std::uint8_t { Get, Put, Call };

// A parameter's name in a member table; Out("name") marks a by-reference
// parameter that only returns a value.
struct ParamName {
    // Left implicit so that a braced list such as {"x", Out("y")} converts straight into a
    // ParamName array; only the pointer is kept.
    constexpr ParamName(const char* n) : name(n) {}  // NOLINT: names are written as plain literals
    const char* name;
    bool outOnly = false;
};
// MakeParam replaces the flags with PARAMFLAG_FOUT alone, dropping PARAMFLAG_FIN, so Arg<T*>::Load
// does not read the caller's value before the call.
constexpr ParamName Out(const char* name) {
    ParamName p(name);
    p.outOnly = true;
    return p;
}

// Thrown by a member to fail the call with DISP_E_EXCEPTION, its code in
// EXCEPINFO.scode: the framework's way to raise an automation error.
class DispatchError : public std::exception {
public:
    DispatchError(HRESULT code, std::string description) : m_code(code), m_description(std::move(description)) {}
    HRESULT Code() const { return m_code; }
    const char* what() const noexcept override { return m_description.c_str(); }

private:
    HRESULT m_code;
    std::string m_description;
};

// One instantiation per bound member; kind tells CallProperty whether the call is a get or a put.
template <class T>
using MemberInvoker = HRESULT (*)(T& object, InvokeKind kind, const MemberInfo& info, DISPPARAMS* params,
                                  VARIANT* result, UINT* argErr);

template <class T>
struct DispatchEntry {
    MemberInfo info;
    MemberInvoker<T> invoke;
};

namespace detail {

// Checks flags, counts and named arguments of a call on a member.
HRESULT ResolveInvoke(const MemberInfo& member, WORD flags, const DISPPARAMS* params, InvokeKind* kind) noexcept;
// Runs the call, turning what it throws into the results a host expects.
template <class F>
HRESULT Guarded(const MemberTable& table, EXCEPINFO* excepInfo, F&& call) noexcept;
HRESULT ExceptionResult(const MemberTable& table, EXCEPINFO* excepInfo) noexcept;

template <class Holders, std::size_t... I>
HRESULT LoadArgs(Holders& holders, const MemberInfo& info, DISPPARAMS* params, UINT* argErr,
                 std::index_sequence<I...>) {
    HRESULT hr = S_OK;
    std::size_t failed = 0;
    const bool ok = ((failed = I, hr = std::get<I>(holders).Load(params->rgvarg[params->cArgs - 1 - I],
                                                                  info.params[I].flags),
                      SUCCEEDED(hr)) &&
                     ...);
    if (!ok) {
        // A missing optional argument arrives as VT_ERROR holding DISP_E_PARAMNOTFOUND; when the
        // parameter cannot take it, the caller gets DISP_E_PARAMNOTOPTIONAL instead of a type
        // mismatch.
        if (hr == DISP_E_TYPEMISMATCH) {
            const VARIANT& bad = params->rgvarg[params->cArgs - 1 - failed];
            if (bad.vt == VT_ERROR && bad.scode == DISP_E_PARAMNOTFOUND) hr = DISP_E_PARAMNOTOPTIONAL;
        }
        // Reported as the rgvarg index, counted from the last argument: a failure on parameter 0
        // of 3 gives 2.
        if (argErr) *argErr = static_cast<UINT>(params->cArgs - 1 - failed);
    }
    return hr;
}

template <class Holders, std::size_t... I>
HRESULT StoreArgs(Holders& holders, std::index_sequence<I...>) noexcept {
    HRESULT hr = S_OK;
    ((hr = SUCCEEDED(hr) ? std::get<I>(holders).Store() : hr), ...);
    return hr;
}

template <auto Fn>
HRESULT CallMethod(typename MemberFn<decltype(Fn)>::Class& object, InvokeKind, const MemberInfo& info,
                   DISPPARAMS* params, VARIANT* result, UINT* argErr) {
    using Traits = MemberFn<decltype(Fn)>;
    using R = typename Traits::Ret;
    // The lambda deduces the parameter types A... and their positions I... from a null tuple
    // pointer and an index sequence, so both packs can be expanded together in one body.
    return [&]<class... A, std::size_t... I>(std::tuple<A...>*, std::index_sequence<I...> seq) -> HRESULT {
        std::tuple<Arg<A>...> holders;
        HRESULT hr = LoadArgs(holders, info, params, argErr, seq);
        if (FAILED(hr)) return hr;
        if constexpr (std::is_void_v<R>) {
            (object.*Fn)(std::get<I>(holders).Get()...);
        } else {
            // The member is called even when the caller passed no result variant; its value is
            // then dropped.
            auto value = (object.*Fn)(std::get<I>(holders).Get()...);
            if (result) hr = Result<R>::Put(result, value);
        }
        // By-reference arguments are written back even when putting the result failed; a failed
        // result takes precedence over a failed write-back.
        const HRESULT stored = StoreArgs(holders, seq);
        return FAILED(hr) ? hr : stored;
    }(static_cast<typename Traits::Args*>(nullptr), std::make_index_sequence<Traits::kArity>{});
}

template <auto Getter, auto Setter>
HRESULT CallProperty(typename MemberFn<decltype(Getter)>::Class& object, InvokeKind kind, const MemberInfo& info,
                     DISPPARAMS* params, VARIANT* result, UINT* argErr) {
    // Any kind other than Get is handled as a put, whose value is rgvarg[0].
    if (kind == InvokeKind::Get) {
        auto value = (object.*Getter)();
        return result ? Result<typename MemberFn<decltype(Getter)>::Ret>::Put(result, value) : S_OK;
    }
    if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) {
        using P = std::tuple_element_t<0, typename MemberFn<decltype(Setter)>::Args>;
        Arg<P> value;
        // Falls back to PARAMFLAG_FIN when the table lists no parameter, so info.params[0] is
        // never read out of range.
        const HRESULT hr = value.Load(params->rgvarg[0], info.params.empty() ? PARAMFLAG_FIN : info.params[0].flags);
        if (FAILED(hr)) {
            // The value is the only argument of a put, so its index is 0.
            if (argErr) *argErr = 0;
            return hr;
        }
        (object.*Setter)(value.Get());
        return S_OK;
    }
    // Reached only for a put on a property registered without a setter.
    return CTL_E_SETNOTSUPPORTED;
}

template <class A>
ParamInfo MakeParam(const ParamName& name) {
    // Type and flags come from the Arg holder of the C++ parameter type, so the table describes
    // exactly what LoadArgs will accept.
    ParamInfo p{name.name, Arg<A>::kVt, Arg<A>::kFlags};
    if (name.outOnly) p.flags = PARAMFLAG_FOUT;
    return p;
}

template <class Args, std::size_t N, std::size_t... I>
std::vector<ParamInfo> MakeParams(const ParamName (&names)[N], std::index_sequence<I...>) {
    // Pairs names[I] with the I-th parameter type; Method asserts that the counts match.
    return {MakeParam<std::tuple_element_t<I, Args>>(names[I])...};
}

}  // namespace detail

// A method of an automation interface bound to a member function; the
// parameter names must match its parameters in number.
template <auto Fn, std::size_t N>
DispatchEntry<typename detail::MemberFn<decltype(Fn)>::Class> Method(DISPID dispid, std::string name,
                                                                      const ParamName (&params)[N],
                                                                      std::string help = {}) {
    using Traits = detail::MemberFn<decltype(Fn)>;
    static_assert(N == Traits::kArity, "one name for each parameter");
    MemberInfo info{dispid, std::move(name), MemberKind::Method,
                    detail::MakeParams<typename Traits::Args>(params, std::make_index_sequence<N>{}),
                    detail::Result<typename Traits::Ret>::kVt, false, std::move(help)};
    // The invoker is a separate function per member function, since Fn is a template argument and
    // not data.
    return {std::move(info), &detail::CallMethod<Fn>};
}

template <auto Fn>
DispatchEntry<typename detail::MemberFn<decltype(Fn)>::Class> Method(DISPID dispid, std::string name) {
    using Traits = detail::MemberFn<decltype(Fn)>;
    // This overload takes no list of names, so it may only bind parameterless members.
    static_assert(Traits::kArity == 0, "a method with parameters needs their names");
    MemberInfo info{dispid, std::move(name), MemberKind::Method, {}, detail::Result<typename Traits::Ret>::kVt,
                    false, {}};
    return {std::move(info), &detail::CallMethod<Fn>};
}

// A property bound to a getter and a setter of the same automation type; without
// a setter the property is read-only and a put fails with
// CTL_E_SETNOTSUPPORTED.
template <auto Getter, auto Setter = nullptr>
DispatchEntry<typename detail::MemberFn<decltype(Getter)>::Class> Property(DISPID dispid, std::string name,
                                                                           std::string help = {}) {
    using Get = detail::MemberFn<decltype(Getter)>;
    using Value = typename Get::Ret;
    static_assert(Get::kArity == 0, "a getter takes nothing");
    static_assert(!std::is_void_v<Value>, "a getter returns the value");
    MemberInfo info{dispid, std::move(name), MemberKind::Property, {}, detail::Result<Value>::kVt, true,
                    std::move(help)};
    if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) {
        using Set = detail::MemberFn<decltype(Setter)>;
        static_assert(Set::kArity == 1, "a setter takes the value");
        // One VARTYPE describes both directions, so the getter's result and the setter's parameter
        // must map to the same type.
        static_assert(detail::Arg<std::tuple_element_t<0, typename Set::Args>>::kVt == detail::Result<Value>::kVt,
                      "getter and setter of one automation type");
        // A setter makes the property writable and gives it one "value" parameter, whose flags
        // CallProperty reads for the put.
        info.readOnly = false;
        info.params.push_back(ParamInfo{"value", detail::Result<Value>::kVt, PARAMFLAG_FIN});
    }
    return {std::move(info), &detail::CallProperty<Getter, Setter>};
}

// The member table of one interface with its members' bindings, without
// the type of the object they are bound to: what an IDispatch
// implementation needs.
class DispatchMapBase {
public:
    const MemberTable& Table() const { return m_table; }

    // Invoke on the object the map was made for, given as its IDispatch.
    virtual HRESULT InvokeOn(IDispatch& object, DISPID dispid, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* excepInfo, UINT* argErr) const noexcept = 0;

    // IDispatch's own methods over the table.
    HRESULT GetTypeInfoCount(UINT* count) const noexcept;
    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) const noexcept;
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, DISPID* ids) const noexcept;

protected:
    // Protected constructor and non-virtual destructor: only DispatchMap makes one, and it is
    // never deleted through a base pointer.
    DispatchMapBase(const IID& iid, std::string name, std::vector<MemberInfo> members, std::string help)
        : m_table(iid, std::move(name), std::move(members), std::move(help)) {}
    ~DispatchMapBase() = default;

private:
    MemberTable m_table;
};

// The member table of one interface and the members of T bound to it.
template <class T>
class DispatchMap final : public DispatchMapBase {
public:
    // InfosOf and the loop read the same list in the same order, so table index i always matches
    // m_invokers[i].
    DispatchMap(const IID& iid, std::string name, std::initializer_list<DispatchEntry<T>> entries,
                std::string help = {})
        : DispatchMapBase(iid, std::move(name), InfosOf(entries), std::move(help)) {
        for (const DispatchEntry<T>& e : entries) m_invokers.push_back(e.invoke);
    }

    HRESULT Invoke(T& object, DISPID dispid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) const noexcept {
        // A negative index means the dispid is not in the table.
        const int index = Table().IndexOfDispid(dispid);
        if (index < 0) return DISP_E_MEMBERNOTFOUND;
        const MemberInfo& info = Table().Members()[static_cast<std::size_t>(index)];
        InvokeKind kind;
        const HRESULT hr = detail::ResolveInvoke(info, flags, params, &kind);
        if (FAILED(hr)) return hr;
        // Cleared before the invoker runs, so a failed or void call leaves the result VT_EMPTY.
        if (result) VariantInit(result);
        const MemberInvoker<T> invoke = m_invokers[static_cast<std::size_t>(index)];
        return detail::Guarded(Table(), excepInfo,
                               [&] { return invoke(object, kind, info, params, result, argErr); });
    }

    HRESULT InvokeOn(IDispatch& object, DISPID dispid, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* excepInfo, UINT* argErr) const noexcept override {
        // The caller must pass an object that really is a T; the cast is not checked.
        return Invoke(static_cast<T&>(object), dispid, flags, params, result, excepInfo, argErr);
    }

private:
    static std::vector<MemberInfo> InfosOf(std::initializer_list<DispatchEntry<T>> entries) {
        std::vector<MemberInfo> infos;
        for (const DispatchEntry<T>& e : entries) infos.push_back(e.info);
        return infos;
    }

    std::vector<MemberInvoker<T>> m_invokers;
};

namespace detail {
// Every exception, DispatchError or any other, goes to ExceptionResult, so none escapes the
// noexcept IDispatch methods.
template <class F>
HRESULT Guarded(const MemberTable& table, EXCEPINFO* excepInfo, F&& call) noexcept {
    try {
        return call();
    } catch (...) {
        return ExceptionResult(table, excepInfo);
    }
}
}  // namespace detail

}  // namespace kelm::com
