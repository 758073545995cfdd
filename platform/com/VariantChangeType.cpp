// VariantChangeType: the conversions between the automation types that a
// host may pass where another is declared, by the platform's rules.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/com/Dispatch.h"
#include "platform/com/VariantInternal.h"

namespace kelm::com {

namespace {

// A numeric value as read from a source variant: exact integers stay exact.
struct Number {
    // Which field holds the value depends on kind: s for kSigned, u for kUnsigned (only values a
    // signed 64-bit integer cannot hold), d for kReal. fromBool marks a VT_BOOL source so that
    // ToNumeric can let TRUE wrap into the unsigned types.
    enum Kind { kSigned, kUnsigned, kReal } kind = kSigned;
    std::int64_t s = 0;
    std::uint64_t u = 0;
    double d = 0.0;
    bool fromBool = false;
};

// These helpers leave fromBool false; only ReadNumber's VT_BOOL case sets it.
Number Signed(std::int64_t v) { return Number{Number::kSigned, v, 0, 0.0}; }
Number Unsigned(std::uint64_t v) { return Number{Number::kUnsigned, 0, v, 0.0}; }
Number Real(double v) { return Number{Number::kReal, 0, 0, v}; }

// Only space, tab, CR and LF count as space, so any other blank character makes the parse fail.
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view Trim(std::u16string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Only A-Z in text is folded to lower case, so ascii must be given in lower case: "TRUE" matches
// "true". A character above 0x7F never matches.
bool EqualsAsciiNoCase(std::u16string_view text, std::string_view ascii) {
    if (text.size() != ascii.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<unsigned char>(ascii[i])) return false;
    }
    return true;
}

// Reads a decimal number: optional sign, digits with an optional fraction,
// an optional exponent. Independent of the locale, as the file formats are.
HRESULT ParseNumber(std::u16string_view text, Number* out) {
    text = Trim(text);
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text) {
        // Refused before narrowing, so that a wide character whose low byte happens to be an ASCII
        // digit cannot slip through as that digit.
        if (c > 0x7F) return DISP_E_TYPEMISMATCH;
        ascii.push_back(static_cast<char>(c));
    }
    std::size_t i = 0;
    bool negative = false;
    if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) {
        negative = ascii[i] == '-';
        ++i;
    }
    // The sign is stripped and applied afterwards because from_chars accepts no '+', and the
    // integer path reads an unsigned magnitude.
    const std::size_t digitsStart = i;
    std::size_t mantissaDigits = 0;
    while (i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9') ++i, ++mantissaDigits;
    bool integral = true;
    if (i < ascii.size() && ascii[i] == '.') {
        integral = false;
        ++i;
        while (i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9') ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return DISP_E_TYPEMISMATCH;
    // Any exponent makes the value real, so "1e3" becomes 1000.0 and only reaches an integer
    // through ToInteger's rounding.
    if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E')) {
        integral = false;
        ++i;
        if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) ++i;
        const std::size_t expStart = i;
        while (i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9') ++i;
        if (i == expStart) return DISP_E_TYPEMISMATCH;
    }
    // Trailing text such as "12abc" or "0x10" fails here rather than being cut off.
    if (i != ascii.size()) return DISP_E_TYPEMISMATCH;

    const char* first = ascii.data() + digitsStart;
    const char* last = ascii.data() + ascii.size();
    if (integral) {
        std::uint64_t magnitude = 0;
        const auto [ptr, ec] = std::from_chars(first, last, magnitude);
        if (ec == std::errc() && ptr == last) {
            // A positive magnitude up to the signed 64-bit maximum stays Signed;
            // 18446744073709551615 becomes Unsigned.
            if (!negative) {
                *out = magnitude <= std::uint64_t(std::numeric_limits<std::int64_t>::max())
                           ? Signed(static_cast<std::int64_t>(magnitude))
                           : Unsigned(magnitude);
                return S_OK;
            }
            // Negation is done in unsigned arithmetic so that a magnitude of 2^63 wraps to the
            // signed minimum, giving "-9223372036854775808" exactly.
            if (magnitude <= std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1) {
                *out = Signed(static_cast<std::int64_t>(0 - magnitude));
                return S_OK;
            }
        }
        // Too long for 64 bits: as a real, which every integer type refuses.
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow does not fit any type.
        bool anyNonZero = false;
        for (const char* p = first; p < last && *p != 'e' && *p != 'E'; ++p) anyNonZero |= *p >= '1' && *p <= '9';
        const char* e = first;
        while (e < last && *e != 'e' && *e != 'E') ++e;
        // The mantissa is all zeros ("0e999999") or the exponent is negative ("1e-999"): both read
        // as a signed zero. "1e999" fails.
        if (!anyNonZero || (e + 1 < last && e[1] == '-')) {
            *out = Real(negative ? -0.0 : 0.0);
            return S_OK;
        }
        return DISP_E_OVERFLOW;
    }
    if (ec != std::errc() || ptr != last) return DISP_E_TYPEMISMATCH;
    *out = Real(negative ? -value : value);
    return S_OK;
}

// Accepts "true"/"false" and the "#TRUE#"/"#FALSE#" forms in any case; otherwise any number
// ParseNumber accepts, nonzero meaning true: "2" is true, "0.0" is false, "yes" fails.
HRESULT ParseBool(std::u16string_view text, bool* out) {
    const std::u16string_view t = Trim(text);
    if (EqualsAsciiNoCase(t, "true") || EqualsAsciiNoCase(t, "#true#")) {
        *out = true;
        return S_OK;
    }
    if (EqualsAsciiNoCase(t, "false") || EqualsAsciiNoCase(t, "#false#")) {
        *out = false;
        return S_OK;
    }
    Number n;
    const HRESULT hr = ParseNumber(t, &n);
    if (FAILED(hr)) return hr;
    *out = n.kind == Number::kSigned ? n.s != 0 : n.kind == Number::kUnsigned ? n.u != 0 : n.d != 0.0;
    return S_OK;
}

// The value of a plain numeric, boolean, empty or text source.
HRESULT ReadNumber(const VARIANT& v, Number* out) {
    // All 32-bit and narrower integers, unsigned ones included, fit the Signed form; only VT_UI8
    // needs Unsigned to keep values above the signed maximum. VT_EMPTY reads as 0.
    switch (v.vt) {
    case VT_EMPTY: *out = Signed(0); return S_OK;
    // The cast makes the byte read as -128..127 whatever the signedness of char.
    case VT_I1: *out = Signed(static_cast<signed char>(v.cVal)); return S_OK;
    case VT_UI1: *out = Signed(v.bVal); return S_OK;
    case VT_I2: *out = Signed(v.iVal); return S_OK;
    case VT_UI2: *out = Signed(v.uiVal); return S_OK;
    case VT_I4: *out = Signed(v.lVal); return S_OK;
    case VT_INT: *out = Signed(v.intVal); return S_OK;
    case VT_UI4: *out = Signed(v.ulVal); return S_OK;
    case VT_UINT: *out = Signed(v.uintVal); return S_OK;
    case VT_I8: *out = Signed(v.llVal); return S_OK;
    case VT_UI8: *out = Unsigned(v.ullVal); return S_OK;
    case VT_R4: *out = Real(v.fltVal); return S_OK;
    case VT_R8: *out = Real(v.dblVal); return S_OK;
    // Any nonzero boolVal counts as TRUE and reads as -1.
    case VT_BOOL:
        *out = Signed(v.boolVal ? -1 : 0);
        out->fromBool = true;
        return S_OK;
    case VT_BSTR: return ParseNumber(BstrView(v.bstrVal), out);
    default: return DISP_E_TYPEMISMATCH;
    }
}

// An integer of [min, max]; real values are rounded half to even first.
HRESULT ToInteger(const Number& n, long double min, long double max, std::int64_t* s, std::uint64_t* u) {
    switch (n.kind) {
    case Number::kSigned:
        if (static_cast<long double>(n.s) < min || static_cast<long double>(n.s) > max) return DISP_E_OVERFLOW;
        *s = n.s;
        *u = static_cast<std::uint64_t>(n.s);
        return S_OK;
    case Number::kUnsigned:
        if (static_cast<long double>(n.u) > max) return DISP_E_OVERFLOW;
        *s = static_cast<std::int64_t>(n.u);
        *u = n.u;
        return S_OK;
    // nearbyint follows the current rounding mode; under the default mode 2.5 gives 2, 3.5 gives
    // 4, and 255.5 gives 256, which fails a [0, 255] range. NaN and infinity always overflow.
    case Number::kReal: {
        if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
        const long double r = std::nearbyint(static_cast<long double>(n.d));
        if (r < min || r > max) return DISP_E_OVERFLOW;
        // A negative result goes through the signed form and a positive one through the unsigned
        // form, so values above the signed maximum survive for VT_UI8.
        if (r < 0) {
            *s = static_cast<std::int64_t>(r);
            *u = static_cast<std::uint64_t>(*s);
        } else {
            *u = static_cast<std::uint64_t>(r);
            *s = static_cast<std::int64_t>(*u);
        }
        return S_OK;
    }
    }
    return E_UNEXPECTED;
}

double ToDouble(const Number& n) {
    switch (n.kind) {
    case Number::kSigned: return static_cast<double>(n.s);
    case Number::kUnsigned: return static_cast<double>(n.u);
    case Number::kReal: return n.d;
    }
    return 0.0;
}

template <class T>
void SetInteger(VARIANT* out, VARTYPE vt, std::int64_t s) {
    const T value = static_cast<T>(s);
    out->vt = vt;
    std::memcpy(&out->llVal, &value, sizeof value);
}

// Signed targets always check their range. The unsigned targets use check, which skips the range
// for a boolean source: TRUE (-1) narrows to 255, 65535 or 4294967295 and FALSE to 0, while a
// plain -1 fails with DISP_E_OVERFLOW.
HRESULT ToNumeric(const Number& n, VARTYPE vt, VARIANT* out) {
    std::int64_t s = 0;
    std::uint64_t u = 0;
    HRESULT hr = S_OK;
    // TRUE reaches the unsigned types with all bits set, as the platform does.
    const bool wrapBool = n.fromBool;
    auto check = [&](long double min, long double max) {
        if (wrapBool) {
            s = n.s;
            return S_OK;
        }
        return ToInteger(n, min, max, &s, &u);
    };
    switch (vt) {
    case VT_I1:
        if (FAILED(hr = ToInteger(n, -128, 127, &s, &u))) return hr;
        SetInteger<signed char>(out, vt, s);
        return S_OK;
    case VT_UI1:
        if (FAILED(hr = check(0, 255))) return hr;
        SetInteger<std::uint8_t>(out, vt, s);
        return S_OK;
    case VT_I2:
        if (FAILED(hr = ToInteger(n, -32768, 32767, &s, &u))) return hr;
        SetInteger<std::int16_t>(out, vt, s);
        return S_OK;
    case VT_UI2:
        if (FAILED(hr = check(0, 65535))) return hr;
        SetInteger<std::uint16_t>(out, vt, s);
        return S_OK;
    case VT_I4:
    case VT_INT:
        if (FAILED(hr = ToInteger(n, -2147483648.0L, 2147483647.0L, &s, &u))) return hr;
        SetInteger<std::int32_t>(out, vt, s);
        return S_OK;
    case VT_UI4:
    case VT_UINT:
        if (FAILED(hr = check(0, 4294967295.0L))) return hr;
        SetInteger<std::uint32_t>(out, vt, s);
        return S_OK;
    case VT_I8:
        if (FAILED(hr = ToInteger(n, -9223372036854775808.0L, 9223372036854775807.0L, &s, &u))) return hr;
        SetInteger<std::int64_t>(out, vt, s);
        return S_OK;
    // u is stored directly because for values above the signed maximum s holds a wrapped number; a
    // boolean TRUE sets all 64 bits.
    case VT_UI8:
        if (wrapBool) {
            SetInteger<std::uint64_t>(out, vt, n.s);
            return S_OK;
        }
        if (FAILED(hr = ToInteger(n, 0, 18446744073709551615.0L, &s, &u))) return hr;
        out->vt = vt;
        out->ullVal = u;
        return S_OK;
    // Only finite values beyond the float range fail, e.g. 1e39; infinity and NaN pass through,
    // and the cast rounds everything else to the nearest float.
    case VT_R4: {
        const double d = ToDouble(n);
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
        out->vt = VT_R4;
        out->fltVal = static_cast<float>(d);
        return S_OK;
    }
    case VT_R8:
        out->vt = VT_R8;
        out->dblVal = ToDouble(n);
        return S_OK;
    // Text never reaches here, since Convert sends text sources to ParseBool; every nonzero
    // number, e.g. 0.1, gives VARIANT_TRUE.
    case VT_BOOL: {
        const bool value = n.kind == Number::kSigned ? n.s != 0 : n.kind == Number::kUnsigned ? n.u != 0 : n.d != 0.0;
        out->vt = VT_BOOL;
        out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// precision is a count of significant digits in general format, which drops trailing zeros: a
// float 0.1 widened to double prints as "0.1" with 7 digits. The exponent letter is made upper
// case, giving "1E+20"; a failed to_chars yields empty text.
std::string RealText(double value, int precision) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    std::string text(buffer, ec == std::errc() ? ptr : buffer);
    for (char& c : text) {
        if (c == 'e') c = 'E';
    }
    return text;
}

// VT_EMPTY gives empty text and a boolean gives "True"/"False" under VARIANT_ALPHABOOL, otherwise
// "-1"/"0". Every other source reaching the default branch is an integer, printed in decimal.
HRESULT ToText(const VARIANT& v, USHORT flags, VARIANT* out) {
    std::string text;
    switch (v.vt) {
    case VT_EMPTY: break;
    case VT_BOOL:
        if (flags & VARIANT_ALPHABOOL) {
            text = v.boolVal ? "True" : "False";
        } else {
            text = v.boolVal ? "-1" : "0";
        }
        break;
    case VT_R4: text = RealText(v.fltVal, 7); break;
    case VT_R8: text = RealText(v.dblVal, 15); break;
    default: {
        Number n;
        const HRESULT hr = ReadNumber(v, &n);
        if (FAILED(hr)) return hr;
        text = n.kind == Number::kUnsigned ? std::to_string(n.u) : std::to_string(n.s);
        break;
    }
    }
    BSTR result = BstrFromUtf8(text);
    if (!result) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = result;
    return S_OK;
}

// The value types the text and number paths handle. VT_EMPTY is not among them, so Convert admits
// it as a source separately.
bool IsConvertibleValueType(VARTYPE vt) {
    switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_BOOL: case VT_BSTR:
        return true;
    default:
        return false;
    }
}

// Declared ahead because ValueOf and Convert call each other.
HRESULT Convert(const VARIANT& v, USHORT flags, VARTYPE vt, VARIANT* out);

// An object's value: its DISPID_VALUE property.
HRESULT ValueOf(IDispatch* object, USHORT flags, VARTYPE vt, VARIANT* out) {
    if (!object || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
    Variant value;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    const HRESULT hr = object->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                                      nullptr, nullptr);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    // One level only: an object whose value is an object does not convert.
    return Convert(value, flags | VARIANT_NOVALUEPROP, vt, out);
}

HRESULT Convert(const VARIANT& v, USHORT flags, VARTYPE vt, VARIANT* out) {
    // Same type is copied through VariantCopy. Arrays never convert to or from another type.
    if (v.vt == vt) return VariantCopy(out, &v);
    if ((v.vt & VT_ARRAY) || (vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    switch (vt) {
    // Nothing is written, so the output stays as the caller's empty result.
    case VT_EMPTY:
        return S_OK;
    case VT_NULL:
        if (v.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out->vt = VT_NULL;
        return S_OK;
    case VT_UNKNOWN:
        // An IDispatch pointer is also an IUnknown, so the same pointer is reused with one more
        // reference for the copy.
        if (v.vt == VT_DISPATCH) {
            out->vt = VT_UNKNOWN;
            out->punkVal = v.pdispVal;
            if (out->punkVal) out->punkVal->AddRef();
            return S_OK;
        }
        if (v.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out->vt = VT_UNKNOWN;
        out->punkVal = nullptr;
        return S_OK;
    case VT_DISPATCH:
        if (v.vt == VT_UNKNOWN) {
            // QueryInterface supplies its own reference on success; a null IUnknown becomes a null
            // IDispatch rather than failing.
            IDispatch* dispatch = nullptr;
            if (v.punkVal &&
                FAILED(v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
                return DISP_E_TYPEMISMATCH;
            }
            out->vt = VT_DISPATCH;
            out->pdispVal = dispatch;
            return S_OK;
        }
        if (v.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out->vt = VT_DISPATCH;
        out->pdispVal = nullptr;
        return S_OK;
    default:
        break;
    }
    // Targets outside the value types, and sources other than empty, objects and those types, fail
    // here.
    if (!IsConvertibleValueType(vt)) return DISP_E_TYPEMISMATCH;
    if (v.vt == VT_DISPATCH) return ValueOf(v.pdispVal, flags, vt, out);
    if (v.vt != VT_EMPTY && !IsConvertibleValueType(v.vt)) return DISP_E_TYPEMISMATCH;
    if (vt == VT_BSTR) return ToText(v, flags, out);
    // Text to boolean goes through ParseBool, so "True" works, which ReadNumber would refuse.
    if (vt == VT_BOOL && v.vt == VT_BSTR) {
        bool value = false;
        const HRESULT hr = ParseBool(BstrView(v.bstrVal), &value);
        if (FAILED(hr)) return hr;
        out->vt = VT_BOOL;
        out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    Number n;
    const HRESULT hr = ReadNumber(v, &n);
    if (FAILED(hr)) return hr;
    return ToNumeric(n, vt, out);
}

}  // namespace

// The result is built in full before dest is cleared, so a failed conversion leaves dest as it
// was. Exceptions are mapped to HRESULTs because the function is noexcept.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) noexcept {
    if (!dest || !src) return E_INVALIDARG;
    if ((vt & VT_BYREF) || !detail::IsKnownVariantType(vt) || !detail::IsKnownVariantType(src->vt)) {
        return DISP_E_BADVARTYPE;
    }
    try {
        // The value behind one level of by-reference, borrowed.
        VARIANT value = *src;
        if (src->vt & VT_BYREF) {
            if (!src->byref) return E_INVALIDARG;
            const VARTYPE target = src->vt & ~VT_BYREF;
            // Only one level is followed: a VT_VARIANT reference that holds another reference
            // fails.
            if (target == VT_VARIANT) {
                value = *src->pvarVal;
                if ((value.vt & VT_BYREF) || !detail::IsKnownVariantType(value.vt)) return DISP_E_TYPEMISMATCH;
            } else {
                VariantInit(&value);
                value.vt = target;
                if (target & VT_ARRAY) {
                    value.parray = *src->pparray;
                } else {
                    // Exactly the plain type's size is read from the pointed-to storage, e.g. 2
                    // bytes for VT_I2 | VT_BYREF.
                    std::memcpy(&value.llVal, src->byref, detail::ValueSize(target));
                }
            }
        }
        Variant result;
        const HRESULT hr = Convert(value, flags, vt, &result);
        if (FAILED(hr)) return hr;
        if (FAILED(VariantClear(dest))) return DISP_E_ARRAYISLOCKED;
        *dest = result.Detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace kelm::com
