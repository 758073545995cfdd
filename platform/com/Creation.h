#pragma once

#include <string>
#include <string_view>

#include "platform/com/Unknown.h"

namespace kelm::com {

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_ALL = 0x17;

// The class id registered for a ProgID ("{...}" text is taken as the id
// itself). CO_E_CLASSSTRING for an unknown ProgID or malformed id.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) noexcept;

// The class factory of a class: the registry names the module
// (CLSID\{...}\InprocServer32), which is loaded once and asked through its
// DllGetClassObject. REGDB_E_CLASSNOTREG for a class not registered,
// CO_E_DLLNOTFOUND for a module that does not load, CO_E_ERRORINDLL for one
// without the export. The standard component categories manager is built in.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object) noexcept;
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) noexcept;

// Makes a module's class creatable in this process alone, as though it were
// registered, writing nothing anywhere: CLSIDFromProgID finds the ProgID
// (when one is given) and CoGetClassObject the module, ahead of the registry
// file. The module is loaded now and stays loaded until the process ends,
// since the process may make its objects again at any time. The module's
// failure to load (CO_E_DLLNOTFOUND, CO_E_ERRORINDLL) or to make the class
// (its DllGetClassObject's result) registers nothing.
HRESULT CoRegisterModuleClass(REFCLSID clsid, std::string_view progId, const std::string& modulePath) noexcept;

// Unloads every loaded module whose DllCanUnloadNow answers S_OK, but the
// modules registered for the process.
void CoFreeUnusedLibraries() noexcept;
// Whether a module of that path is loaded through this layer.
bool IsModuleLoaded(const std::string& path) noexcept;

}  // namespace kelm::com
