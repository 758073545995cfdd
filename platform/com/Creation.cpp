/*
 * Loads in-process server modules with dlopen, caches them by path in a process-wide map, and
 * resolves class ids and ProgIDs for creating objects. Lookups check classes registered for this
 * process first, then a snapshot of the registry file. CoCreateInstance goes through
 * CoGetClassObject, which picks the module path, loads it and calls its DllGetClassObject. One
 * mutex guards both the module map and the process registrations. CoFreeUnusedLibraries closes
 * modules that report they can unload, except the pinned ones.
 */
#include "platform/com/Creation.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/com/Categories.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Registry.h"

namespace kelm::com {

namespace {
// Entries are copied out of the map, so a caller holds handle and function pointers after the lock
// is released.
struct LoadedModule {
    void* handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
    // Serves a class registered for the process: never unloaded.
    bool pinned = false;
};

std::mutex& ModulesMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, LoadedModule>& Modules() {
    static std::map<std::string, LoadedModule> modules;
    return modules;
}

// The classes registered for this process alone: class id to module path,
// and ProgID (folded to lower case) to class id.
struct ProcessClasses {
    std::map<CLSID, std::string> modules;
    std::map<std::string, CLSID> progIds;
};
ProcessClasses& Registered() {
    static ProcessClasses classes;
    return classes;
}

// Folds only ASCII letters; other bytes pass through. Example: "My.Class.1" becomes "my.class.1".
std::string Fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Caller must hold ModulesMutex. Each distinct path string is opened once and cached. RTLD_NOW
// makes missing dependencies fail here rather than at first call, and RTLD_LOCAL keeps each
// module's exports apart. DllCanUnloadNow is optional; a module without DllGetClassObject is
// closed again and not cached.
HRESULT LoadModuleLocked(const std::string& path, LoadedModule* out) {
    auto it = Modules().find(path);
    if (it == Modules().end()) {
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return CO_E_DLLNOTFOUND;
        LoadedModule module;
        module.handle = handle;
        module.getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
        module.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
        if (!module.getClassObject) {
            ::dlclose(handle);
            return CO_E_ERRORINDLL;
        }
        it = Modules().emplace(path, module).first;
    }
    *out = it->second;
    return S_OK;
}

HRESULT LoadModule(const std::string& path, LoadedModule* out) {
    std::lock_guard lock(ModulesMutex());
    return LoadModuleLocked(path, out);
}

// The module registered for the process to serve the class, if any.
std::optional<std::string> ProcessModuleOf(REFCLSID clsid) {
    std::lock_guard lock(ModulesMutex());
    const auto it = Registered().modules.find(clsid);
    if (it == Registered().modules.end()) return std::nullopt;
    return it->second;
}

// The built-in category manager's factory.
class CategoryManagerFactory final : public StaticClassFactory {
protected:
    ComPtr<IUnknown> Make() noexcept override {
        ComPtr<ICatRegister> manager = MakeCategoryManager();
        return manager ? ComPtr<IUnknown>(manager.Get()) : nullptr;
    }
};
}  // namespace

// Lookup order: GUID text as the id itself, then process ProgIDs matched case-insensitively, then
// the registry's "<progId>\CLSID" default value. An empty ProgID never reaches the registry
// lookup.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) noexcept {
    if (!clsid) return E_INVALIDARG;
    try {
        if (const std::optional<GUID> direct = ParseGuid(progId)) {
            *clsid = *direct;
            return S_OK;
        }
        {
            std::lock_guard lock(ModulesMutex());
            const auto it = Registered().progIds.find(Fold(progId));
            if (it != Registered().progIds.end()) {
                *clsid = it->second;
                return S_OK;
            }
        }
        std::shared_ptr<const Registry> registry;
        // A failed registry read gives REGDB_E_READREGDB, kept apart from an unknown ProgID.
        if (FAILED(Registry::Snapshot(Registry::DefaultPath(), &registry))) return REGDB_E_READREGDB;
        std::string text;
        if (progId.empty() || FAILED(registry->GetString(std::string(progId) + "\\CLSID", "", &text))) {
            return CO_E_CLASSSTRING;
        }
        const std::optional<GUID> id = ParseGuid(text);
        if (!id) return CO_E_CLASSSTRING;
        *clsid = *id;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object) noexcept {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Only in-process servers exist here. Example: CLSCTX_ALL (0x17) has bit 0x1 set and passes.
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    if (clsid == CLSID_StdComponentCategoriesMgr) {
        // The built-in manager needs no module; its factory is a static that lives until the
        // process ends.
        static CategoryManagerFactory factory;
        return factory.QueryInterface(iid, object);
    }
    try {
        std::string path;
        // A process registration takes priority over the registry entry for the same class.
        if (std::optional<std::string> own = ProcessModuleOf(clsid)) {
            path = std::move(*own);
        } else {
            std::shared_ptr<const Registry> registry;
            if (FAILED(Registry::Snapshot(Registry::DefaultPath(), &registry))) return REGDB_E_READREGDB;
            if (FAILED(registry->GetString("CLSID\\" + GuidToString(clsid) + "\\InprocServer32", "", &path)) ||
                path.empty()) {
                return REGDB_E_CLASSNOTREG;
            }
        }
        LoadedModule module;
        const HRESULT hr = LoadModule(path, &module);
        if (FAILED(hr)) return hr;
        // Called after ModulesMutex is released.
        return module.getClassObject(clsid, iid, object);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) noexcept {
    if (!object) return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    const HRESULT hr = CoGetClassObject(clsid, context, IID_IClassFactory, factory.ReleaseAndGetVoidAddressOf());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(outer, iid, object);
}

HRESULT CoRegisterModuleClass(REFCLSID clsid, std::string_view progId, const std::string& modulePath) noexcept {
    try {
        if (modulePath.empty()) return CO_E_DLLNOTFOUND;
        // The lock is held from load through registration, so no other thread sees a
        // half-registered class.
        std::lock_guard lock(ModulesMutex());
        LoadedModule module;
        HRESULT hr = LoadModuleLocked(modulePath, &module);
        if (FAILED(hr)) return hr;
        // A module that does not make the class is not registered for it.
        ComPtr<IClassFactory> factory;
        // A trial call shows the module serves this class; the factory is released at the end of
        // scope.
        hr = module.getClassObject(clsid, IID_IClassFactory, factory.ReleaseAndGetVoidAddressOf());
        if (FAILED(hr)) return hr;
        // Pinned modules are skipped by CoFreeUnusedLibraries. A module whose DllGetClassObject
        // fails above stays loaded but unpinned.
        Modules()[modulePath].pinned = true;
        Registered().modules[clsid] = modulePath;
        // Registering the same class id or ProgID again replaces the earlier mapping.
        if (!progId.empty()) Registered().progIds[Fold(progId)] = clsid;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

void CoFreeUnusedLibraries() noexcept {
    std::lock_guard lock(ModulesMutex());
    for (auto it = Modules().begin(); it != Modules().end();) {
        const LoadedModule& module = it->second;
        // A module without DllCanUnloadNow is never unloaded.
        if (!module.pinned && module.canUnloadNow && module.canUnloadNow() == S_OK) {
            ::dlclose(module.handle);
            it = Modules().erase(it);
        } else {
            ++it;
        }
    }
}

bool IsModuleLoaded(const std::string& path) noexcept {
    std::lock_guard lock(ModulesMutex());
    return Modules().count(path) > 0;
}

}  // namespace kelm::com
