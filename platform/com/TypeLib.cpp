/*
 * Stores type libraries as line-oriented text, loads them back as ITypeLib objects, and records
 * them in the registry. TypeLibText writes a magic line, one library line, then each dispinterface
 * with its property, method and param lines and each coclass with its implements lines, every
 * block closed by end. Parse reads the same grammar and rejects any line out of place. A parsed
 * TypeLib owns its tables, classes and their descriptions, which forward reference counts to it.
 * Registration writes the library's path per locale and each interface's owner; LoadRegTypeLib
 * follows those keys back to a file.
 */
#include "platform/com/TypeLib.h"

#include <charconv>
#include <memory>
#include <set>

#include "platform/com/ComObject.h"
#include "platform/com/Registry.h"
#include "platform/com/TextFile.h"

namespace kelm::com {

namespace {

// Must be the first non-blank line; anything else makes the text unreadable.
constexpr std::string_view kMagic = "KELM type library 1";
// 16 MiB, the largest file LoadTypeLib reads.
constexpr std::size_t kMaxFileBytes = 16u << 20;
// The leaf key, under a version and a locale, that holds the library's file path.
constexpr std::string_view kPlatformKey = "linux64";

struct TypeName {
    VARTYPE vt;
    const char* name;
};
// Used in both directions: TypeText looks up by type and ParseType by name.
constexpr TypeName kTypeNames[] = {
    {VT_EMPTY, "EMPTY"}, {VT_NULL, "NULL"},       {VT_I2, "I2"},         {VT_I4, "I4"},     {VT_R4, "R4"},
    {VT_R8, "R8"},       {VT_CY, "CY"},           {VT_DATE, "DATE"},     {VT_BSTR, "BSTR"}, {VT_DISPATCH, "DISPATCH"},
    {VT_ERROR, "ERROR"}, {VT_BOOL, "BOOL"},       {VT_VARIANT, "VARIANT"}, {VT_UNKNOWN, "UNKNOWN"},
    {VT_I1, "I1"},       {VT_UI1, "UI1"},         {VT_UI2, "UI2"},       {VT_UI4, "UI4"},   {VT_I8, "I8"},
    {VT_UI8, "UI8"},     {VT_INT, "INT"},         {VT_UINT, "UINT"},     {VT_VOID, "VOID"}, {VT_HRESULT, "HRESULT"},
};

// Modifiers come first, by-reference before array, so VT_BYREF|VT_I4 gives "BYREF|I4". A base type
// missing from the table is written as its decimal value.
std::string TypeText(VARTYPE vt) {
    std::string text;
    if (vt & VT_BYREF) text += "BYREF|";
    if (vt & VT_ARRAY) text += "ARRAY|";
    for (const TypeName& t : kTypeNames) {
        if (t.vt == (vt & VT_TYPEMASK)) return text + t.name;
    }
    return text + std::to_string(vt & VT_TYPEMASK);
}

bool ParseType(std::string_view text, VARTYPE* vt) {
    VARTYPE modifiers = 0;
    for (;;) {
        // Each modifier is taken at most once, in either order, so "ARRAY|BYREF|I4" parses like
        // "BYREF|ARRAY|I4". A repeated modifier stays in the text and fails the name match.
        if (text.starts_with("BYREF|") && !(modifiers & VT_BYREF)) {
            modifiers |= VT_BYREF;
            text.remove_prefix(6);
        } else if (text.starts_with("ARRAY|") && !(modifiers & VT_ARRAY)) {
            modifiers |= VT_ARRAY;
            text.remove_prefix(6);
        } else {
            break;
        }
    }
    for (const TypeName& t : kTypeNames) {
        if (text == t.name) {
            *vt = static_cast<VARTYPE>(t.vt | modifiers);
            return true;
        }
    }
    return false;
}

// Writes the words the param parser accepts: in, out, "in,out" or none.
std::string FlagsText(USHORT flags) {
    std::string text;
    if (flags & PARAMFLAG_FIN) text = "in";
    if (flags & PARAMFLAG_FOUT) text += text.empty() ? "out" : ",out";
    return text.empty() ? "none" : text;
}

// Splits a line into bare words and quoted strings.
bool Tokenize(std::string_view line, std::vector<std::string>* tokens) {
    tokens->clear();
    std::size_t pos = 0;
    while (pos < line.size()) {
        // Only spaces separate tokens; tabs and other characters belong to a bare word.
        if (line[pos] == ' ') {
            ++pos;
            continue;
        }
        std::string token;
        if (line[pos] == '"') {
            // A quoted token may hold spaces and may be empty. A malformed one rejects the whole
            // line.
            if (!detail::Unquote(line, pos, &token)) return false;
        } else {
            // A bare word runs to the next space, so a quote inside it is kept as an ordinary
            // character.
            const std::size_t end = std::min(line.find(' ', pos), line.size());
            token = std::string(line.substr(pos, end - pos));
            pos = end;
        }
        tokens->push_back(std::move(token));
    }
    return true;
}

template <class T>
bool ParseInteger(const std::string& text, T* value) {
    // The whole string must be a number in range: "12x", "" and a value too large for T all fail.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

bool ParseVersion(const std::string& text, WORD* major, WORD* minor) {
    // Splits at the first dot, so "1.0" gives 1 and 0. "1.2.3" fails because "2.3" is not an
    // integer.
    const std::size_t dot = text.find('.');
    return dot != std::string::npos && ParseInteger(text.substr(0, dot), major) &&
           ParseInteger(text.substr(dot + 1), minor);
}

// A loaded or built library: it owns its tables and type informations,
// which count their references on it.
class TypeLib final : public ComObject<ITypeLib> {
public:
    TLIBATTR m_attr{};
    std::string m_name;
    std::string m_help;
    std::vector<std::unique_ptr<MemberTable>> m_tables;
    std::vector<std::unique_ptr<CoClassInfo>> m_coclasses;
    // MakeInfos gives each description its index in this vector, and GetTypeInfoType relies on
    // tables coming before classes.
    std::vector<std::unique_ptr<TableTypeInfo>> m_infos;  // tables first, then classes

    void MakeInfos() {
        for (const auto& table : m_tables) {
            // Each description gets this library as owner. References on any description therefore
            // keep the library alive, and with it the tables and classes they point into.
            m_infos.push_back(std::make_unique<TableTypeInfo>(*table, this, static_cast<UINT>(m_infos.size())));
        }
        for (const auto& coclass : m_coclasses) {
            m_infos.push_back(std::make_unique<TableTypeInfo>(*coclass, this, static_cast<UINT>(m_infos.size())));
        }
    }

    UINT GetTypeInfoCount() noexcept override { return static_cast<UINT>(m_infos.size()); }
    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) noexcept override {
        if (!info) return E_INVALIDARG;
        *info = nullptr;
        if (index >= m_infos.size()) return TYPE_E_ELEMENTNOTFOUND;
        *info = m_infos[index].get();
        (*info)->AddRef();
        return S_OK;
    }
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) noexcept override {
        if (!kind) return E_INVALIDARG;
        if (index >= m_infos.size()) return TYPE_E_ELEMENTNOTFOUND;
        *kind = index < m_tables.size() ? TKIND_DISPATCH : TKIND_COCLASS;
        return S_OK;
    }
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) noexcept override {
        if (!info) return E_INVALIDARG;
        *info = nullptr;
        for (const auto& candidate : m_infos) {
            // The first description with a matching GUID wins, tables before classes.
            if (candidate->Guid() == guid) {
                *info = candidate.get();
                (*info)->AddRef();
                return S_OK;
            }
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetLibAttr(TLIBATTR** attr) noexcept override {
        if (!attr) return E_INVALIDARG;
        *attr = &m_attr;
        return S_OK;
    }
    HRESULT GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext,
                             BSTR* helpFile) noexcept override {
        // The library itself; an empty help text leaves docString null.
        if (index == -1) {
            if (helpContext) *helpContext = 0;
            if (helpFile) *helpFile = nullptr;
            if (name && !(*name = BstrFromUtf8(m_name))) return E_OUTOFMEMORY;
            if (docString) *docString = m_help.empty() ? nullptr : BstrFromUtf8(m_help);
            return S_OK;
        }
        if (index < 0 || static_cast<std::size_t>(index) >= m_infos.size()) return TYPE_E_ELEMENTNOTFOUND;
        // Any other index describes that type through its own MEMBERID_NIL documentation.
        return m_infos[static_cast<std::size_t>(index)]->GetDocumentation(MEMBERID_NIL, name, docString, helpContext,
                                                                           helpFile);
    }
    void ReleaseTLibAttr(TLIBATTR*) noexcept override {}
};

HRESULT Parse(std::string_view text, ComPtr<TypeLib>* out) {
    ComPtr<TypeLib> lib = MakeCom<TypeLib>();
    if (!lib) return E_OUTOFMEMORY;
    std::vector<std::string> t;
    // What is being read: the interface or class and its members so far.
    struct Pending {
        bool open = false;
        bool isClass = false;
        GUID guid{};
        std::string name;
        std::string help;
        std::vector<MemberInfo> members;
        // Ids already used in the open interface; a repeated id rejects the file.
        std::set<DISPID> dispids;
        std::vector<CoClassInfo::Implemented> implemented;
    } pending;
    bool sawMagic = false;
    bool sawLibrary = false;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const std::string_view line = detail::NextLine(text, lineStart);
        // Blank lines are skipped anywhere, including before the magic line.
        if (line.empty()) continue;
        if (!sawMagic) {
            if (line != kMagic) return TYPE_E_INVDATAREAD;
            sawMagic = true;
            continue;
        }
        if (!Tokenize(line, &t) || t.empty()) return TYPE_E_INVDATAREAD;
        const std::string& keyword = t[0];
        // The form is library <libid> <major.minor> <lcid> <name> <help>. It is accepted exactly
        // once, and before any interface or class.
        if (keyword == "library" && t.size() == 6 && !sawLibrary) {
            const auto libid = ParseGuid(t[1]);
            if (!libid || !ParseVersion(t[2], &lib->m_attr.wMajorVerNum, &lib->m_attr.wMinorVerNum) ||
                !ParseInteger(t[3], &lib->m_attr.lcid)) {
                return TYPE_E_INVDATAREAD;
            }
            lib->m_attr.guid = *libid;
            lib->m_name = t[4];
            lib->m_help = t[5];
            sawLibrary = true;
        } else if ((keyword == "dispinterface" || keyword == "coclass") && t.size() == 4 && sawLibrary &&
                   !pending.open) {
            // A block opens only after the library line and only when no block is open, so blocks
            // cannot nest.
            const auto guid = ParseGuid(t[1]);
            if (!guid) return TYPE_E_INVDATAREAD;
            pending = Pending{};
            pending.open = true;
            pending.isClass = keyword == "coclass";
            pending.guid = *guid;
            pending.name = t[2];
            pending.help = t[3];
        } else if ((keyword == "property" || keyword == "method") && t.size() == (keyword == "property" ? 6u : 5u) &&
                   pending.open && !pending.isClass) {
            MemberInfo m;
            m.kind = keyword == "property" ? MemberKind::Property : MemberKind::Method;
            // Ids must be unique within one interface; the set is reset with each new block.
            if (!ParseInteger(t[1], &m.dispid) || !ParseType(t[3], &m.result) || !pending.dispids.insert(m.dispid).second) {
                return TYPE_E_INVDATAREAD;
            }
            m.name = t[2];
            if (m.kind == MemberKind::Property) {
                if (t[4] != "readonly" && t[4] != "readwrite") return TYPE_E_INVDATAREAD;
                m.readOnly = t[4] == "readonly";
                // A writable property gets an implicit in parameter named value, of the property's
                // own type. TypeLibText writes no such line, so this parameter is rebuilt on each
                // load.
                if (!m.readOnly) m.params.push_back(ParamInfo{"value", m.result, PARAMFLAG_FIN});
            }
            // The help text is the last token on both property and method lines.
            m.help = t.back();
            pending.members.push_back(std::move(m));
        } else if (keyword == "param" && t.size() == 4 && pending.open && !pending.members.empty() &&
                   pending.members.back().kind == MemberKind::Method) {
            // A param line attaches to the member read last. It is accepted only when that member
            // is a method, and class blocks never hold members.
            ParamInfo p;
            p.name = t[1];
            if (!ParseType(t[2], &p.type)) return TYPE_E_INVDATAREAD;
            if (t[3] == "in") {
                p.flags = PARAMFLAG_FIN;
            } else if (t[3] == "out") {
                p.flags = PARAMFLAG_FOUT;
            } else if (t[3] == "in,out") {
                p.flags = PARAMFLAG_FIN | PARAMFLAG_FOUT;
            } else if (t[3] == "none") {
                p.flags = PARAMFLAG_NONE;
            } else {
                return TYPE_E_INVDATAREAD;
            }
            pending.members.back().params.push_back(std::move(p));
        } else if (keyword == "implements" && t.size() == 3 && pending.open && pending.isClass) {
            const auto iid = ParseGuid(t[1]);
            if (!iid) return TYPE_E_INVDATAREAD;
            INT flags = 0;
            // The words match the ones TypeLibText writes for the two IMPLTYPEFLAG bits.
            if (t[2] == "default") {
                flags = IMPLTYPEFLAG_FDEFAULT;
            } else if (t[2] == "default,source") {
                flags = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
            } else if (t[2] == "source") {
                flags = IMPLTYPEFLAG_FSOURCE;
            } else if (t[2] != "none") {
                return TYPE_E_INVDATAREAD;
            }
            pending.implemented.push_back({*iid, flags});
        } else if (keyword == "end" && t.size() == 1 && pending.open) {
            if (pending.isClass) {
                lib->m_coclasses.push_back(std::make_unique<CoClassInfo>(
                    CoClassInfo{pending.guid, pending.name, pending.help, std::move(pending.implemented)}));
            } else {
                lib->m_tables.push_back(std::make_unique<MemberTable>(pending.guid, pending.name,
                                                                      std::move(pending.members), pending.help));
            }
            // Resetting closes the block; the moved-from vectors are replaced by empty ones.
            pending = Pending{};
        } else {
            return TYPE_E_INVDATAREAD;
        }
    }
    // A text that ends inside a block, or has no library line, is rejected.
    if (!sawLibrary || pending.open) return TYPE_E_INVDATAREAD;
    // Descriptions are made only once every block is read, so their indexes follow the final
    // order: tables, then classes.
    lib->MakeInfos();
    *out = std::move(lib);
    return S_OK;
}

