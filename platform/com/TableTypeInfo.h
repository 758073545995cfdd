#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

#include "platform/com/MemberTable.h"
#include "platform/com/TypeInfo.h"

namespace kelm::com {

// A class of a type library: its id and the interfaces it implements.
struct CoClassInfo {
    struct Implemented {
        IID iid;
        INT flags = 0;  // IMPLTYPEFLAG_*
    };
    CLSID clsid{};
    std::string name;
    std::string help;
    std::vector<Implemented> interfaces;
};

// ITypeInfo over a member table (a dispinterface: methods as functions,
// properties as variables) or over a class. Inside a type library its
// references count on the library, which owns it.
class TableTypeInfo final : public ITypeInfo {
public:
    // A dispinterface; lib may be null (then this object counts its own references).
    TableTypeInfo(const MemberTable& table, ITypeLib* lib, UINT index);
    TableTypeInfo(const CoClassInfo& coclass, ITypeLib* lib, UINT index);
    TableTypeInfo(const TableTypeInfo&) = delete;
    TableTypeInfo& operator=(const TableTypeInfo&) = delete;
    ~TableTypeInfo();

    HRESULT QueryInterface(REFIID iid, void** object) noexcept override;
    ULONG AddRef() noexcept override;
    ULONG Release() noexcept override;

    HRESULT GetTypeAttr(TYPEATTR** attr) noexcept override;
    HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) noexcept override;
    HRESULT GetVarDesc(UINT index, VARDESC** desc) noexcept override;
    HRESULT GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) noexcept override;
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) noexcept override;
    HRESULT GetImplTypeFlags(UINT index, INT* flags) noexcept override;
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) noexcept override;
    HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext,
                             BSTR* helpFile) noexcept override;
    HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) noexcept override;
    HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) noexcept override;
    void ReleaseTypeAttr(TYPEATTR*) noexcept override {}
    void ReleaseFuncDesc(FUNCDESC*) noexcept override {}
    void ReleaseVarDesc(VARDESC*) noexcept override {}

    const GUID& Guid() const { return m_attr.guid; }

private:
    TYPEDESC Describe(VARTYPE type);

    const MemberTable* m_table = nullptr;
    const CoClassInfo* m_coclass = nullptr;
    ITypeLib* m_lib;  // not counted: the library owns this object
    UINT m_index;
    std::atomic<ULONG> m_refs{1};

    TYPEATTR m_attr{};
    std::vector<FUNCDESC> m_funcs;
    std::vector<VARDESC> m_vars;
    std::vector<int> m_funcMember;  // member index of each function
    std::vector<int> m_varMember;
    std::deque<std::vector<ELEMDESC>> m_params;
    std::deque<TYPEDESC> m_pointees;
};

}  // namespace kelm::com
