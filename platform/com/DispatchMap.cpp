/*
 * Implements the shared parts of a dispatch map. Type info and name lookup are answered from a
 * member table. ResolveInvoke checks a call's flags and argument counts against a member and
 * classifies it as a get, put or call. ExceptionResult turns the exception in flight into a
 * dispatch result and an exception record.
 */
#include "platform/com/DispatchMap.h"

#include <new>

namespace kelm::com {

// Zeroing after freeing keeps a second clear from freeing the same strings again.
void ClearExcepInfo(EXCEPINFO* info) noexcept {
    if (!info) return;
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrHelpFile);
    *info = EXCEPINFO{};
}

HRESULT DispatchMapBase::GetTypeInfoCount(UINT* count) const noexcept {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT DispatchMapBase::GetTypeInfo(UINT index, ITypeInfo** info) const noexcept {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return m_table.GetTypeInfo(info);
}

HRESULT DispatchMapBase::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, DISPID* ids) const noexcept {
    // Only IID_NULL is accepted, as dispatch calls require.
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return m_table.GetIDsOfNames(names, count, ids);
}

namespace detail {

// Put flags are tested before get flags, so a call with both bits set is a put. Example: a
// property put needs cArgs 1, cNamedArgs 1 and rgdispidNamedArgs[0] == DISPID_PROPERTYPUT. A
// property may also be read with DISPATCH_METHOD. Methods need the exact count: a two-parameter
// method with cArgs 1 gets DISP_E_BADPARAMCOUNT.
HRESULT ResolveInvoke(const MemberInfo& member, WORD flags, const DISPPARAMS* params, InvokeKind* kind) noexcept {
    if (!params || (params->cArgs > 0 && !params->rgvarg) || params->cNamedArgs > params->cArgs ||
        (params->cNamedArgs > 0 && !params->rgdispidNamedArgs)) {
        return E_INVALIDARG;
    }
    if (member.kind == MemberKind::Property) {
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (member.readOnly) return CTL_E_SETNOTSUPPORTED;
            if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
            if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
                return DISP_E_PARAMNOTOPTIONAL;
            }
            *kind = InvokeKind::Put;
            return S_OK;
        }
        if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) {
            if (params->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
            if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
            *kind = InvokeKind::Get;
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (params->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    if (params->cArgs != member.params.size()) return DISP_E_BADPARAMCOUNT;
    *kind = InvokeKind::Call;
    return S_OK;
}

// Must run inside a catch block, since throw; rethrows the current exception. Out-of-memory
// returns E_OUTOFMEMORY with no record. Every other exception fills the record and returns
// DISP_E_EXCEPTION, and the real code goes in scode.
HRESULT ExceptionResult(const MemberTable& table, EXCEPINFO* excepInfo) noexcept {
    auto fill = [&](HRESULT code, const char* description) {
        if (!excepInfo) return;
        *excepInfo = EXCEPINFO{};
        excepInfo->scode = code;
        excepInfo->bstrSource = BstrFromUtf8(table.Name());
        excepInfo->bstrDescription = BstrFromUtf8(description);
    };
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const DispatchError& e) {
        fill(e.Code(), e.what());
    } catch (const std::exception& e) {
        fill(E_FAIL, e.what());
    } catch (...) {
        fill(E_FAIL, "unexpected failure");
    }
    return DISP_E_EXCEPTION;
}

}  // namespace detail

}  // namespace kelm::com
