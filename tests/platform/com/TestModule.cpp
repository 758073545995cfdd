// A module with one class, registered by its own DllRegisterServer, for the
// creation tests.
#include "platform/com/Categories.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ClassRegistration.h"
#include "platform/com/Creation.h"
#include "platform/com/DispatchObject.h"
#include "tests/platform/com/TestModuleIds.h"

namespace kelm::com::testing {
namespace {

// Has a Count property and an Increment method, bound through its own static map.
class Counter final : public DispatchObject<> {
public:
    LONG GetCount() const { return m_count; }
    void SetCount(LONG count) { m_count = count; }
    // Adds and returns the new total: with count 3, Increment(4) returns 7.
    LONG Increment(LONG by) { return m_count += by; }

protected:
    const DispatchMapBase& GetDispatchMap() const noexcept override {
        // Built once, on the first call, and shared by every Counter.
        static const DispatchMap<Counter> map(kCounterDispIid, "_DCounter",
                                              {
                                                  Property<&Counter::GetCount, &Counter::SetCount>(1, "Count"),
                                                  Method<&Counter::Increment>(2, "Increment", {"by"}),
                                              });
        return map;
    }

private:
    LONG m_count = 0;
};

// The single factory behind kCounterClsid, which lives as long as the module.
ClassFactory<Counter> g_counterFactory(kCounterClsid);
// The class table that ModuleGetClassObject searches; Counter is its only entry.
const FactoryEntry kFactories[] = {{&kCounterClsid, &g_counterFactory}};

}  // namespace
}  // namespace kelm::com::testing

using namespace kelm::com;

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return ModuleGetClassObject(testing::kFactories, clsid, iid, object);
}

extern "C" HRESULT DllCanUnloadNow() { return ModuleCanUnloadNow(); }

extern "C" HRESULT DllRegisterServer() {
    ClassRegistration r;
    r.clsid = testing::kCounterClsid;
    r.progId = testing::kCounterProgId;
    r.typeName = "Counter";
    // Takes the path from the address of a function inside this module, so the registration names
    // this module's file.
    r.modulePath = ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    // A failed registry update is reported as SELFREG_E_CLASS instead of the underlying HRESULT.
    HRESULT hr = Registry::Update(Registry::DefaultPath(), [&](Registry& registry) { return RegisterClass(registry, r); });
    if (FAILED(hr)) return SELFREG_E_CLASS;
    ComPtr<ICatRegister> categories;
    // From here on, failures from the category manager are returned unchanged.
    hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                          categories.ReleaseAndGetVoidAddressOf());
    if (FAILED(hr)) return hr;
    const CATEGORYINFO info = MakeCategoryInfo(CATID_SafeForScripting, 0x409, "Controls safely scriptable!");
    hr = categories->RegisterCategories(1, &info);
    if (FAILED(hr)) return hr;
    // Marks Counter as implementing the safe-for-scripting category registered just above.
    return categories->RegisterClassImplCategories(testing::kCounterClsid, 1, &CATID_SafeForScripting);
}

extern "C" HRESULT DllUnregisterServer() {
    // Removes the class and its ProgID in one registry update.
    return Registry::Update(Registry::DefaultPath(), [](Registry& registry) {
        return UnregisterClass(registry, testing::kCounterClsid, testing::kCounterProgId);
    });
}
