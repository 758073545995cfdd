#include "host/ControlModule.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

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

bool CanCreateControl() {
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(kKELMPenCtrlProgId, &clsid))) return false;
    ComPtr<IClassFactory> factory;
    return SUCCEEDED(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, IID_IClassFactory,
                                      reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())));
}

}  // namespace

ControlModule::~ControlModule() {
    if (!m_privateDir.empty()) {
        std::error_code ignored;
        fs::remove_all(m_privateDir, ignored);
    }
}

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
    if (CanCreateControl()) return S_OK;
    if (module.empty()) module = FindBundledModule();
    if (module.empty()) {
        *message = "the control is not registered and no control library was found beside the host";
        return REGDB_E_CLASSNOTREG;
    }
    fs::path base = fs::temp_directory_path();
    std::string pattern = (base / "kelmpen-host-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        *message = "cannot make a private registry folder in " + base.string();
        return REGDB_E_WRITEREGDB;
    }
    m_privateDir = pattern;
    ::setenv("KELM_REGISTRY", (m_privateDir + "/registry").c_str(), 1);
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        *message = "cannot load " + module + ": " + (reason != nullptr ? reason : "unknown error");
        return CO_E_DLLNOTFOUND;
    }
    // The module stays loaded: creating the control loads it again at once,
    // and a sanitized process cannot survive unloading a module whose
    // thread-local records it still walks at exit.
    auto regist = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, "DllRegisterServer"));
    const HRESULT hr = regist != nullptr ? regist() : CO_E_ERRORINDLL;
    if (FAILED(hr)) {
        *message = "registering " + module + " failed: " + HResultText(hr);
        return hr;
    }
    if (!CanCreateControl()) {
        *message = "the control registered from " + module + " cannot be created";
        return REGDB_E_CLASSNOTREG;
    }
    return S_OK;
}

}  // namespace kelm::host
