/*
 * Implements the variant's ownership rules: a by-value BSTR, interface pointer or safe array
 * belongs to the variant, while by-reference variants only point at storage owned elsewhere.
 * IsKnownVariantType gates each entry point, so an unlisted type is rejected with
 * DISP_E_BADVARTYPE before its value is used. VariantCopy builds the full copy before clearing
 * dest, and VariantCopyInd reads the pointee into a borrowing temporary and hands it to
 * VariantCopy.
 */
#include "platform/com/Variant.h"

#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/com/VariantInternal.h"

#include <cstring>

namespace kelm::com {

namespace detail {

// Bytes of one value of a base type, used to copy a pointee; 0 marks types with no plain value
// here, such as VT_EMPTY or VT_DECIMAL.
ULONG ValueSize(VARTYPE base) {
    switch (base) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8: return 8;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
    }
}

namespace {
bool IsPlainType(VARTYPE t) { return t != VT_VARIANT && ValueSize(t) != 0; }
}  // namespace

bool IsKnownVariantType(VARTYPE vt) {
    if (vt == VT_EMPTY || vt == VT_NULL) return true;
    const VARTYPE base = vt & VT_TYPEMASK;
    const VARTYPE modifiers = vt & ~VT_TYPEMASK;
    // Example: VT_ARRAY|VT_I4 (0x2003) is known; a bare VT_VARIANT is not, as a variant may only
    // hold another through a pointer or an array.
    if (modifiers == 0) return IsPlainType(base);
    if (modifiers == VT_BYREF) return IsPlainType(base) || base == VT_VARIANT;
    if (modifiers == VT_ARRAY || modifiers == (VT_ARRAY | VT_BYREF)) return IsPlainType(base) || base == VT_VARIANT;
    return false;
}

}  // namespace detail

using detail::IsKnownVariantType;

void VariantInit(VARIANT* v) noexcept {
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v) noexcept {
    if (!v) return E_INVALIDARG;
    if (!IsKnownVariantType(v->vt)) return DISP_E_BADVARTYPE;
    // The by-value array branch comes first and tests the flag bit, since VT_ARRAY|VT_BSTR must go
    // to SafeArrayDestroy and not match VT_BSTR; by-reference types match no branch, so their
    // pointees are left alone.
    if (v->vt & VT_ARRAY && !(v->vt & VT_BYREF)) {
        if (v->parray) {
            const HRESULT hr = SafeArrayDestroy(v->parray);
            // Returning before VariantInit leaves the variant as it was when the array cannot be
            // destroyed.
            if (FAILED(hr)) return hr;
        }
    } else if (v->vt == VT_BSTR) {
        SysFreeString(v->bstrVal);
    } else if (v->vt == VT_UNKNOWN) {
        if (v->punkVal) v->punkVal->Release();
    } else if (v->vt == VT_DISPATCH) {
        if (v->pdispVal) v->pdispVal->Release();
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) noexcept {
    if (!dest || !src) return E_INVALIDARG;
    if (!IsKnownVariantType(src->vt)) return DISP_E_BADVARTYPE;
    if (dest == src) return S_OK;
    // The bitwise copy carries plain values and by-reference pointers as they are; owned resources
    // are replaced by fresh ones below, so a failure up to the clear of dest leaves dest
    // untouched.
    VARIANT copy = *src;
    if (src->vt & VT_ARRAY && !(src->vt & VT_BYREF)) {
        copy.parray = nullptr;
        if (src->parray) {
            const HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
            if (FAILED(hr)) return hr;
        }
    } else if (src->vt == VT_BSTR) {
        if (src->bstrVal) {
            copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        }
    } else if (src->vt == VT_UNKNOWN) {
        if (src->punkVal) src->punkVal->AddRef();
    } else if (src->vt == VT_DISPATCH) {
        if (src->pdispVal) src->pdispVal->AddRef();
    }
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        // The copy's new string, reference or array has no owner yet, so it is released here.
        VARIANT undo = copy;
        VariantClear(&undo);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) noexcept {
    if (!dest || !src) return E_INVALIDARG;
    if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
    if (!IsKnownVariantType(src->vt)) return DISP_E_BADVARTYPE;
    if (!src->byref) return E_INVALIDARG;
    const VARTYPE target = src->vt & ~VT_BYREF;
    if (target == VT_VARIANT) {
        const VARIANT* inner = src->pvarVal;
        if (inner->vt & VT_BYREF) return E_INVALIDARG;  // one level only
        return VariantCopy(dest, inner);
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = target;
    if (target & VT_ARRAY) {
        value.parray = *src->pparray;
    } else {
        // Example: VT_BYREF|VT_I2 copies 2 bytes into the union; VT_BYREF|VT_BSTR copies the
        // pointer, and VariantCopy then duplicates the string.
        std::memcpy(&value.llVal, src->byref, detail::ValueSize(target));
    }
    // A temporary that borrows the pointee; the copy owns its own.
    return VariantCopy(dest, &value);
}

// When BstrFromUtf8 returns null the variant stays VT_EMPTY, as the delegated default constructor
// set it.
Variant::Variant(std::string_view utf8) noexcept : Variant() {
    if (BSTR text = BstrFromUtf8(utf8)) {
        vt = VT_BSTR;
        bstrVal = text;
    }
}

}  // namespace kelm::com
