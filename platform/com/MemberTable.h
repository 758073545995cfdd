#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"

namespace kelm::com {

// Parameter flags with the platform's numbers.
constexpr USHORT PARAMFLAG_NONE = 0x0;
constexpr USHORT PARAMFLAG_FIN = 0x1;
constexpr USHORT PARAMFLAG_FOUT = 0x2;

enum class MemberKind : std::uint8_t { Property, Method };

struct ParamInfo {
    std::string name;
    // The declared type; VT_BYREF marks a parameter passed by reference.
    VARTYPE type = VT_EMPTY;
    USHORT flags = PARAMFLAG_FIN;
};

// One member of an automation interface: what dispatch, the type
// information and the type library file all read.
struct MemberInfo {
    DISPID dispid = DISPID_UNKNOWN;
    std::string name;
    MemberKind kind = MemberKind::Method;
    std::vector<ParamInfo> params;  // a property has none
    VARTYPE result = VT_VOID;       // a property's type
    bool readOnly = false;          // properties only
    std::string help;
};

// The members of one interface, found by DISPID or by name (ASCII letters
// compared without case).
class MemberTable {
public:
    MemberTable(const IID& iid, std::string name, std::vector<MemberInfo> members, std::string help = {});
    MemberTable(const MemberTable&) = delete;
    MemberTable& operator=(const MemberTable&) = delete;
    ~MemberTable();

    const IID& Iid() const { return m_iid; }
    const std::string& Name() const { return m_name; }
    const std::string& Help() const { return m_help; }
    const std::vector<MemberInfo>& Members() const { return m_members; }

    // The member's index, or -1.
    int IndexOfDispid(DISPID dispid) const;
    int IndexOfName(std::u16string_view name) const;
    int IndexOfName(std::string_view name) const;

    // The type information of the table, made once and shared.
    HRESULT GetTypeInfo(ITypeInfo** info) const noexcept;
    // GetIDsOfNames over the table: the member, then its parameters' positions.
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const noexcept;

private:
    IID m_iid;
    std::string m_name;
    std::string m_help;
    std::vector<MemberInfo> m_members;
    std::vector<std::pair<DISPID, int>> m_byDispid;  // sorted

    mutable std::once_flag m_typeInfoOnce;
    mutable ITypeInfo* m_typeInfo = nullptr;  // one reference, released with the table
};

// Compares ASCII letters without case; other units exactly.
bool NamesEqual(std::u16string_view a, std::string_view b);

}  // namespace kelm::com
