/*
 * Writes and removes a class's registry keys, and finds the file path of a loaded module.
 * RegisterClass chains its writes on hr, so the first failure skips the remaining writes and is
 * returned, while the earlier writes stay in place.
 */
#include "platform/com/ClassRegistration.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace kelm::com {

HRESULT RegisterClass(Registry& registry, const ClassRegistration& r) {
    const std::string key = "CLSID\\" + GuidToString(r.clsid);
    HRESULT hr = registry.SetString(key, "", r.typeName);
    if (SUCCEEDED(hr)) hr = registry.SetString(key + "\\InprocServer32", "", r.modulePath);
    if (SUCCEEDED(hr)) hr = registry.SetString(key + "\\InprocServer32", "ThreadingModel", r.threadingModel);
    // The class's ProgID subkey and the ProgID's CLSID subkey point at each other, and both are
    // written only when a ProgID is given.
    if (SUCCEEDED(hr) && !r.progId.empty()) {
        hr = registry.SetString(key + "\\ProgID", "", r.progId);
        if (SUCCEEDED(hr)) hr = registry.SetString(r.progId, "", r.typeName);
        if (SUCCEEDED(hr)) hr = registry.SetString(r.progId + "\\CLSID", "", GuidToString(r.clsid));
    }
    if (SUCCEEDED(hr) && r.control) {
        hr = registry.CreateKey(key + "\\Control");
        if (SUCCEEDED(hr)) hr = registry.CreateKey(key + "\\Programmable");
        if (SUCCEEDED(hr)) hr = registry.SetString(key + "\\MiscStatus", "", "0");
        // The status is written as decimal text: a miscStatus of 0x11 becomes "17".
        if (SUCCEEDED(hr)) hr = registry.SetString(key + "\\MiscStatus\\1", "", std::to_string(r.miscStatus));
        if (SUCCEEDED(hr)) hr = registry.SetString(key + "\\TypeLib", "", GuidToString(r.typeLib));
        if (SUCCEEDED(hr)) hr = registry.SetString(key + "\\Version", "", r.typeLibVersion);
    }
    if (SUCCEEDED(hr) && !r.toolboxBitmap.empty()) {
        hr = registry.SetString(key + "\\ToolboxBitmap32", "", r.toolboxBitmap);
    } else if (SUCCEEDED(hr)) {
        // An earlier registration may have named a picture that is gone.
        registry.DeleteKey(key + "\\ToolboxBitmap32");
    }
    return hr;
}

HRESULT UnregisterClass(Registry& registry, const CLSID& clsid, std::string_view progId) {
    // Only the class key's deletion decides the result; a failed ProgID deletion is ignored.
    const HRESULT hr = registry.DeleteKey("CLSID\\" + GuidToString(clsid));
    if (!progId.empty()) registry.DeleteKey(progId);
    // Unregistering what is not there is no failure.
    return hr == REGDB_E_KEYMISSING ? S_OK : hr;
}

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    // dladdr returns 0 when the address lies in no loaded object, and then the path is empty.
    if (::dladdr(address, &info) == 0 || !info.dli_fname) return {};
    // A module loaded by a relative path is registered by its absolute one.
    char* absolute = ::realpath(info.dli_fname, nullptr);
    // When realpath fails, the name dladdr gave is returned as it is, which may be relative.
    if (absolute == nullptr) return info.dli_fname;
    std::string path(absolute);
    // realpath with a null buffer allocates the result with malloc, so free releases it.
    std::free(absolute);
    return path;
}

}  // namespace kelm::com
