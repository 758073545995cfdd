#include "control/KELMPenRegistration.h"

#include "control/CKELMPenCtrl.h"
#include "control/KELMPenControlIds.h"
#include "control/KELMPenStrings.h"
#include "platform/com/Categories.h"
#include "platform/com/ClassRegistration.h"
#include "platform/com/Creation.h"
#include "platform/com/TypeInfo.h"

namespace kelm {

using namespace com;

namespace {

constexpr LCID kCategoryLocale = 0x409;

// Everything registered with an outside name goes through the one manager
// the platform offers for it.
HRESULT WithCategoryManager(const std::function<HRESULT(ICatRegister&)>& use) {
    ComPtr<ICatRegister> manager;
    const HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_ICatRegister, manager.ReleaseAndGetVoidAddressOf());
    if (FAILED(hr)) {
        return hr;
    }
    return use(*manager);
}

HRESULT UpdateAll(std::span<const ModuleClass> classes, bool registering, const std::string& modulePath) {
    return Registry::Update(Registry::DefaultPath(), [&](Registry& registry) {
        for (const ModuleClass& c : classes) {
            const HRESULT hr = c.updateRegistry(registry, registering, modulePath);
            if (FAILED(hr)) {
                return hr;
            }
        }
        return S_OK;
    });
}

}  // namespace

HRESULT UpdateControlRegistry(Registry& registry, bool registering, const std::string& modulePath) {
    if (!registering) {
        return UnregisterClass(registry, CLSID_KELMPenCtrl, kKELMPenCtrlProgId);
    }
    ClassRegistration r;
    r.clsid = CLSID_KELMPenCtrl;
    r.progId = kKELMPenCtrlProgId;
    r.typeName = kIdsKELMPenCtrl;
    r.modulePath = modulePath;
    r.threadingModel = "Apartment";
    r.control = true;
    r.miscStatus = kKELMPenCtrlMiscStatus;
    r.typeLib = LIBID_KELMPenControlLibLib;
    r.typeLibVersion = "1.0";
    return RegisterClass(registry, r);
}

HRESULT UpdatePropertyPageRegistry(Registry& registry, bool registering, const CLSID& clsid, const char* typeName,
                                   const std::string& modulePath) {
    if (!registering) {
        return UnregisterClass(registry, clsid, {});
    }
    ClassRegistration r;
    r.clsid = clsid;
    r.typeName = typeName;
    r.modulePath = modulePath;
    r.threadingModel = "Apartment";
    return RegisterClass(registry, r);
}

TypeLibDesc KELMPenTypeLib() {
    TypeLibDesc desc;
    desc.libid = LIBID_KELMPenControlLibLib;
    desc.majorVersion = kKELMPenTypeLibMajor;
    desc.minorVersion = kKELMPenTypeLibMinor;
    desc.name = "KELMPenControlLibLib";
    desc.help = "KELMPenControlLib ActiveX Control module";
    desc.interfaces = {&CKELMPenCtrl::DispatchMapOf().Table(), &CKELMPenCtrl::EventTable()};
    desc.coclasses = {CoClassInfo{CLSID_KELMPenCtrl,
                                  "KELMPenControlLib",
                                  "KELMPen Control",
                                  {{DIID_DKELMPenControlLib, IMPLTYPEFLAG_FDEFAULT},
                                   {DIID_DKELMPenControlLibEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}}}};
    return desc;
}

std::string TypeLibPathFor(const std::string& modulePath) {
    const std::size_t slash = modulePath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : modulePath.substr(0, slash);
    return folder + "/KELMPenControlLib.tlb";
}

HRESULT RegisterServer(const std::string& modulePath, std::span<const ModuleClass> classes) {
    const std::string typeLibPath = TypeLibPathFor(modulePath);
    ComPtr<ITypeLib> typeLib;
    if (FAILED(WriteTypeLib(KELMPenTypeLib(), typeLibPath)) ||
        FAILED(LoadTypeLib(typeLibPath, typeLib.ReleaseAndGetAddressOf())) ||
        FAILED(RegisterTypeLib(typeLib.Get(), typeLibPath))) {
        return SELFREG_E_TYPELIB;
    }
    if (FAILED(UpdateAll(classes, true, modulePath))) {
        return SELFREG_E_CLASS;
    }
    HRESULT hr = RegisterComponentCategory(CATID_SafeForInitializing, kSafeForInitializingDescription);
    if (FAILED(hr)) {
        return hr;
    }
    hr = RegisterImplementedCategory(CATID_SafeForInitializing);
    if (FAILED(hr)) {
        return hr;
    }
    hr = RegisterComponentCategory(CATID_SafeForScripting, kSafeForScriptingDescription);
    if (FAILED(hr)) {
        return hr;
    }
    hr = RegisterImplementedCategory(CATID_SafeForScripting);
    if (FAILED(hr)) {
        return hr;
    }
    return S_OK;
}

HRESULT UnregisterServer(const std::string& modulePath, std::span<const ModuleClass> classes) {
    if (FAILED(UnRegisterTypeLib(LIBID_KELMPenControlLibLib, kKELMPenTypeLibMajor, kKELMPenTypeLibMinor))) {
        return SELFREG_E_TYPELIB;
    }
    if (FAILED(UpdateAll(classes, false, modulePath))) {
        return SELFREG_E_CLASS;
    }
    const HRESULT hr = UnregisterImplementedCategory(CATID_SafeForInitializing);
    if (FAILED(hr)) {
        return hr;
    }
    return UnregisterImplementedCategory(CATID_SafeForScripting);
}

HRESULT RegisterComponentCategory(const CATID& category, std::string_view description) {
    return WithCategoryManager([&](ICatRegister& manager) {
        const CATEGORYINFO info = MakeCategoryInfo(category, kCategoryLocale, description);
        return manager.RegisterCategories(1, &info);
    });
}

HRESULT RegisterImplementedCategory(const CATID& category) {
    return WithCategoryManager(
        [&](ICatRegister& manager) { return manager.RegisterClassImplCategories(CLSID_KELMPenCtrl, 1, &category); });
}

HRESULT UnregisterImplementedCategory(const CATID& category) {
    return WithCategoryManager([&](ICatRegister& manager) {
        return manager.UnRegisterClassImplCategories(CLSID_KELMPenCtrl, 1, &category);
    });
}

}  // namespace kelm
