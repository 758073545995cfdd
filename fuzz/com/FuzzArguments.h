/*
 * Turns a fuzzer's bytes into automation calls. Input hands out bytes in order, Build turns one
 * kind byte and eight value bytes into a VARIANT in an Arg, and InvokeArbitrary builds the
 * arguments, calls IDispatch::Invoke, copies back whatever the callee wrote and frees each Arg
 * with Release. The vector of Args is sized once and never grows, so the by-reference variants
 * keep pointing at their own Arg's fields through the call.
 */
#pragma once

// Arbitrary automation arguments from a fuzzer's bytes: what the Invoke
// fuzzers hand to an interface.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

namespace kelm::com::fuzzing {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // Once the bytes run out every read yields zero, so a short input still builds complete
    // arguments.
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint64_t Bits() {
        std::uint64_t v = 0;
        // Little-endian: the first byte read is the lowest; with bytes 01 02 and then nothing
        // left, the result is 0x0201.
        for (int i = 0; i < 8; ++i) v |= std::uint64_t{Byte()} << (8 * i);
        return v;
    }
    // Everything not yet read, without advancing the position; empty once every byte is consumed.
    std::string_view Rest() const {
        return {reinterpret_cast<const char*>(m_data) + m_pos, m_size - std::min(m_pos, m_size)};
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};


// One argument and the storage its by-reference forms point at.
struct Arg {
    // The variant handed to Invoke; i4, r4, text and inner are the storage its by-reference kinds
    // point at.
    VARIANT v;
    LONG i4 = 0;
    FLOAT r4 = 0;
    BSTR text = nullptr;
    Variant inner;
};

inline void Build(Input& in, Arg& a) {
    VariantInit(&a.v);
    // Kinds 0 to 18 pick a fixed form; 19 falls to the default, which takes any type number.
    const std::uint8_t kind = in.Byte() % 20;
    // Eight bytes are consumed for every argument, even by kinds that ignore them, so later
    // arguments start at predictable offsets.
    const std::uint64_t bits = in.Bits();
    switch (kind) {
    case 0: a.v.vt = VT_I2; a.v.iVal = static_cast<SHORT>(bits); break;
    case 1: a.v.vt = VT_I4; a.v.lVal = static_cast<LONG>(bits); break;
    case 2: a.v.vt = VT_UI4; a.v.ulVal = static_cast<ULONG>(bits); break;
    case 3: a.v.vt = VT_R4; std::memcpy(&a.v.fltVal, &bits, 4); break;
    case 4: a.v.vt = VT_R8; std::memcpy(&a.v.dblVal, &bits, 8); break;
    case 5: a.v.vt = VT_BOOL; a.v.boolVal = static_cast<VARIANT_BOOL>(bits); break;
    case 6: {
        // Texts are 0 to 11 bytes long, read after the eight value bytes.
        const std::size_t n = bits % 12;
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>(in.Byte()));
        a.v.vt = VT_BSTR;
        a.v.bstrVal = BstrFromUtf8(text);
        break;
    }
    case 7: break;
    case 8: a.v.vt = VT_NULL; break;
    // An odd value gives DISP_E_PARAMNOTFOUND, the code that marks an omitted optional argument;
    // an even one gives any error code.
    case 9: a.v.vt = VT_ERROR; a.v.scode = (bits & 1) ? DISP_E_PARAMNOTFOUND : static_cast<SCODE>(bits); break;
    case 10: a.i4 = static_cast<LONG>(bits); a.v.vt = VT_I4 | VT_BYREF; a.v.plVal = &a.i4; break;
    case 11: std::memcpy(&a.r4, &bits, 4); a.v.vt = VT_R4 | VT_BYREF; a.v.pfltVal = &a.r4; break;
    case 12: a.inner = Variant(static_cast<LONG>(bits)); a.v.vt = VT_VARIANT | VT_BYREF; a.v.pvarVal = &a.inner; break;
    case 13: a.inner = Variant("12.5"); a.v.vt = VT_VARIANT | VT_BYREF; a.v.pvarVal = &a.inner; break;
    // The low 32 bits become the lower bound, and the element count is 0 to 15.
    case 14: a.v.vt = VT_ARRAY | VT_UI1; a.v.parray = SafeArrayCreateVector(VT_UI1, static_cast<LONG>(bits), bits % 16); break;
    case 15: a.v.vt = VT_DISPATCH; a.v.pdispVal = nullptr; break;
    case 16: a.v.vt = VT_UNKNOWN; a.v.punkVal = nullptr; break;
    case 17: a.text = BstrFromUtf8("7"); a.v.vt = VT_BSTR | VT_BYREF; a.v.pbstrVal = &a.text; break;
    case 18: a.v.vt = VT_I8; a.v.llVal = static_cast<LONGLONG>(bits); break;
    // Zeroing the value means an unknown or pointer type starts with no pointer set.
    default: a.v.vt = static_cast<VARTYPE>(bits); a.v.llVal = 0; break;  // any type number, unknown ones included
    }
}

inline void Release(Arg& a) {
    // By-reference variants are not cleared, because what they point at is the Arg's own storage;
    // if VariantClear refuses the type, the variant is only reset.
    if (!(a.v.vt & VT_BYREF)) {
        if (FAILED(VariantClear(&a.v))) VariantInit(&a.v);
    }
    // Frees the text of kind 17, or whatever text the callee wrote through the reference in its
    // place.
    SysFreeString(a.text);
}

// Calls the member with arbitrary flags, named argument and arguments
// (fewer than countLimit), and frees what the call left in them.
inline void InvokeArbitrary(IDispatch& object, Input& in, DISPID dispid, UINT countLimit = 5) {
    // The low four bits cover every mix of method, property get, property put and put by
    // reference, zero included.
    const WORD flags = in.Byte() & 0xF;
    const UINT count = in.Byte() % countLimit;
    const bool named = in.Byte() & 1;
    // Each Arg gets its own VARIANT built in place.
    std::vector<Arg> args(count);
    for (Arg& a : args) Build(in, a);
    std::vector<VARIANT> argv;
    // DISPPARAMS needs one contiguous array of variants, so they are copied out; the callee may
    // change these copies.
    for (Arg& a : args) argv.push_back(a.v);
    DISPID namedId = DISPID_PROPERTYPUT;
    // A single named argument, DISPID_PROPERTYPUT, is passed only when there are arguments, as in
    // a property put.
    DISPPARAMS params{argv.empty() ? nullptr : argv.data(), named && count > 0 ? &namedId : nullptr, count,
                      named && count > 0 ? 1u : 0u};
    Variant result;
    EXCEPINFO excep{};
    UINT argErr = 0;
    // Any HRESULT is acceptable; only faults and leaks count.
    object.Invoke(dispid, IID_NULL, 0, flags, &params, &result, &excep, &argErr);
    ClearExcepInfo(&excep);
    // Members may write through by-reference variants; own what they wrote.
    for (std::size_t i = 0; i < args.size(); ++i) args[i].v = argv[i];
    for (Arg& a : args) Release(a);
}

}  // namespace kelm::com::fuzzing
