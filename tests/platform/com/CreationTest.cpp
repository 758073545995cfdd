/*
 * Tests class registration and creation against a registry file kept by the ModuleRegistryTest
 * fixture. The test module's DllRegisterServer and DllUnregisterServer exports write and remove
 * its CLSID, ProgID, threading model and categories, and CoCreateInstance then loads the module
 * through that record. The tests check that the module stays loaded while an object or a server
 * lock keeps it and is freed by CoFreeUnusedLibraries otherwise. They also check that category
 * descriptions are cut to 127 UTF-16 units, that CoRegisterModuleClass serves a class to the
 * process without any registry file, and that no registry path relative to the current folder is
 * used.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/com/Categories.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Creation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Registry.h"
#include "tests/platform/com/ModuleRegistryTest.h"
#include "tests/platform/com/TestModuleIds.h"

namespace kelm::com {
namespace {

using testing::kCounterClsid;
using testing::kCounterProgId;

class Creation : public testing::ModuleRegistryTest {
protected:
    // Every export here is run from the one test module at KELM_TEST_MODULE_PATH.
    static HRESULT RunExport(const char* name) { return ModuleRegistryTest::RunExport(KELM_TEST_MODULE_PATH, name); }
};

TEST_F(Creation, ARegisteredClassIsCreatedByProgIdThroughItsModule) {
    // A null out pointer gives E_INVALIDARG; with a valid one, the still-unregistered ProgID gives
    // CO_E_CLASSSTRING.
    EXPECT_EQ(CLSIDFromProgID(kCounterProgId, nullptr), E_INVALIDARG);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(kCounterProgId, &clsid), CO_E_CLASSSTRING);
    ComPtr<IDispatch> none;
    // Without a registry entry the CLSID cannot be created at all.
    EXPECT_EQ(CoCreateInstance(kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               none.ReleaseAndGetVoidAddressOf()),
              REGDB_E_CLASSNOTREG);

    ASSERT_EQ(RunExport("DllRegisterServer"), S_OK);
    ASSERT_EQ(RunExport("DllRegisterServer"), S_OK);  // twice is fine
    Registry r = Load();
    std::string text;
    // The unnamed value of InprocServer32 holds the module path, and its ThreadingModel value
    // names the apartment model.
    EXPECT_EQ(r.GetString("CLSID\\" + GuidToString(kCounterClsid) + "\\InprocServer32", "", &text), S_OK);
    EXPECT_EQ(text, KELM_TEST_MODULE_PATH);
    EXPECT_EQ(r.GetString("CLSID\\" + GuidToString(kCounterClsid) + "\\InprocServer32", "ThreadingModel", &text), S_OK);
    EXPECT_EQ(text, "Apartment");
    // Registration also defines the safe-for-scripting category, with its description under the
    // value named 409, and marks the class as implementing it.
    EXPECT_EQ(r.GetString("Component Categories\\" + GuidToString(CATID_SafeForScripting), "409", &text), S_OK);
    EXPECT_EQ(text, "Controls safely scriptable!");
    EXPECT_TRUE(r.KeyExists("CLSID\\" + GuidToString(kCounterClsid) + "\\Implemented Categories\\" +
                            GuidToString(CATID_SafeForScripting)));

    ASSERT_EQ(CLSIDFromProgID(kCounterProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, kCounterClsid);
    ComPtr<IDispatch> counter;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               counter.ReleaseAndGetVoidAddressOf()),
              S_OK);
    // One VT_I4 argument of 5 is passed to dispid 2 as a method call, and the test expects 5 back.
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = 5;
    DISPPARAMS params{&arg, nullptr, 1, 0};
    Variant result;
    EXPECT_EQ(counter->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.lVal, 5);

    // Aggregation is refused.
    ComPtr<IUnknown> aggregated;
    // Passing a non-null outer unknown asks for aggregation, which the class factory refuses.
    EXPECT_EQ(CoCreateInstance(clsid, counter.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                               aggregated.ReleaseAndGetVoidAddressOf()),
              CLASS_E_NOAGGREGATION);

    // The module stays while its object lives, and goes after.
    CoFreeUnusedLibraries();
    // counter still holds an object from the module, so freeing unused libraries leaves it loaded;
    // after Reset nothing keeps it.
    EXPECT_TRUE(IsModuleLoaded(KELM_TEST_MODULE_PATH));
    counter.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsModuleLoaded(KELM_TEST_MODULE_PATH));

    // A server lock keeps it too.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(kCounterClsid, CLSCTX_INPROC_SERVER, IID_IClassFactory,
                               factory.ReleaseAndGetVoidAddressOf()),
              S_OK);
    // LockServer(TRUE) keeps the module loaded with no object alive; it unloads only after the
    // lock is undone and the factory is released.
    factory->LockServer(TRUE);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsModuleLoaded(KELM_TEST_MODULE_PATH));
    factory->LockServer(FALSE);
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsModuleLoaded(KELM_TEST_MODULE_PATH));

    // Unregistering removes both the ProgID mapping and the whole CLSID key.
    ASSERT_EQ(RunExport("DllUnregisterServer"), S_OK);
    EXPECT_EQ(CLSIDFromProgID(kCounterProgId, &clsid), CO_E_CLASSSTRING);
    EXPECT_FALSE(Load().KeyExists("CLSID\\" + GuidToString(kCounterClsid)));
}

TEST_F(Creation, AModuleThatDoesNotLoadIsReported) {
    const std::string key = "CLSID\\" + GuidToString(kCounterClsid) + "\\InprocServer32";
    // Points the class at a module file that does not exist, so creation fails at load with
    // CO_E_DLLNOTFOUND rather than REGDB_E_CLASSNOTREG.
    ASSERT_EQ(Registry::Update(Registry::DefaultPath(),
                               [&](Registry& r) { return r.SetString(key, "", m_dir + "/missing.so"); }),
              S_OK);
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               object.ReleaseAndGetVoidAddressOf()),
              CO_E_DLLNOTFOUND);
}

TEST_F(Creation, CategoryDescriptionsAreCutAt127Units) {
    const std::string longText(200, 'd');
    // A 200-character description registered through the standard category manager is stored cut
    // to 127 characters.
    const CATEGORYINFO info = MakeCategoryInfo(CATID_SafeForInitializing, 0x409, longText);
    ComPtr<ICatRegister> categories;
    ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                               categories.ReleaseAndGetVoidAddressOf()),
              S_OK);
    ASSERT_EQ(categories->RegisterCategories(1, &info), S_OK);
    std::string text;
    EXPECT_EQ(Load().GetString("Component Categories\\" + GuidToString(CATID_SafeForInitializing), "409", &text), S_OK);
    EXPECT_EQ(text, std::string(127, 'd'));

    // A surrogate pair at the cut is dropped whole.
    std::string emoji(126, 'e');
    // A four-byte UTF-8 sequence needs two UTF-16 units, so 126 plus 2 makes 128; keeping 127
    // would split the pair, so both halves go and the terminator lands at index 126.
    emoji += "\xF0\x9F\x98\x80";
    const CATEGORYINFO cut = MakeCategoryInfo(CATID_SafeForInitializing, 0x409, emoji);
    EXPECT_EQ(cut.szDescription[126], 0);

    // Removing the class's only implemented category deletes its Implemented Categories key, while
    // the category's definition under Component Categories stays.
    ASSERT_EQ(categories->RegisterClassImplCategories(kCounterClsid, 1, &CATID_SafeForInitializing), S_OK);
    ASSERT_EQ(categories->UnRegisterClassImplCategories(kCounterClsid, 1, &CATID_SafeForInitializing), S_OK);
    Registry r = Load();
    EXPECT_FALSE(r.KeyExists("CLSID\\" + GuidToString(kCounterClsid) + "\\Implemented Categories"));
    EXPECT_TRUE(r.KeyExists("Component Categories\\" + GuidToString(CATID_SafeForInitializing)));
}

TEST_F(Creation, AClassRegisteredForTheProcessIsCreatedWithoutAnyRegistryFile) {
    ::setenv("KELM_REGISTRY", (m_dir + "/no-such-folder/registry").c_str(), 1);
    // What cannot serve the class registers nothing.
    EXPECT_EQ(CoRegisterModuleClass(kCounterClsid, kCounterProgId, m_dir + "/missing.so"), CO_E_DLLNOTFOUND);
    const CLSID other = MakeGuid("{3E5A7C99-1B2D-4F60-8A7E-9C0B1D2E3F45}");
    // The test module does not serve this CLSID, so registration is refused with
    // CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(CoRegisterModuleClass(other, "KelmTest.Other.1", KELM_TEST_MODULE_PATH), CLASS_E_CLASSNOTAVAILABLE);
    CLSID clsid{};
    // Neither refused registration left its ProgID behind.
    EXPECT_EQ(CLSIDFromProgID("KelmTest.Other.1", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(kCounterProgId, &clsid), CO_E_CLASSSTRING);

    // KELM_REGISTRY names a folder that does not exist, so the ProgID and class below are found
    // with no registry file.
    ASSERT_EQ(CoRegisterModuleClass(kCounterClsid, kCounterProgId, KELM_TEST_MODULE_PATH), S_OK);
    ASSERT_EQ(CLSIDFromProgID("kelmtest.COUNTER.1", &clsid), S_OK);  // ProgIDs compare without case
    EXPECT_EQ(clsid, kCounterClsid);
    ComPtr<IDispatch> counter;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               counter.ReleaseAndGetVoidAddressOf()),
              S_OK);
    counter.Reset();
    // The process may make the class again at any time: its module stays.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsModuleLoaded(KELM_TEST_MODULE_PATH));
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               counter.ReleaseAndGetVoidAddressOf()),
              S_OK);
    // Nothing was written.
    struct stat info {};
    // The folder named by KELM_REGISTRY was never created.
    EXPECT_NE(::stat((m_dir + "/no-such-folder").c_str(), &info), 0);
}

TEST_F(Creation, ARegistryInTheCurrentFolderIsNeverRead) {
    ASSERT_EQ(RunExport("DllRegisterServer"), S_OK);  // into <m_dir>/registry
    // Plants a copy of the real registry at .local/share/kelm under m_dir, where a path built from
    // a relative HOME or XDG_DATA_HOME would find it once the current folder is m_dir.
    const std::string planted = m_dir + "/.local/share/kelm";
    ASSERT_EQ(std::system(("mkdir -p '" + planted + "'").c_str()), 0);
    {
        // The streams close at the end of this block, so the copy is complete before anything
        // reads it.
        std::ifstream from(m_dir + "/registry", std::ios::binary);
        std::ofstream(planted + "/registry", std::ios::binary) << from.rdbuf();
    }
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(m_dir.c_str()), 0);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string dataHome = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    // Tries HOME unset, empty and ".", each time with KELM_REGISTRY and XDG_DATA_HOME unset first.
    for (const char* relativeHome : {static_cast<const char*>(nullptr), "", "."}) {
        ::unsetenv("KELM_REGISTRY");
        ::unsetenv("XDG_DATA_HOME");
        if (relativeHome) {
            ::setenv("HOME", relativeHome, 1);
        } else {
            ::unsetenv("HOME");
        }
        // rfind(m_dir, 0) matches only at position 0, so this checks that the default path does
        // not start with m_dir.
        EXPECT_EQ(Registry::DefaultPath().rfind(m_dir, 0), std::string::npos) << Registry::DefaultPath();
        CLSID clsid{};
        // The planted registry holds the ProgID, so success here would mean it had been read.
        EXPECT_NE(CLSIDFromProgID(kCounterProgId, &clsid), S_OK);
        ComPtr<IUnknown> object;
        EXPECT_NE(CoCreateInstance(kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   object.ReleaseAndGetVoidAddressOf()),
                  S_OK);
        // A relative XDG_DATA_HOME is passed over too.
        ::setenv("XDG_DATA_HOME", ".local/share", 1);
        EXPECT_NE(CLSIDFromProgID(kCounterProgId, &clsid), S_OK);
        ::setenv("KELM_REGISTRY", ".local/share/kelm/registry", 1);
        EXPECT_NE(CLSIDFromProgID(kCounterProgId, &clsid), S_OK);
    }
    // No lookup loaded the module that the planted registry names.
    EXPECT_FALSE(IsModuleLoaded(KELM_TEST_MODULE_PATH));
    // Restores the folder and HOME; XDG_DATA_HOME is put back only if it held a non-empty value,
    // and KELM_REGISTRY stays unset.
    ASSERT_EQ(::chdir(previous), 0);
    ::setenv("HOME", home.c_str(), 1);
    if (!dataHome.empty()) ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
}

}  // namespace
}  // namespace kelm::com
