// The module libkelmpen.so: its static objects and its four exports.
#include <cstdlib>

#include "control/CKELMPenCtrl.h"
#include "control/KELMPenControlIds.h"
#include "control/KELMPenRegistration.h"
#include "control/PropertyPageFactories.h"
#include "platform/com/ClassRegistration.h"
#include "platform/net/DownloadSettings.h"

namespace kelm {
namespace {

// The module's application object, first among its static objects. A host
// that loads the module reaches none of its library settings, so the module
// takes the one a host may need from the environment at load:
// KELM_URL_LOADING=0 (or false, off, no, in any case) switches URL loading
// off for LoadImage (paths still load).
class CKELMPenControlLibApp {
public:
    CKELMPenControlLibApp() { InitInstance(); }
    ~CKELMPenControlLibApp() { ExitInstance(); }
    CKELMPenControlLibApp(const CKELMPenControlLibApp&) = delete;
    CKELMPenControlLibApp& operator=(const CKELMPenControlLibApp&) = delete;

private:
    static void InitInstance() {
        const char* urlLoading = std::getenv("KELM_URL_LOADING");
        if (urlLoading != nullptr && net::IsSwitchedOffText(urlLoading)) {
            net::DownloadSettings settings = net::GetDownloadSettings();
            settings.urlLoadingEnabled = false;
            net::SetDownloadSettings(settings);
        }
    }
    static void ExitInstance() {}
};

// Built at load in this order and torn down in reverse: the application
// object, then the control's class factory. The graphics start-up record is
// constant-initialised and never torn down with work to do. The property
// pages' factories follow the control's.
CKELMPenControlLibApp g_app;
com::ClassFactory<CKELMPenCtrl> g_controlFactory(CLSID_KELMPenCtrl);

const ModuleClass kClasses[] = {
    {&CLSID_KELMPenCtrl, &g_controlFactory, &UpdateControlRegistry},
    {&CLSID_KELMPenPropPage, PropPageFactoryEntry().factory, &UpdatePropPageRegistry},
    {&CLSID_KELMPenPropActionPage, PropActionPageFactoryEntry().factory, &UpdatePropActionPageRegistry},
};

std::string ThisModulePath();

}  // namespace
}  // namespace kelm

using namespace kelm;

extern "C" com::HRESULT DllGetClassObject(com::REFCLSID clsid, com::REFIID iid, void** object) {
    com::FactoryEntry entries[std::size(kClasses)];
    for (std::size_t i = 0; i < std::size(kClasses); ++i) {
        entries[i] = com::FactoryEntry{kClasses[i].clsid, kClasses[i].factory};
    }
    return com::ModuleGetClassObject(entries, clsid, iid, object);
}

extern "C" com::HRESULT DllCanUnloadNow() { return com::ModuleCanUnloadNow(); }

extern "C" com::HRESULT DllRegisterServer() {
    try {
        return RegisterServer(ThisModulePath(), kClasses);
    } catch (...) {
        return com::E_OUTOFMEMORY;
    }
}

extern "C" com::HRESULT DllUnregisterServer() {
    try {
        return UnregisterServer(ThisModulePath(), kClasses);
    } catch (...) {
        return com::E_OUTOFMEMORY;
    }
}

namespace kelm {
namespace {
std::string ThisModulePath() { return com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)); }
}  // namespace
}  // namespace kelm
