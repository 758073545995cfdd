#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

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
    static HRESULT RunExport(const char* name) { return ModuleRegistryTest::RunExport(KELM_TEST_MODULE_PATH, name); }
};

TEST_F(Creation, ARegisteredClassIsCreatedByProgIdThroughItsModule) {
    EXPECT_EQ(CLSIDFromProgID(kCounterProgId, nullptr), E_INVALIDARG);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(kCounterProgId, &clsid), CO_E_CLASSSTRING);
    ComPtr<IDispatch> none;
    EXPECT_EQ(CoCreateInstance(kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               none.ReleaseAndGetVoidAddressOf()),
              REGDB_E_CLASSNOTREG);

    ASSERT_EQ(RunExport("DllRegisterServer"), S_OK);
    ASSERT_EQ(RunExport("DllRegisterServer"), S_OK);  // twice is fine
    Registry r = Load();
    std::string text;
    EXPECT_EQ(r.GetString("CLSID\\" + GuidToString(kCounterClsid) + "\\InprocServer32", "", &text), S_OK);
    EXPECT_EQ(text, KELM_TEST_MODULE_PATH);
    EXPECT_EQ(r.GetString("CLSID\\" + GuidToString(kCounterClsid) + "\\InprocServer32", "ThreadingModel", &text), S_OK);
    EXPECT_EQ(text, "Apartment");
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
    EXPECT_EQ(CoCreateInstance(clsid, counter.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                               aggregated.ReleaseAndGetVoidAddressOf()),
              CLASS_E_NOAGGREGATION);

    // The module stays while its object lives, and goes after.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsModuleLoaded(KELM_TEST_MODULE_PATH));
    counter.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsModuleLoaded(KELM_TEST_MODULE_PATH));

    // A server lock keeps it too.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(kCounterClsid, CLSCTX_INPROC_SERVER, IID_IClassFactory,
                               factory.ReleaseAndGetVoidAddressOf()),
              S_OK);
    factory->LockServer(TRUE);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsModuleLoaded(KELM_TEST_MODULE_PATH));
    factory->LockServer(FALSE);
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsModuleLoaded(KELM_TEST_MODULE_PATH));

    ASSERT_EQ(RunExport("DllUnregisterServer"), S_OK);
    EXPECT_EQ(CLSIDFromProgID(kCounterProgId, &clsid), CO_E_CLASSSTRING);
    EXPECT_FALSE(Load().KeyExists("CLSID\\" + GuidToString(kCounterClsid)));
}

TEST_F(Creation, AModuleThatDoesNotLoadIsReported) {
    const std::string key = "CLSID\\" + GuidToString(kCounterClsid) + "\\InprocServer32";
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
    emoji += "\xF0\x9F\x98\x80";
    const CATEGORYINFO cut = MakeCategoryInfo(CATID_SafeForInitializing, 0x409, emoji);
    EXPECT_EQ(cut.szDescription[126], 0);

    ASSERT_EQ(categories->RegisterClassImplCategories(kCounterClsid, 1, &CATID_SafeForInitializing), S_OK);
    ASSERT_EQ(categories->UnRegisterClassImplCategories(kCounterClsid, 1, &CATID_SafeForInitializing), S_OK);
    Registry r = Load();
    EXPECT_FALSE(r.KeyExists("CLSID\\" + GuidToString(kCounterClsid) + "\\Implemented Categories"));
    EXPECT_TRUE(r.KeyExists("Component Categories\\" + GuidToString(CATID_SafeForInitializing)));
}

}  // namespace
}  // namespace kelm::com
