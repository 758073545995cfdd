/*
 * Obtains the pen control's class factory. It first asks whatever the ProgID already resolves to;
 * failing that, it registers a control library and asks again. The library is either the one the
 * caller names or one found beside the host executable. EnsureRegistered takes the same path and
 * drops the factory. On failure the caller gets an HRESULT and a message it can show.
 */
#include "host/ControlModule.h"

#include <filesystem>
#include <system_error>

#include "control/KELMPenControlIds.h"
#include "host/JsVariant.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Creation.h"

namespace kelm::host {

using namespace com;
namespace fs = std::filesystem;

namespace {

// The factory the ProgID leads to: the process's own registration, else the registry in force.
HRESULT FindClassFactory(IClassFactory** factory) {
    CLSID clsid{};
    const HRESULT hr = CLSIDFromProgID(kKELMPenCtrlProgId, &clsid);
    if (FAILED(hr)) return hr;
    return CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, IID_IClassFactory, reinterpret_cast<void**>(factory));
}

}  // namespace

// Reads /proc/self/exe, so this works only where procfs exists. It returns an empty string when
// the executable's path cannot be read or no candidate exists; otherwise it returns the first
// existing candidate, in the listed order.
std::string ControlModule::FindBundledModule() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const fs::path dir = exe.parent_path();
    const fs::path candidates[] = {
        dir / "../control/libkelmpen.so",  // build tree: build/host/kelmpen-host
        dir / "../lib/libkelmpen.so",      // installed: <prefix>/bin/kelmpen-host
        dir / "../lib64/libkelmpen.so",
#ifdef KELM_HOST_INSTALL_LIBDIR
        dir / ".." / KELM_HOST_INSTALL_LIBDIR / "libkelmpen.so",
#endif
    };
    for (const fs::path& candidate : candidates) {
        if (fs::exists(candidate, error)) return fs::weakly_canonical(candidate, error).string();
    }
    return {};
}

HRESULT ControlModule::EnsureRegistered(std::string* message, std::string module) {
    ComPtr<IClassFactory> factory;
    return GetClassFactory(factory.ReleaseAndGetAddressOf(), message, std::move(module));
}

HRESULT ControlModule::GetClassFactory(IClassFactory** factory, std::string* message, std::string module) {
    *factory = nullptr;
    // Any exception, for example from building a path or a message, is reported as out of memory.
    try {
        if (SUCCEEDED(FindClassFactory(factory))) return S_OK;
        // A module path the caller gives is used as it stands; only an empty one starts the search
        // beside the executable.
        if (module.empty()) module = FindBundledModule();
        if (module.empty()) {
            *message = "the control is not registered and no control library was found beside the host";
            return REGDB_E_CLASSNOTREG;
        }
        // After registration the factory is looked up through the ProgID again, the same route the
        // first attempt used.
        HRESULT hr = CoRegisterModuleClass(CLSID_KELMPenCtrl, kKELMPenCtrlProgId, module);
        if (SUCCEEDED(hr)) hr = FindClassFactory(factory);
        if (FAILED(hr)) {
            *message = "cannot use the control library " + module + ": " + HResultText(hr);
            return hr;
        }
        return S_OK;
    } catch (...) {
        *message = "out of memory";
        return E_OUTOFMEMORY;
    }
}

}  // namespace kelm::host
