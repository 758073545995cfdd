#pragma once

#include "platform/com/Variant.h"

namespace kelm::com {

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

// A one-dimensional array of one variant type. Text, reference and variant
// elements are owned by the array.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
    VARTYPE vt;  // the element type
};

constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;

// Null for more than one dimension, an element type that cannot be held in
// an array, or a size that does not fit memory. New elements are zero.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) noexcept;
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) noexcept;
// DISP_E_ARRAYISLOCKED while locked or accessed.
HRESULT SafeArrayDestroy(SAFEARRAY* array) noexcept;
UINT SafeArrayGetDim(SAFEARRAY* array) noexcept;
UINT SafeArrayGetElemsize(SAFEARRAY* array) noexcept;
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) noexcept;
// dim counts from 1; DISP_E_BADINDEX for any other than 1.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) noexcept;
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) noexcept;
HRESULT SafeArrayLock(SAFEARRAY* array) noexcept;
// E_UNEXPECTED when not locked.
HRESULT SafeArrayUnlock(SAFEARRAY* array) noexcept;
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) noexcept;
HRESULT SafeArrayUnaccessData(SAFEARRAY* array) noexcept;
// Copies the element out (a new text, reference or variant copy) or in
// (freeing the element it replaces). DISP_E_BADINDEX outside the bounds.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value) noexcept;
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value) noexcept;
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) noexcept;

}  // namespace kelm::com
