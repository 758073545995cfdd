/*
 * Implements member lookup for one automation interface and the GetIDsOfNames and GetTypeInfo
 * answers built on it. The constructor keeps the members in their given order and builds an index
 * of (DISPID, position) pairs sorted for binary search; name lookups scan the members in order and
 * compare ASCII letters without case. GetTypeInfo creates one shared TableTypeInfo on first use
 * and hands out extra references to it, while the table keeps its own reference until destruction.
 */
#include "platform/com/MemberTable.h"

#include <algorithm>
#include <new>

#include "platform/com/TableTypeInfo.h"

namespace kelm::com {

// Folds only A to Z on both sides; for example u"CAPTION" matches "Caption", while lengths that
// differ fail at once.
bool NamesEqual(std::u16string_view a, std::string_view b) {
    // Names are ASCII in practice; a non-ASCII unit must match exactly, which
    // a UTF-8 byte never does, so such names simply do not match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i];
        char16_t y = static_cast<unsigned char>(b[i]);
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        // A byte above 0x7F fails even when both sides hold the same value, so a non-ASCII name
        // never matches.
        if (x != y || y > 0x7F) return false;
    }
    return true;
}

namespace {
// The narrow-string variant folds ASCII letters the same way but compares every other byte
// exactly, so equal non-ASCII bytes do match here.
bool NamesEqual8(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}
}  // namespace

MemberTable::MemberTable(const IID& iid, std::string name, std::vector<MemberInfo> members, std::string help)
    : m_iid(iid), m_name(std::move(name)), m_help(std::move(help)), m_members(std::move(members)) {
    // Pairs sort by DISPID and then by position, so when two members share a DISPID the earlier
    // member is found.
    m_byDispid.reserve(m_members.size());
    for (std::size_t i = 0; i < m_members.size(); ++i) m_byDispid.emplace_back(m_members[i].dispid, static_cast<int>(i));
    std::sort(m_byDispid.begin(), m_byDispid.end());
}

MemberTable::~MemberTable() {
    if (m_typeInfo) m_typeInfo->Release();
}

int MemberTable::IndexOfDispid(DISPID dispid) const {
    // Because positions are never below zero, the search key (dispid, -1) lands on the first pair
    // with that DISPID, if there is one.
    const auto it = std::lower_bound(m_byDispid.begin(), m_byDispid.end(), std::pair<DISPID, int>(dispid, -1));
    return it != m_byDispid.end() && it->first == dispid ? it->second : -1;
}

// A linear scan where the first match in declaration order wins, so a name repeated with a
// different case resolves to its first occurrence.
int MemberTable::IndexOfName(std::u16string_view name) const {
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        if (NamesEqual(name, m_members[i].name)) return static_cast<int>(i);
    }
    return -1;
}

int MemberTable::IndexOfName(std::string_view name) const {
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        if (NamesEqual8(name, m_members[i].name)) return static_cast<int>(i);
    }
    return -1;
}

HRESULT MemberTable::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const noexcept {
    // A zero count succeeds before the pointers are checked, so null arrays are accepted in that
    // case.
    if (count == 0) return S_OK;
    if (!names || !ids) return E_INVALIDARG;
    // Every slot starts at DISPID_UNKNOWN, so any name left unmatched reads that way when the call
    // returns.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    const int index = IndexOfName(std::u16string_view(names[0]));
    if (index < 0) return DISP_E_UNKNOWNNAME;
    const MemberInfo& member = m_members[static_cast<std::size_t>(index)];
    ids[0] = member.dispid;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
        bool found = false;
        // A parameter's id is its zero-based position in member.params; a null name never matches.
        for (std::size_t p = 0; names[i] && p < member.params.size(); ++p) {
            if (NamesEqual(std::u16string_view(names[i]), member.params[p].name)) {
                ids[i] = static_cast<DISPID>(p);
                found = true;
                break;
            }
        }
        // The loop keeps going after a miss, so the names that do match still get their positions
        // while the call reports DISP_E_UNKNOWNNAME.
        if (!found) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT MemberTable::GetTypeInfo(ITypeInfo** info) const noexcept {
    if (!info) return E_POINTER;
    // call_once finishes even when creation fails, because the lambda catches the exception; after
    // one failure every later call returns E_OUTOFMEMORY without trying again.
    std::call_once(m_typeInfoOnce, [this] {
        try {
            m_typeInfo = new TableTypeInfo(*this, nullptr, 0);
        } catch (...) {
            m_typeInfo = nullptr;
        }
    });
    *info = m_typeInfo;
    if (!m_typeInfo) return E_OUTOFMEMORY;
    // The extra reference belongs to the caller; the table's own reference is released in the
    // destructor.
    m_typeInfo->AddRef();
    return S_OK;
}

}  // namespace kelm::com
