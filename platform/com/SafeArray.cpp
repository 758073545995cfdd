/*
 * Implements one-dimensional SAFEARRAYs over calloc'd storage: a header plus a flat block of
 * elements, each cbElements bytes. What an element owns follows its type: BSTRs are owned copies,
 * interface pointers hold a reference, VARIANTs go through the variant functions, and other types
 * are plain bytes; ClearElement and CopyElement carry that rule. Locks only count: Destroy refuses
 * a locked array, and AccessData takes a lock that UnaccessData gives back.
 */
#include "platform/com/SafeArray.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/com/Dispatch.h"
#include "platform/com/VariantInternal.h"

namespace kelm::com {

namespace {
bool CanHold(VARTYPE vt) {
    // VT_VARIANT is accepted whatever ValueSize gives; any other type needs a nonzero value size,
    // and VT_EMPTY and VT_NULL, which carry no value, are refused.
    return vt == VT_VARIANT || (vt != VT_EMPTY && vt != VT_NULL && detail::ValueSize(vt) != 0);
}

USHORT FeaturesOf(VARTYPE vt) {
    USHORT features = FADF_HAVEVARTYPE;
    if (vt == VT_BSTR) features |= FADF_BSTR;
    if (vt == VT_UNKNOWN) features |= FADF_UNKNOWN;
    if (vt == VT_DISPATCH) features |= FADF_DISPATCH;
    if (vt == VT_VARIANT) features |= FADF_VARIANT;
    return features;
}

void* ElementAt(SAFEARRAY* array, ULONG index) {
    // Widens the index before multiplying so the byte offset is computed in size_t.
    return static_cast<char*>(array->pvData) + std::size_t{index} * array->cbElements;
}

// The element's offset from the lower bound; false outside the bounds.
bool OffsetOf(const SAFEARRAY* array, const LONG* indices, ULONG* offset) {
    // Only the first index is read; with lower bound 1, index 3 is offset 2 and index 0 is
    // refused. 64-bit arithmetic keeps the subtraction from overflowing LONG.
    const std::int64_t rel = std::int64_t{indices[0]} - array->rgsabound[0].lLbound;
    if (rel < 0 || rel >= std::int64_t{array->rgsabound[0].cElements}) return false;
    *offset = static_cast<ULONG>(rel);
    return true;
}

void ClearElement(SAFEARRAY* array, void* element) {
    switch (array->vt) {
    case VT_BSTR:
        // The slot is nulled after release so a later clear or overwrite of the same element frees
        // nothing twice.
        SysFreeString(*static_cast<BSTR*>(element));
        *static_cast<BSTR*>(element) = nullptr;
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (IUnknown* unknown = *static_cast<IUnknown**>(element)) unknown->Release();
        *static_cast<IUnknown**>(element) = nullptr;
        break;
    case VT_VARIANT:
        VariantClear(static_cast<VARIANT*>(element));
        break;
    default:
        break;
    }
}

// Copies one element into raw storage of the element type.
HRESULT CopyElement(VARTYPE vt, const void* from, void* to, ULONG size) {
    switch (vt) {
    case VT_BSTR: {
        const BSTR text = *static_cast<const BSTR*>(from);
        BSTR copy = nullptr;
        // A null BSTR copies as null; otherwise the copy takes the stored length, so embedded
        // nulls survive.
        if (text) {
            copy = SysAllocStringLen(text, SysStringLen(text));
            if (!copy) return E_OUTOFMEMORY;
        }
        *static_cast<BSTR*>(to) = copy;
        return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        IUnknown* unknown = *static_cast<IUnknown* const*>(from);
        if (unknown) unknown->AddRef();
        *static_cast<IUnknown**>(to) = unknown;
        return S_OK;
    }
    case VT_VARIANT:
        // The target is raw storage, so it is initialized before VariantCopy, which clears its
        // destination first.
        VariantInit(static_cast<VARIANT*>(to));
        return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    default:
        std::memcpy(to, from, size);
        return S_OK;
    }
}
}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) noexcept {
    if (dims != 1 || !bounds || !CanHold(vt)) return nullptr;
    const ULONG elementSize = detail::ValueSize(vt);
    const std::uint64_t bytes = std::uint64_t{bounds->cElements} * elementSize;
    // Refuses sizes beyond half the address space, checking the 64-bit product before it is
    // narrowed to size_t.
    if (bytes > std::numeric_limits<std::size_t>::max() / 2) return nullptr;
    // calloc zeroes the header and every element: cLocks starts at 0, BSTR and interface slots are
    // null and VARIANTs read as VT_EMPTY.
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!array) return nullptr;
    // A zero-element array keeps pvData null.
    if (bytes > 0) {
        array->pvData = std::calloc(static_cast<std::size_t>(bytes), 1);
        if (!array->pvData) {
            std::free(array);
            return nullptr;
        }
    }
    array->cDims = 1;
    array->fFeatures = FeaturesOf(vt);
    array->cbElements = elementSize;
    array->rgsabound[0] = *bounds;
    array->vt = vt;
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) noexcept {
    const SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) noexcept {
    if (!array) return S_OK;
    // An array still held through SafeArrayLock or SafeArrayAccessData stays intact.
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    if (array->pvData) {
        // Each element's string, reference or variant content is released before the block is
        // freed.
        for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) ClearElement(array, ElementAt(array, i));
        std::free(array->pvData);
    }
    std::free(array);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) noexcept { return array ? array->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* array) noexcept { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) noexcept {
    if (!array || !vt) return E_INVALIDARG;
    *vt = array->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) noexcept {
    if (!array || !bound) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) noexcept {
    if (!array || !bound) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    // An empty array's upper bound lies below its lower bound, as a host expects.
    const std::int64_t upper = std::int64_t{array->rgsabound[0].lLbound} + array->rgsabound[0].cElements - 1;
    if (upper > std::numeric_limits<LONG>::max()) return DISP_E_OVERFLOW;
    *bound = static_cast<LONG>(upper);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) noexcept {
    if (!array) return E_INVALIDARG;
    // The counter stops at its maximum rather than wrapping to zero, which would let Destroy free
    // a locked array.
    if (array->cLocks == std::numeric_limits<ULONG>::max()) return E_UNEXPECTED;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) noexcept {
    if (!array) return E_INVALIDARG;
    // Unlocking an array that is not locked is refused rather than wrapping the count.
    if (array->cLocks == 0) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) noexcept {
    if (!array || !data) return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(array);
    if (FAILED(hr)) return hr;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) noexcept { return SafeArrayUnlock(array); }

HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value) noexcept {
    if (!array || !indices || !value) return E_INVALIDARG;
    ULONG offset = 0;
    if (!OffsetOf(array, indices, &offset)) return DISP_E_BADINDEX;
    // The caller gets an owned copy, a fresh BSTR, an added reference or a copied VARIANT, which
    // it must release.
    return CopyElement(array->vt, ElementAt(array, offset), value, array->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value) noexcept {
    if (!array || !indices) return E_INVALIDARG;
    ULONG offset = 0;
    if (!OffsetOf(array, indices, &offset)) return DISP_E_BADINDEX;
    if (array->vt == VT_BSTR || array->vt == VT_UNKNOWN || array->vt == VT_DISPATCH) {
        // A null text or reference is a valid element; the pointer is passed itself.
        const void* pointer = value;
        void* fresh = nullptr;
        // The new element is made before the old one is cleared, so a failed allocation leaves the
        // array unchanged.
        const HRESULT hr = CopyElement(array->vt, &pointer, &fresh, array->cbElements);
        if (FAILED(hr)) return hr;
        void* element = ElementAt(array, offset);
        ClearElement(array, element);
        std::memcpy(element, &fresh, sizeof fresh);
        return S_OK;
    }
    if (!value) return E_INVALIDARG;
    void* element = ElementAt(array, offset);
    if (array->vt == VT_VARIANT) {
        // VariantCopy replaces the element in place, releasing what it held.
        return VariantCopy(static_cast<VARIANT*>(element), static_cast<const VARIANT*>(value));
    }
    std::memcpy(element, value, array->cbElements);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) noexcept {
    if (!copy) return E_INVALIDARG;
    *copy = nullptr;
    if (!array) return S_OK;
    // The new array has the same type and bounds, and zeroed elements.
    SAFEARRAY* fresh = SafeArrayCreate(array->vt, 1, array->rgsabound);
    if (!fresh) return E_OUTOFMEMORY;
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
        const HRESULT hr = CopyElement(array->vt, ElementAt(array, i), ElementAt(fresh, i), array->cbElements);
        if (FAILED(hr)) {
            // Elements not yet copied are still zero, so destroying the partial copy releases only
            // what was copied.
            SafeArrayDestroy(fresh);
            return hr;
        }
    }
    *copy = fresh;
    return S_OK;
}

}  // namespace kelm::com
