/*
 * Builds ITypeInfo descriptions once, at construction, from a member table or a class description,
 * and then hands out pointers into that stored data. For a member table, each method becomes a
 * FUNCDESC and each property a VARDESC, in table order. For a class, only the type attributes and
 * the list of implemented interfaces are kept. Names, ids and documentation are looked up in the
 * table on demand. Inside a library, reference counting is forwarded to the library.
 */
#include "platform/com/TableTypeInfo.h"

namespace kelm::com {

namespace {
// A null destination is not an error; the text is simply not produced.
HRESULT PutText(BSTR* out, std::string_view text) {
    if (!out) return S_OK;
    *out = BstrFromUtf8(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}
}  // namespace

// Builds the chain of nested descriptions in m_pointees, a deque, so pointers to earlier entries
// survive later push_back calls. For VT_BYREF|VT_ARRAY|VT_I4 the by-reference bit is handled
// first, giving VT_PTR pointing at VT_SAFEARRAY pointing at VT_I4.
TYPEDESC TableTypeInfo::Describe(VARTYPE type) {
    if (type & VT_BYREF) {
        m_pointees.push_back(Describe(type & ~VT_BYREF));
        return TYPEDESC{&m_pointees.back(), VT_PTR};
    }
    if (type & VT_ARRAY) {
        m_pointees.push_back(TYPEDESC{nullptr, static_cast<VARTYPE>(type & ~VT_ARRAY)});
        return TYPEDESC{&m_pointees.back(), VT_SAFEARRAY};
    }
    return TYPEDESC{nullptr, type};
}

TableTypeInfo::TableTypeInfo(const MemberTable& table, ITypeLib* lib, UINT index)
    : m_table(&table), m_lib(lib), m_index(index) {
    const std::vector<MemberInfo>& members = table.Members();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const MemberInfo& m = members[i];
        if (m.kind == MemberKind::Method) {
            // Each parameter list lives in the m_params deque, so the data() pointer stored in the
            // FUNCDESC stays valid as more lists are added.
            std::vector<ELEMDESC>& params = m_params.emplace_back();
            for (const ParamInfo& p : m.params) params.push_back(ELEMDESC{Describe(p.type), PARAMDESC{p.flags}});
            FUNCDESC f{};
            f.memid = m.dispid;
            f.lprgelemdescParam = params.data();
            f.funckind = FUNC_DISPATCH;
            f.invkind = INVOKE_FUNC;
            f.cParams = static_cast<SHORT>(params.size());
            f.elemdescFunc = ELEMDESC{Describe(m.result), PARAMDESC{PARAMFLAG_NONE}};
            m_funcs.push_back(f);
            m_funcMember.push_back(static_cast<int>(i));
        } else {
            VARDESC v{};
            v.memid = m.dispid;
            v.elemdescVar = ELEMDESC{Describe(m.result), PARAMDESC{PARAMFLAG_NONE}};
            v.wVarFlags = m.readOnly ? VARFLAG_FREADONLY : 0;
            v.varkind = VAR_DISPATCH;
            m_vars.push_back(v);
            m_varMember.push_back(static_cast<int>(i));
        }
    }
    m_attr.guid = table.Iid();
    m_attr.typekind = TKIND_DISPATCH;
    m_attr.cFuncs = static_cast<WORD>(m_funcs.size());
    m_attr.cVars = static_cast<WORD>(m_vars.size());
    m_attr.wTypeFlags = TYPEFLAG_FDISPATCHABLE;
}

TableTypeInfo::TableTypeInfo(const CoClassInfo& coclass, ITypeLib* lib, UINT index)
    : m_coclass(&coclass), m_lib(lib), m_index(index) {
    m_attr.guid = coclass.clsid;
    m_attr.typekind = TKIND_COCLASS;
    m_attr.cImplTypes = static_cast<WORD>(coclass.interfaces.size());
    m_attr.wTypeFlags = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL;
}

TableTypeInfo::~TableTypeInfo() = default;

HRESULT TableTypeInfo::QueryInterface(REFIID iid, void** object) noexcept {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ITypeInfo) {
        *object = static_cast<ITypeInfo*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG TableTypeInfo::AddRef() noexcept {
    // When a library owns this object, it shares the library's count and returns the library's
    // value. On its own it keeps m_refs, which starts at 1.
    if (m_lib) return m_lib->AddRef();
    return m_refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG TableTypeInfo::Release() noexcept {
    if (m_lib) return m_lib->Release();
    const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT TableTypeInfo::GetTypeAttr(TYPEATTR** attr) noexcept {
    if (!attr) return E_INVALIDARG;
    *attr = &m_attr;
    return S_OK;
}

HRESULT TableTypeInfo::GetFuncDesc(UINT index, FUNCDESC** desc) noexcept {
    if (!desc) return E_INVALIDARG;
    if (index >= m_funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    *desc = &m_funcs[index];
    return S_OK;
}

HRESULT TableTypeInfo::GetVarDesc(UINT index, VARDESC** desc) noexcept {
    if (!desc) return E_INVALIDARG;
    if (index >= m_vars.size()) return TYPE_E_ELEMENTNOTFOUND;
    *desc = &m_vars[index];
    return S_OK;
}

HRESULT TableTypeInfo::GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) noexcept {
    if (!names || !count) return E_INVALIDARG;
    *count = 0;
    // Only a member-table description has members, so a class description reports every id as not
    // found.
    const int index = m_table ? m_table->IndexOfDispid(id) : -1;
    if (index < 0) return TYPE_E_ELEMENTNOTFOUND;
    const MemberInfo& m = m_table->Members()[static_cast<std::size_t>(index)];
    UINT n = 0;
    // Stops quietly once maxNames entries are filled. A method with two parameters and maxNames 2
    // gives its own name and the first parameter's name, with count 2.
    auto put = [&](const std::string& text) {
        if (n >= maxNames) return S_OK;
        const HRESULT hr = PutText(&names[n], text);
        if (FAILED(hr)) return hr;
        ++n;
        return S_OK;
    };
    HRESULT hr = put(m.name);
    for (std::size_t i = 0; SUCCEEDED(hr) && i < m.params.size(); ++i) hr = put(m.params[i].name);
    // Strings already written are freed, so a failure hands back none and count stays 0.
    if (FAILED(hr)) {
        for (UINT i = 0; i < n; ++i) SysFreeString(names[i]);
        return hr;
    }
    *count = n;
    return S_OK;
}

HRESULT TableTypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* ref) noexcept {
    if (!ref) return E_INVALIDARG;
    if (!m_coclass || index >= m_coclass->interfaces.size()) return TYPE_E_ELEMENTNOTFOUND;
    *ref = index;
    return S_OK;
}

HRESULT TableTypeInfo::GetImplTypeFlags(UINT index, INT* flags) noexcept {
    if (!flags) return E_INVALIDARG;
    if (!m_coclass || index >= m_coclass->interfaces.size()) return TYPE_E_ELEMENTNOTFOUND;
    *flags = m_coclass->interfaces[index].flags;
    return S_OK;
}

HRESULT TableTypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) noexcept {
    if (!m_table) return DISP_E_UNKNOWNNAME;
    return m_table->GetIDsOfNames(names, count, ids);
}

HRESULT TableTypeInfo::GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext,
                                        BSTR* helpFile) noexcept {
    std::string_view title;
    std::string_view help;
    if (id == MEMBERID_NIL) {
        // The constructors set exactly one of m_table and m_coclass, so MEMBERID_NIL always finds
        // a name and a help text.
        title = m_table ? std::string_view(m_table->Name()) : std::string_view(m_coclass->name);
        help = m_table ? std::string_view(m_table->Help()) : std::string_view(m_coclass->help);
    } else {
        const int index = m_table ? m_table->IndexOfDispid(id) : -1;
        if (index < 0) return TYPE_E_ELEMENTNOTFOUND;
        const MemberInfo& m = m_table->Members()[static_cast<std::size_t>(index)];
        title = m.name;
        help = m.help;
    }
    // Outputs are cleared before any text is made, so a failure leaves no stale value. An empty
    // help text leaves docString null.
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    if (docString) *docString = nullptr;
    HRESULT hr = PutText(name, title);
    if (SUCCEEDED(hr) && docString && !help.empty()) hr = PutText(docString, help);
    // If the help string cannot be made, the name already produced is freed.
    if (FAILED(hr) && name) {
        SysFreeString(*name);
        *name = nullptr;
    }
    return hr;
}

HRESULT TableTypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) noexcept {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (!m_coclass || !m_lib || ref >= m_coclass->interfaces.size()) return TYPE_E_ELEMENTNOTFOUND;
    return m_lib->GetTypeInfoOfGuid(m_coclass->interfaces[ref].iid, info);
}

HRESULT TableTypeInfo::GetContainingTypeLib(ITypeLib** lib, UINT* index) noexcept {
    if (!lib) return E_INVALIDARG;
    *lib = m_lib;
    if (!m_lib) return TYPE_E_ELEMENTNOTFOUND;
    m_lib->AddRef();
    if (index) *index = m_index;
    return S_OK;
}

}  // namespace kelm::com
