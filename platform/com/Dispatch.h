/*
 * Declares the automation dispatch types: member ids, invoke flags, locale ids, the argument and
 * exception records, and the IDispatch interface. IDispatch maps member names to DISPIDs and
 * invokes members with a DISPPARAMS.
 */
#pragma once

#include "platform/com/Variant.h"

namespace kelm::com {

struct ITypeInfo;

using DISPID = LONG;
using MEMBERID = DISPID;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
// The named-argument id that marks the value of a property put.
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

// These are bits and may be combined; callers test them with &.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_EN_US = 0x0409;

// The arguments of a call, last argument first.
struct DISPPARAMS {
    // Reversed order: a call with arguments (a, b) has rgvarg[0] = b and rgvarg[1] = a.
    VARIANTARG* rgvarg;
    // Ids of the first cNamedArgs entries of rgvarg; a property put passes one,
    // DISPID_PROPERTYPUT.
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Frees the texts of an exception record and empties it.
void ClearExcepInfo(EXCEPINFO* info) noexcept;

struct IDispatch : IUnknown {
    static constexpr IID kIid = MakeGuid("{00020400-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual HRESULT GetTypeInfoCount(UINT* count) noexcept = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) noexcept = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) noexcept = 0;
    virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excepInfo, UINT* argErr) noexcept = 0;

protected:
    // Being protected, it forbids deletion through the interface; lifetime goes through Release.
    ~IDispatch() = default;
};

inline constexpr const IID& IID_IDispatch = IDispatch::kIid;

}  // namespace kelm::com
