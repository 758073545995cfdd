#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "platform/com/MemberTable.h"

namespace kelm::com {

// A float argument together with the number the caller gave, before it was
// rounded to a float: a member that refuses values past a limit must see
// 16777217 as given, not as the 16777216 a float makes of it. Declared as a
// float (VT_R4).
struct GivenFloat {
    FLOAT value = 0.0f;
    DOUBLE given = 0.0;
};

}  // namespace kelm::com

namespace kelm::com::detail {

// How a C++ value type travels in a VARIANT: its declared type, how it is
// read from a variant of exactly that type, written into a variant, and
// read and written through a by-reference pointer of that type.
template <class T>
struct ValueTraits;

template <class T, VARTYPE Vt, T VARIANT::*Field>
struct ScalarTraits {
    using Raw = T;
    static constexpr VARTYPE kVt = Vt;
    static T Read(const VARIANT& v) { return v.*Field; }
    static HRESULT Write(VARIANT* v, T x) noexcept {
        v->vt = Vt;
        v->*Field = x;
        return S_OK;
    }
    static T ReadRaw(const Raw* p) { return *p; }
    static HRESULT WriteRaw(Raw* p, T x) noexcept {
        *p = x;
        return S_OK;
    }
};

template <> struct ValueTraits<SHORT> : ScalarTraits<SHORT, VT_I2, &VARIANT::iVal> {};
template <> struct ValueTraits<USHORT> : ScalarTraits<USHORT, VT_UI2, &VARIANT::uiVal> {};
template <> struct ValueTraits<BYTE> : ScalarTraits<BYTE, VT_UI1, &VARIANT::bVal> {};
template <> struct ValueTraits<LONG> : ScalarTraits<LONG, VT_I4, &VARIANT::lVal> {};
template <> struct ValueTraits<ULONG> : ScalarTraits<ULONG, VT_UI4, &VARIANT::ulVal> {};
template <> struct ValueTraits<LONGLONG> : ScalarTraits<LONGLONG, VT_I8, &VARIANT::llVal> {};
template <> struct ValueTraits<ULONGLONG> : ScalarTraits<ULONGLONG, VT_UI8, &VARIANT::ullVal> {};
template <> struct ValueTraits<FLOAT> : ScalarTraits<FLOAT, VT_R4, &VARIANT::fltVal> {};
template <> struct ValueTraits<DOUBLE> : ScalarTraits<DOUBLE, VT_R8, &VARIANT::dblVal> {};

// C++ bool is the automation BOOL: TRUE is -1, any non-zero value reads true.
template <>
struct ValueTraits<bool> {
    using Raw = VARIANT_BOOL;
    static constexpr VARTYPE kVt = VT_BOOL;
    static bool Read(const VARIANT& v) { return v.boolVal != 0; }
    static HRESULT Write(VARIANT* v, bool x) noexcept {
        v->vt = VT_BOOL;
        v->boolVal = x ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    static bool ReadRaw(const Raw* p) { return *p != 0; }
    static HRESULT WriteRaw(Raw* p, bool x) noexcept {
        *p = x ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
};

// Text is UTF-8 inside and a BSTR at the boundary.
template <>
struct ValueTraits<std::string> {
    using Raw = BSTR;
    static constexpr VARTYPE kVt = VT_BSTR;
    static std::string Read(const VARIANT& v) { return Utf8FromBstr(v.bstrVal); }
    static HRESULT Write(VARIANT* v, const std::string& x) noexcept {
        BSTR text = BstrFromUtf8(x);
        if (!text) return E_OUTOFMEMORY;
        v->vt = VT_BSTR;
        v->bstrVal = text;
        return S_OK;
    }
    static std::string ReadRaw(const Raw* p) { return Utf8FromBstr(*p); }
    static HRESULT WriteRaw(Raw* p, const std::string& x) noexcept {
        BSTR text = BstrFromUtf8(x);
        if (!text) return E_OUTOFMEMORY;
        SysFreeString(*p);
        *p = text;
        return S_OK;
    }
};

template <class T>
concept AutomationValue = requires { ValueTraits<T>::kVt; };

// Reads an argument declared as Traits::kVt: as is, through by-reference,
// or converted by VariantChangeType.
template <class T>
HRESULT LoadValue(const VARIANT& arg, T* out) {
    using Traits = ValueTraits<T>;
    if (arg.vt == Traits::kVt) [[likely]] {
        *out = Traits::Read(arg);
        return S_OK;
    }
    if (arg.vt == (Traits::kVt | VT_BYREF) && arg.byref) {
        *out = Traits::ReadRaw(static_cast<const typename Traits::Raw*>(arg.byref));
        return S_OK;
    }
    Variant converted;
    const HRESULT hr = VariantChangeType(&converted, &arg, 0, Traits::kVt);
    if (FAILED(hr)) return hr;
    *out = Traits::Read(converted);
    return S_OK;
}

// One argument of a call, held for its C++ parameter type P.
template <class P>
class Arg;

// By value (also const T&).
template <class P>
    requires AutomationValue<std::remove_cvref_t<P>>
class Arg<P> {
    using T = std::remove_cvref_t<P>;

public:
    static constexpr VARTYPE kVt = ValueTraits<T>::kVt;
    static constexpr USHORT kFlags = PARAMFLAG_FIN;
    HRESULT Load(const VARIANT& arg, USHORT) { return LoadValue(arg, &m_value); }
    const T& Get() const { return m_value; }
    HRESULT Store() noexcept { return S_OK; }

private:
    T m_value{};
};

// By reference: the caller's storage of exactly the declared type, or a
// variant by reference; written back after the call.
template <class T>
    requires AutomationValue<T>
class Arg<T*> {
    using Traits = ValueTraits<T>;

public:
    static constexpr VARTYPE kVt = Traits::kVt | VT_BYREF;
    static constexpr USHORT kFlags = PARAMFLAG_FIN | PARAMFLAG_FOUT;
    HRESULT Load(const VARIANT& arg, USHORT flags) {
        if (arg.vt == kVt && arg.byref) {
            m_raw = static_cast<typename Traits::Raw*>(arg.byref);
            if (flags & PARAMFLAG_FIN) m_value = Traits::ReadRaw(m_raw);
            return S_OK;
        }
        if (arg.vt == (VT_VARIANT | VT_BYREF) && arg.pvarVal) {
            m_inner = arg.pvarVal;
            return (flags & PARAMFLAG_FIN) ? LoadValue(*m_inner, &m_value) : S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    T* Get() { return &m_value; }
    HRESULT Store() noexcept {
        if (m_raw) return Traits::WriteRaw(m_raw, m_value);
        VARIANT fresh;
        VariantInit(&fresh);
        const HRESULT hr = Traits::Write(&fresh, m_value);
        if (FAILED(hr)) return hr;
        if (FAILED(VariantClear(m_inner))) {
            VariantClear(&fresh);
            return DISP_E_ARRAYISLOCKED;
        }
        *m_inner = fresh;
        return S_OK;
    }

private:
    T m_value{};
    typename Traits::Raw* m_raw = nullptr;
    VARIANT* m_inner = nullptr;
};

template <>
class Arg<GivenFloat> {
public:
    static constexpr VARTYPE kVt = VT_R4;
    static constexpr USHORT kFlags = PARAMFLAG_FIN;
    HRESULT Load(const VARIANT& arg, USHORT) {
        const HRESULT hr = LoadValue(arg, &m_value.value);
        if (FAILED(hr)) return hr;
        Variant wide;
        m_value.given = SUCCEEDED(VariantChangeType(&wide, &arg, 0, VT_R8)) ? wide.dblVal : m_value.value;
        return S_OK;
    }
    const GivenFloat& Get() const { return m_value; }
    HRESULT Store() noexcept { return S_OK; }

private:
    GivenFloat m_value;
};

// Any variant, handed over as the caller passed it (one level of
// by-reference variant looked through).
template <>
class Arg<const VARIANT&> {
public:
    static constexpr VARTYPE kVt = VT_VARIANT;
    static constexpr USHORT kFlags = PARAMFLAG_FIN;
    HRESULT Load(const VARIANT& arg, USHORT) {
        m_value = (arg.vt == (VT_VARIANT | VT_BYREF) && arg.pvarVal) ? arg.pvarVal : &arg;
        return S_OK;
    }
    const VARIANT& Get() const { return *m_value; }
    HRESULT Store() noexcept { return S_OK; }

private:
    const VARIANT* m_value = nullptr;
};

// A variant by reference, which the member reads and writes in place.
template <>
class Arg<VARIANT*> {
public:
    static constexpr VARTYPE kVt = VT_VARIANT | VT_BYREF;
    static constexpr USHORT kFlags = PARAMFLAG_FIN | PARAMFLAG_FOUT;
    HRESULT Load(const VARIANT& arg, USHORT) {
        if (arg.vt != kVt || !arg.pvarVal) return DISP_E_TYPEMISMATCH;
        m_value = arg.pvarVal;
        return S_OK;
    }
    VARIANT* Get() const { return m_value; }
    HRESULT Store() noexcept { return S_OK; }

private:
    VARIANT* m_value = nullptr;
};

// A result type: its declared type and how it reaches the caller's variant.
template <class R>
struct Result {
    static constexpr VARTYPE kVt = ValueTraits<R>::kVt;
    static HRESULT Put(VARIANT* out, const R& value) noexcept { return ValueTraits<R>::Write(out, value); }
};
template <>
struct Result<void> {
    static constexpr VARTYPE kVt = VT_VOID;
};
template <>
struct Result<Variant> {
    static constexpr VARTYPE kVt = VT_VARIANT;
    static HRESULT Put(VARIANT* out, Variant& value) noexcept {
        *out = value.Detach();
        return S_OK;
    }
};

// The parts of a member function's type.
template <class F>
struct MemberFn;
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...)> {
    using Class = C;
    using Ret = R;
    using Args = std::tuple<A...>;
    static constexpr std::size_t kArity = sizeof...(A);
};
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...) const> : MemberFn<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...) noexcept> : MemberFn<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...) const noexcept> : MemberFn<R (C::*)(A...)> {};

}  // namespace kelm::com::detail
