#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

namespace kelm::com {

struct IDispatch;
struct SAFEARRAY;

using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Variant types with the platform's numbers.
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v) noexcept;
// Frees what the variant owns (text, reference, array; nothing behind a
// by-reference pointer) and leaves it empty. DISP_E_BADVARTYPE for a type
// this layer does not know, DISP_E_ARRAYISLOCKED for a locked array (the
// variant is then left as it was).
HRESULT VariantClear(VARIANT* v) noexcept;
// dest := a deep copy of src (by-reference variants copy the pointer).
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) noexcept;
// As VariantCopy, through one level of by-reference.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) noexcept;

// Flags of VariantChangeType.
constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
constexpr USHORT VARIANT_ALPHABOOL = 0x02;

// Converts src (through one level of by-reference) to the type vt by the
// platform's rules: numbers range-checked (DISP_E_OVERFLOW), floating values
// rounded half to even, text read and written independent of the locale,
// TRUE as -1. DISP_E_TYPEMISMATCH for conversions that do not exist. dest
// may be src; on failure dest is left as it was.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) noexcept;

// Owns one VARIANT.
class Variant : public VARIANT {
public:
    Variant() noexcept { VariantInit(this); }
    Variant(const Variant& other) noexcept : Variant() { VariantCopy(this, &other); }
    Variant(Variant&& other) noexcept : VARIANT(other) { VariantInit(&other); }
    Variant& operator=(const Variant& other) noexcept {
        if (this != &other) VariantCopy(this, &other);
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            VariantClear(this);
            static_cast<VARIANT&>(*this) = other;
            VariantInit(&other);
        }
        return *this;
    }
    ~Variant() { VariantClear(this); }

    // Plain values; the text constructor yields VT_EMPTY when out of memory.
    explicit Variant(SHORT value) noexcept : Variant() { vt = VT_I2, iVal = value; }
    explicit Variant(LONG value) noexcept : Variant() { vt = VT_I4, lVal = value; }
    explicit Variant(ULONG value) noexcept : Variant() { vt = VT_UI4, ulVal = value; }
    explicit Variant(FLOAT value) noexcept : Variant() { vt = VT_R4, fltVal = value; }
    explicit Variant(DOUBLE value) noexcept : Variant() { vt = VT_R8, dblVal = value; }
    explicit Variant(bool value) noexcept : Variant() { vt = VT_BOOL, boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; }
    explicit Variant(std::string_view utf8) noexcept;
    explicit Variant(const char* utf8) noexcept : Variant(std::string_view(utf8)) {}

    VARIANT* Ptr() noexcept { return this; }
    // Hands ownership over to a plain VARIANT; this one is left empty.
    VARIANT Detach() noexcept {
        VARIANT v = *this;
        VariantInit(this);
        return v;
    }
};

}  // namespace kelm::com