std::string VersionKey(const GUID& libid, WORD major, WORD minor) {
    // For version 1.0 the key is TypeLib, then the libid text, then 1.0, joined by single
    // backslashes.
    return "TypeLib\\" + GuidToString(libid) + "\\" + std::to_string(major) + "." + std::to_string(minor);
}

}  // namespace

std::string TypeLibText(const TypeLibDesc& desc) {
    using detail::Quote;
    std::string text(kMagic);
    text += "\nlibrary " + GuidToString(desc.libid) + " " + std::to_string(desc.majorVersion) + "." +
            std::to_string(desc.minorVersion) + " " + std::to_string(desc.lcid) + " " + Quote(desc.name) + " " +
            Quote(desc.help) + "\n";
    for (const MemberTable* table : desc.interfaces) {
        text += "dispinterface " + GuidToString(table->Iid()) + " " + Quote(table->Name()) + " " +
                Quote(table->Help()) + "\n";
        for (const MemberInfo& m : table->Members()) {
            if (m.kind == MemberKind::Property) {
                // Property lines carry no params; Parse adds back the value parameter of a
                // writable property.
                text += "property " + std::to_string(m.dispid) + " " + Quote(m.name) + " " + TypeText(m.result) +
                        (m.readOnly ? " readonly " : " readwrite ") + Quote(m.help) + "\n";
                continue;
            }
            text += "method " + std::to_string(m.dispid) + " " + Quote(m.name) + " " + TypeText(m.result) + " " +
                    Quote(m.help) + "\n";
            for (const ParamInfo& p : m.params) {
                text += "param " + Quote(p.name) + " " + TypeText(p.type) + " " + FlagsText(p.flags) + "\n";
            }
        }
        text += "end\n";
    }
    for (const CoClassInfo& c : desc.coclasses) {
        text += "coclass " + GuidToString(c.clsid) + " " + Quote(c.name) + " " + Quote(c.help) + "\n";
        for (const CoClassInfo::Implemented& i : c.interfaces) {
            const bool isDefault = i.flags & IMPLTYPEFLAG_FDEFAULT;
            const bool isSource = i.flags & IMPLTYPEFLAG_FSOURCE;
            text += "implements " + GuidToString(i.iid) + " " +
                    (isDefault && isSource ? "default,source" : isDefault ? "default" : isSource ? "source" : "none") +
                    "\n";
        }
        text += "end\n";
    }
    return text;
}

