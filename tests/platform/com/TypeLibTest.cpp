/*
 * Checks that a type library built from the dispatch tables survives a trip through its text form,
 * that damaged text is refused, and that a registration can be found and undone. Desc() assembles
 * the library from TestAutomationObject's interface, an event interface holding OnTouch, and a
 * coclass naming both. Describe() reduces one member's type information to a line of text, so a
 * parsed library and the in-memory table can be compared member by member. The registration test
 * works in a fresh temporary directory named through KELM_REGISTRY and removes it at the end.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include "platform/com/Event.h"
#include "platform/com/Registry.h"
#include "platform/com/TypeLib.h"
#include "tests/platform/com/TestAutomationObject.h"

namespace kelm::com {
namespace {

using testing::TestAutomationObject;

constexpr GUID kLibId = MakeGuid("{9B0E2C11-7A3D-4E85-B6F1-0C2D3E4F5A67}");
constexpr CLSID kClassId = MakeGuid("{9B0E2C12-7A3D-4E85-B6F1-0C2D3E4F5A67}");
constexpr IID kEventsIid = MakeGuid("{9B0E2C13-7A3D-4E85-B6F1-0C2D3E4F5A67}");
// DISPID 201, taking a SHORT and two FLOATs.
const Event<SHORT, FLOAT, FLOAT> kOnTouch{201, "OnTouch", {"buttonStatus", "x", "y"}};

const MemberTable& EventTable() {
    static const MemberTable table(kEventsIid, "_DTestEvents", {kOnTouch.Info()});
    return table;
}

TypeLibDesc Desc() {
    TypeLibDesc desc;
    desc.libid = kLibId;
    desc.name = "TestLib";
    desc.help = "a \"test\" library";
    // The order matters: the events interface comes second, so it sits at index 1 of the library,
    // as the first test checks.
    desc.interfaces = {&TestAutomationObject::Map().Table(), &EventTable()};
    // The coclass names the automation interface as its default and the event interface as its
    // default source; its help string is empty.
    desc.coclasses.push_back(CoClassInfo{kClassId,
                                         "Test",
                                         "",
                                         {{TestAutomationObject::kDispIid, IMPLTYPEFLAG_FDEFAULT},
                                          {kEventsIid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}}});
    return desc;
}

// A member's description as the type information gives it, in one line.
std::string Describe(ITypeInfo* info, MEMBERID id) {
    // Room for the member name and up to seven parameter names, since GetNames stops at eight.
    BSTR names[8] = {};
    UINT count = 0;
    // An unknown DISPID gives "missing", so a member absent from both sides still compares equal.
    if (FAILED(info->GetNames(id, names, 8, &count))) return "missing";
    std::string text;
    for (UINT i = 0; i < count; ++i) {
        text += Utf8FromBstr(names[i]) + " ";
        SysFreeString(names[i]);
    }
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* f = nullptr;
        info->GetFuncDesc(i, &f);
        if (f->memid != id) continue;
        for (SHORT p = 0; p < f->cParams; ++p) {
            const ELEMDESC& e = f->lprgelemdescParam[p];
            // Each parameter prints as its type, then the pointed-to type when it is a pointer,
            // then its flags. Swap's LONG* appears as 26->3/3: a VT_PTR to VT_I4, marked in and
            // out.
            text += std::to_string(e.tdesc.vt) + (e.tdesc.lptdesc ? "->" + std::to_string(e.tdesc.lptdesc->vt) : "") +
                    "/" + std::to_string(e.paramdesc.wParamFlags) + " ";
        }
        // The return type follows; 24 is VT_VOID.
        text += "-> " + std::to_string(f->elemdescFunc.tdesc.vt);
    }
    for (UINT i = 0; i < attr->cVars; ++i) {
        VARDESC* v = nullptr;
        info->GetVarDesc(i, &v);
        // Properties appear as variables, printed with their type and flags.
        if (v->memid == id) text += "var " + std::to_string(v->elemdescVar.tdesc.vt) + " " + std::to_string(v->wVarFlags);
    }
    return text;
}

TEST(TypeLib, TheFileDescribesWhatTheTablesDescribe) {
    const std::string text = TypeLibText(Desc());
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(ParseTypeLib(text, lib.ReleaseAndGetAddressOf()), S_OK);
    // Two interfaces and one coclass.
    EXPECT_EQ(lib->GetTypeInfoCount(), 3u);

    ComPtr<ITypeInfo> loaded;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(TestAutomationObject::kDispIid, loaded.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ITypeInfo> original;
    // The in-memory type information from the table is the reference that each parsed member must
    // match.
    ASSERT_EQ(TestAutomationObject::Map().Table().GetTypeInfo(original.ReleaseAndGetAddressOf()), S_OK);
    for (const MemberInfo& m : TestAutomationObject::Map().Table().Members()) {
        EXPECT_EQ(Describe(loaded.Get(), m.dispid), Describe(original.Get(), m.dispid)) << m.name;
    }
    EXPECT_EQ(Describe(loaded.Get(), TestAutomationObject::kSwap), "Swap x y 26->3/3 26->3/3 -> 24");

    // Lower case on purpose: the lookup has to match OnTouch regardless of case.
    std::u16string name = u"ontouch";
    LPOLESTR names[] = {name.data()};
    MEMBERID id = 0;
    ComPtr<ITypeInfo> events;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(kEventsIid, events.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(events->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, 201);

    // The class names its default interface and its event source.
    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(kClassId, coclass.ReleaseAndGetAddressOf()), S_OK);
    INT flags = 0;
    // Implemented type 1 is the event interface, the coclass's second entry.
    EXPECT_EQ(coclass->GetImplTypeFlags(1, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    HREFTYPE ref = 0;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(1, &ref), S_OK);
    ComPtr<ITypeInfo> source;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, source.ReleaseAndGetAddressOf()), S_OK);
    // The coclass refers to the very object the library returned for kEventsIid, not to a copy.
    EXPECT_EQ(source.Get(), events.Get());

    // A type information keeps its library alive.
    ComPtr<ITypeLib> container;
    // A value the call cannot legitimately leave in place, so the check proves that the index was
    // written.
    UINT index = 9;
    ASSERT_EQ(events->GetContainingTypeLib(container.ReleaseAndGetAddressOf(), &index), S_OK);
    EXPECT_EQ(index, 1u);
    // Drops every reference the test holds to the library; events alone must keep it usable.
    lib.Reset();
    container.Reset();
    // OnTouch's parameters are VT_I2 and then two VT_R4, each flagged in (1), and it returns void.
    EXPECT_EQ(Describe(events.Get(), 201), "OnTouch buttonStatus x y 2/1 4/1 4/1 -> 24");

    BSTR libName = nullptr;
    BSTR libHelp = nullptr;
    ComPtr<ITypeLib> again;
    // Parsed again so the library's own documentation can be read; index -1 asks for the library
    // itself.
    ASSERT_EQ(ParseTypeLib(text, again.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(again->GetDocumentation(-1, &libName, &libHelp, nullptr, nullptr), S_OK);
    // The escaped quotes in the help text survive writing and parsing.
    EXPECT_EQ(Utf8FromBstr(libHelp), "a \"test\" library");
    SysFreeString(libName);
    SysFreeString(libHelp);
}

TEST(TypeLib, DamagedFilesAreRefused) {
    const std::string good = TypeLibText(Desc());
    // In order: empty text, an unknown format version, a header with no library line, a malformed
    // version, an interface with no end, a param outside any method, an unknown type FOO, two
    // methods sharing DISPID 1, and a valid file cut in half.
    const std::string cases[] = {
        "",
        "KELM type library 2\n",
        "KELM type library 1\n",
        "KELM type library 1\nlibrary {9B0E2C11-7A3D-4E85-B6F1-0C2D3E4F5A67} 1.x 0 \"L\" \"\"\n",
        "KELM type library 1\nlibrary {9B0E2C11-7A3D-4E85-B6F1-0C2D3E4F5A67} 1.0 0 \"L\" \"\"\n"
        "dispinterface {9B0E2C13-7A3D-4E85-B6F1-0C2D3E4F5A67} \"I\" \"\"\n",
        "KELM type library 1\nlibrary {9B0E2C11-7A3D-4E85-B6F1-0C2D3E4F5A67} 1.0 0 \"L\" \"\"\n"
        "dispinterface {9B0E2C13-7A3D-4E85-B6F1-0C2D3E4F5A67} \"I\" \"\"\nparam \"x\" I4 in\nend\n",
        "KELM type library 1\nlibrary {9B0E2C11-7A3D-4E85-B6F1-0C2D3E4F5A67} 1.0 0 \"L\" \"\"\n"
        "dispinterface {9B0E2C13-7A3D-4E85-B6F1-0C2D3E4F5A67} \"I\" \"\"\nmethod 1 \"M\" FOO \"\"\nend\n",
        "KELM type library 1\nlibrary {9B0E2C11-7A3D-4E85-B6F1-0C2D3E4F5A67} 1.0 0 \"L\" \"\"\n"
        "dispinterface {9B0E2C13-7A3D-4E85-B6F1-0C2D3E4F5A67} \"I\" \"\"\nmethod 1 \"M\" VOID \"\"\n"
        "method 1 \"N\" VOID \"\"\nend\n",
        good.substr(0, good.size() / 2),
    };
    for (const std::string& text : cases) {
        ComPtr<ITypeLib> lib;
        EXPECT_EQ(ParseTypeLib(text, lib.ReleaseAndGetAddressOf()), TYPE_E_INVDATAREAD) << text;
        // A refused file leaves the output pointer null.
        EXPECT_EQ(lib.Get(), nullptr);
    }
    ComPtr<ITypeLib> lib;
    // A missing file is a load failure, not a data error.
    EXPECT_EQ(LoadTypeLib("/nonexistent/lib.tlb", lib.ReleaseAndGetAddressOf()), TYPE_E_CANTLOADLIBRARY);
}

TEST(TypeLib, RegisteredLibrariesAreFoundByIdAndVersion) {
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the directory name.
    char pattern[] = "/tmp/kelm-typelib-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // KELM_REGISTRY is set before anything is registered, so the rest of the test runs with it
    // naming a file inside the temporary directory.
    const std::string dir = pattern;
    ::setenv("KELM_REGISTRY", (dir + "/registry").c_str(), 1);
    const std::string path = dir + "/test.tlb";

    TypeLibDesc desc = Desc();
    ASSERT_EQ(WriteTypeLib(desc, path), S_OK);
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadTypeLib(path, lib.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(RegisterTypeLib(lib.Get(), path), S_OK);

    Registry r;
    ASSERT_EQ(Registry::Load(Registry::DefaultPath(), &r), S_OK);
    std::string text;
    // The library's path is the default value of the TypeLib\{libid}\1.0\0\linux64 key, where 0 is
    // the locale.
    EXPECT_EQ(r.GetString("TypeLib\\" + GuidToString(kLibId) + "\\1.0\\0\\linux64", "", &text), S_OK);
    EXPECT_EQ(text, path);
    // Each interface records which library describes it.
    EXPECT_EQ(r.GetString("Interface\\" + GuidToString(kEventsIid) + "\\TypeLib", "", &text), S_OK);
    EXPECT_EQ(text, GuidToString(kLibId));

    ComPtr<ITypeLib> found;
    // Locale 0x409 still finds the entry registered under locale 0.
    ASSERT_EQ(LoadRegTypeLib(kLibId, 1, 0, 0x409, found.ReleaseAndGetAddressOf()), S_OK);
    TLIBATTR* attr = nullptr;
    found->GetLibAttr(&attr);
    EXPECT_EQ(attr->guid, kLibId);
    // A request for 1.1 or 2.0, newer than the registered 1.0, is not found.
    EXPECT_EQ(LoadRegTypeLib(kLibId, 1, 1, 0, found.ReleaseAndGetAddressOf()), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(LoadRegTypeLib(kLibId, 2, 0, 0, found.ReleaseAndGetAddressOf()), TYPE_E_LIBNOTREGISTERED);

    EXPECT_EQ(UnRegisterTypeLib(kLibId, 1, 0), S_OK);
    // A second unregistration finds nothing left to remove.
    EXPECT_EQ(UnRegisterTypeLib(kLibId, 1, 0), TYPE_E_LIBNOTREGISTERED);
    ASSERT_EQ(Registry::Load(Registry::DefaultPath(), &r), S_OK);
    EXPECT_FALSE(r.KeyExists("TypeLib\\" + GuidToString(kLibId)));
    // The interface keys are removed along with the library.
    EXPECT_FALSE(r.KeyExists("Interface\\" + GuidToString(kEventsIid)));

    ::unsetenv("KELM_REGISTRY");
    // Removes the temporary directory and everything the test wrote into it.
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace kelm::com
