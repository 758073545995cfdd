#pragma once

#include <string>
#include <string_view>

#include "platform/com/Guid.h"
#include "platform/com/Registry.h"

namespace kelm::com {

// What registering an in-process class writes:
//   CLSID\{clsid}                  @ = type name
//   CLSID\{clsid}\InprocServer32   @ = module path, ThreadingModel
//   CLSID\{clsid}\ProgID           @ = ProgID (when there is one)
//   CLSID\{clsid}\Control, \Programmable, \MiscStatus (@ "0") and
//   \MiscStatus\1 (@ the status in decimal), \TypeLib, \Version (controls)
//   CLSID\{clsid}\ToolboxBitmap32 @ = the path of the toolbox picture (a
//   PNG), when there is one
//   {ProgID}                       @ = type name, with \CLSID @ = "{clsid}"
struct ClassRegistration {
    CLSID clsid{};
    std::string progId;
    std::string typeName;
    std::string modulePath;
    std::string threadingModel = "Apartment";
    bool control = false;
    std::uint32_t miscStatus = 0;
    GUID typeLib{};
    std::string typeLibVersion;  // "1.0"
    std::string toolboxBitmap;
};

HRESULT RegisterClass(Registry& registry, const ClassRegistration& registration);
// Removes the class's key and, when given, its ProgID's key.
HRESULT UnregisterClass(Registry& registry, const CLSID& clsid, std::string_view progId);

// The path of the shared library (or program) holding the address.
std::string ModulePathOf(const void* address);

}  // namespace kelm::com