HRESULT WriteTypeLib(const TypeLibDesc& desc, const std::string& path) noexcept {
    try {
        // Any exception while building the text is reported as E_OUTOFMEMORY.
        return detail::WriteFileAtomically(path, TypeLibText(desc)) ? S_OK : TYPE_E_IOERROR;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ParseTypeLib(std::string_view text, ITypeLib** lib) noexcept {
    if (!lib) return E_POINTER;
    *lib = nullptr;
    try {
        ComPtr<TypeLib> parsed;
        // The library is handed out only after the whole text has parsed, so a failure returns no
        // partial library.
        const HRESULT hr = Parse(text, &parsed);
        if (FAILED(hr)) return hr;
        *lib = parsed.Detach();
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LoadTypeLib(const std::string& path, ITypeLib** lib) noexcept {
    if (!lib) return E_POINTER;
    *lib = nullptr;
    try {
        std::string text;
        // A missing file (S_FALSE) and any read failure both become TYPE_E_CANTLOADLIBRARY.
        if (detail::ReadTextFile(path, kMaxFileBytes, &text) != S_OK) return TYPE_E_CANTLOADLIBRARY;
        return ParseTypeLib(text, lib);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RegisterTypeLib(ITypeLib* lib, const std::string& path) noexcept {
    if (!lib) return E_INVALIDARG;
    try {
        TLIBATTR* attr = nullptr;
        HRESULT hr = lib->GetLibAttr(&attr);
        if (FAILED(hr)) return hr;
        // Copied before ReleaseTLibAttr, so nothing below uses the released description.
        const TLIBATTR a = *attr;
        lib->ReleaseTLibAttr(attr);
        Bstr name;
        hr = lib->GetDocumentation(-1, name.ReleaseAndGetAddressOf(), nullptr, nullptr, nullptr);
        if (FAILED(hr)) return hr;
        struct Interface {
            GUID iid;
            std::string name;
        };
        std::vector<Interface> interfaces;
        for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
            TYPEKIND kind;
            // Only dispatch interfaces get Interface keys; classes are skipped.
            if (FAILED(lib->GetTypeInfoType(i, &kind)) || kind != TKIND_DISPATCH) continue;
            ComPtr<ITypeInfo> info;
            if (FAILED(lib->GetTypeInfo(i, info.ReleaseAndGetAddressOf()))) continue;
            TYPEATTR* typeAttr = nullptr;
            info->GetTypeAttr(&typeAttr);
            Bstr interfaceName;
            info->GetDocumentation(MEMBERID_NIL, interfaceName.ReleaseAndGetAddressOf(), nullptr, nullptr, nullptr);
            interfaces.push_back({typeAttr->guid, interfaceName.ToUtf8()});
            info->ReleaseTypeAttr(typeAttr);
        }
        const std::string key = VersionKey(a.guid, a.wMajorVerNum, a.wMinorVerNum);
        const std::string version = std::to_string(a.wMajorVerNum) + "." + std::to_string(a.wMinorVerNum);
        // All registry writes happen inside one Registry::Update call. Each SetString runs only if
        // every write before it succeeded, and any failure becomes TYPE_E_IOERROR.
        hr = Registry::Update(Registry::DefaultPath(), [&](Registry& r) {
            HRESULT h = r.SetString(key, "", name.ToUtf8());
            // The path is stored under the library's own locale. LoadRegTypeLib falls back to
            // locale 0 when the requested locale is absent.
            if (SUCCEEDED(h)) h = r.SetString(key + "\\" + std::to_string(a.lcid) + "\\" + std::string(kPlatformKey), "", path);
            if (SUCCEEDED(h)) h = r.SetString(key + "\\FLAGS", "", "0");
            for (const Interface& i : interfaces) {
                const std::string ikey = "Interface\\" + GuidToString(i.iid);
                if (SUCCEEDED(h)) h = r.SetString(ikey, "", i.name);
                // Each interface records which library and version describe it. UnRegisterTypeLib
                // uses this owner to find the interfaces to delete.
                if (SUCCEEDED(h)) h = r.SetString(ikey + "\\TypeLib", "", GuidToString(a.guid));
                if (SUCCEEDED(h)) h = r.SetString(ikey + "\\TypeLib", "Version", version);
            }
            return h;
        });
        return FAILED(hr) ? TYPE_E_IOERROR : S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor) noexcept {
    try {
        const std::string libKey = "TypeLib\\" + GuidToString(libid);
        const std::string libText = GuidToString(libid);
        return Registry::Update(Registry::DefaultPath(), [&](Registry& r) {
            // Unregistering a version that was never registered makes the whole update fail with
            // TYPE_E_LIBNOTREGISTERED.
            if (FAILED(r.DeleteKey(VersionKey(libid, major, minor)))) return TYPE_E_LIBNOTREGISTERED;
            // The library key is removed only once it has no subkeys left.
            if (r.SubKeys(libKey).empty()) r.DeleteKey(libKey);
            for (const std::string& iid : r.SubKeys("Interface")) {
                std::string owner;
                // Every interface that names this library as its owner is removed, whichever
                // version registered it.
                if (SUCCEEDED(r.GetString("Interface\\" + iid + "\\TypeLib", "", &owner)) && ParseGuid(owner) == libid) {
                    r.DeleteKey("Interface\\" + iid);
                }
            }
            return S_OK;
        });
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** lib) noexcept {
    if (!lib) return E_POINTER;
    *lib = nullptr;
    try {
        std::shared_ptr<const Registry> registry;
        if (FAILED(Registry::Snapshot(Registry::DefaultPath(), &registry))) return TYPE_E_LIBNOTREGISTERED;
        const Registry& r = *registry;
        const std::string libKey = "TypeLib\\" + GuidToString(libid);
        // Starts below any valid minor, so finding no match leaves it negative.
        int bestMinor = -1;
        for (const std::string& version : r.SubKeys(libKey)) {
            WORD vMajor = 0;
            WORD vMinor = 0;
            // Picks the highest minor at or above the requested one within the same major. Asking
            // for 1.2 with 1.0, 1.3, 1.5 and 2.0 registered chooses 1.5.
            if (ParseVersion(version, &vMajor, &vMinor) && vMajor == major && vMinor >= minor && vMinor > bestMinor) {
                bestMinor = vMinor;
            }
        }
        if (bestMinor < 0) return TYPE_E_LIBNOTREGISTERED;
        const std::string key = VersionKey(libid, major, static_cast<WORD>(bestMinor));
        std::string path;
        // The locale's own entry, else the neutral one.
        if (FAILED(r.GetString(key + "\\" + std::to_string(lcid) + "\\" + std::string(kPlatformKey), "", &path)) &&
            FAILED(r.GetString(key + "\\0\\" + std::string(kPlatformKey), "", &path))) {
            return TYPE_E_LIBNOTREGISTERED;
        }
        // The file is read and parsed anew on every call, so each call returns a separate library.
        return LoadTypeLib(path, lib);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace kelm::com
