/*
 * Caches, for each name a script writes, the DISPID the automation object gives it. From the
 * object's first type information it records whether that name is a method and how each parameter
 * passes. Find checks the cache first, then asks GetIDsOfNames and describes any new name. Names
 * the object rejects are never stored, so each lookup of one asks again and returns null. Without
 * type information, a found member stays a property with no parameters.
 */
#include "host/MemberCatalog.h"

#include "platform/com/Bstr.h"
#include "platform/com/MemberTable.h"

namespace kelm::host {

using namespace com;

MemberCatalog::MemberCatalog(IDispatch* dispatch) : m_dispatch(dispatch) {
    UINT count = 0;
    // When this fails, m_typeInfo stays null and Describe does nothing.
    if (SUCCEEDED(dispatch->GetTypeInfoCount(&count)) && count > 0) {
        dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, m_typeInfo.ReleaseAndGetAddressOf());
    }
}

const MemberCatalog::Member* MemberCatalog::Find(std::string_view name) {
    // The map compares exact strings, so spellings that differ only by case are separate entries,
    // each resolved once.
    if (auto it = m_byName.find(name); it != m_byName.end()) return &it->second;
    Member member;
    member.name = std::string(name);
    Bstr wide(name);
    LPOLESTR names[] = {wide.Get()};
    DISPID id = DISPID_UNKNOWN;
    // Only known names are kept, so a script's guesses cannot grow the table.
    if (wide.Get() == nullptr || FAILED(m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
        return nullptr;
    }
    member.id = id;
    Describe(&member);
    // Map nodes do not move on insertion, so the pointer returned stays valid.
    return &m_byName.emplace(std::string(name), std::move(member)).first->second;
}

bool MemberCatalog::Describe(Member* member) {
    if (!m_typeInfo) return false;
    TYPEATTR* attr = nullptr;
    if (FAILED(m_typeInfo->GetTypeAttr(&attr)) || attr == nullptr) return false;
    const UINT funcCount = attr->cFuncs;
    m_typeInfo->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < funcCount; ++i) {
        FUNCDESC* desc = nullptr;
        if (FAILED(m_typeInfo->GetFuncDesc(i, &desc)) || desc == nullptr) continue;
        // Only INVOKE_FUNC entries match, so a property accessor with the same id leaves the
        // member a property.
        const bool match = desc->memid == member->id && desc->invkind == INVOKE_FUNC;
        if (match) {
            member->isMethod = true;
            const UINT paramCount = desc->cParams > 0 ? static_cast<UINT>(desc->cParams) : 0;
            std::vector<BSTR> names(paramCount + 1, nullptr);
            UINT named = 0;
            // GetNames returns the function's name before its parameters, so parameter p reads
            // names[p + 1]; a missing name becomes arg0, arg1 and so on.
            m_typeInfo->GetNames(member->id, names.data(), paramCount + 1, &named);
            for (UINT p = 0; p < paramCount; ++p) {
                const USHORT flags = desc->lprgelemdescParam[p].paramdesc.wParamFlags;
                Param param;
                param.name = p + 1 < named ? Utf8FromBstr(names[p + 1]) : "arg" + std::to_string(p);
                param.returnsValue = (flags & PARAMFLAG_FOUT) != 0;
                // A parameter with neither flag counts as input; an in/out parameter both takes
                // and returns a value, and an out-only one takes none.
                param.takesValue = (flags & PARAMFLAG_FIN) != 0 || !param.returnsValue;
                member->hasOutParams = member->hasOutParams || param.returnsValue;
                member->params.push_back(std::move(param));
            }
            // Slots GetNames left unfilled stay null, which SysFreeString accepts.
            for (BSTR text : names) SysFreeString(text);
        }
        m_typeInfo->ReleaseFuncDesc(desc);
        if (match) return true;
    }
    return false;
}

}  // namespace kelm::host
