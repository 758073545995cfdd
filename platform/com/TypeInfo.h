/*
 * Declares the type-information model: plain structs describing dispatch functions, variables and
 * types, and the ITypeInfo and ITypeLib interfaces that hand them out. Types nest through TYPEDESC
 * pointers, and a FUNCDESC points at an array of parameter descriptions.
 */
#pragma once

#include "platform/com/Dispatch.h"

namespace kelm::com {

// Declared ahead because ITypeInfo returns its containing library before ITypeLib is defined.
struct ITypeLib;

using HREFTYPE = DWORD;

enum TYPEKIND : int { TKIND_ENUM, TKIND_RECORD, TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS };
enum FUNCKIND : int { FUNC_VIRTUAL, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };
// Powers of two, unlike the other enums here, which count up from 0.
enum INVOKEKIND : int { INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4, INVOKE_PROPERTYPUTREF = 8 };
enum VARKIND : int { VAR_PERINSTANCE, VAR_STATIC, VAR_CONST, VAR_DISPATCH };

constexpr WORD VARFLAG_FREADONLY = 0x1;
constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
constexpr WORD TYPEFLAG_FCONTROL = 0x20;
constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;
constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;

// A type: VT_PTR for by-reference and VT_SAFEARRAY for arrays point at the
// type they refer to.
struct TYPEDESC {
    const TYPEDESC* lptdesc;
    VARTYPE vt;
};

struct PARAMDESC {
    // PARAMFLAG_* bits, such as in and out.
    USHORT wParamFlags;
};

struct ELEMDESC {
    TYPEDESC tdesc;
    PARAMDESC paramdesc;
};

struct FUNCDESC {
    MEMBERID memid;
    // Points at cParams entries, owned by the type information that handed out the description.
    const ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    SHORT cParams;
    SHORT cParamsOpt;
    // The type of the return value.
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
};

struct VARDESC {
    MEMBERID memid;
    ELEMDESC elemdescVar;
    // VARFLAG_FREADONLY marks a property that cannot be set.
    WORD wVarFlags;
    VARKIND varkind;
};

struct TYPEATTR {
    GUID guid;
    LCID lcid;
    TYPEKIND typekind;
    // GetFuncDesc and GetVarDesc accept indexes from 0 up to cFuncs and cVars less one.
    WORD cFuncs;
    WORD cVars;
    // Counts a class's implemented interfaces; GetRefTypeOfImplType and GetImplTypeFlags take
    // indexes below it.
    WORD cImplTypes;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
};

// The description of one interface or class. Descriptions handed out stay
// valid while the type information lives; their Release calls are kept for
// hosts written against the platform.
struct ITypeInfo : IUnknown {
    static constexpr IID kIid = MakeGuid("{00020401-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual HRESULT GetTypeAttr(TYPEATTR** attr) noexcept = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) noexcept = 0;
    virtual HRESULT GetVarDesc(UINT index, VARDESC** desc) noexcept = 0;
    // The member's name, then its parameters' names.
    virtual HRESULT GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) noexcept = 0;
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) noexcept = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) noexcept = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) noexcept = 0;
    // MEMBERID_NIL describes the type itself.
    virtual HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext,
                                     BSTR* helpFile) noexcept = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) noexcept = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) noexcept = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* attr) noexcept = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* desc) noexcept = 0;
    virtual void ReleaseVarDesc(VARDESC* desc) noexcept = 0;

protected:
    ~ITypeInfo() = default;
};

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};

struct ITypeLib : IUnknown {
    static constexpr IID kIid = MakeGuid("{00020402-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    // GetTypeInfo and GetTypeInfoType accept indexes from 0 to this count less one.
    virtual UINT GetTypeInfoCount() noexcept = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) noexcept = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) noexcept = 0;
    // Finds the description whose type attributes carry this GUID.
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) noexcept = 0;
    virtual HRESULT GetLibAttr(TLIBATTR** attr) noexcept = 0;
    // index -1 describes the library itself.
    virtual HRESULT GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext,
                                     BSTR* helpFile) noexcept = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* attr) noexcept = 0;

protected:
    ~ITypeLib() = default;
};

inline constexpr const IID& IID_ITypeInfo = ITypeInfo::kIid;
inline constexpr const IID& IID_ITypeLib = ITypeLib::kIid;

}  // namespace kelm::com
