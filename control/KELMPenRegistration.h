#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ClassFactory.h"
#include "platform/com/Registry.h"
#include "platform/com/TypeLib.h"

namespace kelm {

// One class of the module: its id, its factory and what registering it
// writes to (or unregistering removes from) the registry.
struct ModuleClass {
    const com::CLSID* clsid;
    com::IClassFactory* factory;
    com::HRESULT (*updateRegistry)(com::Registry& registry, bool registering, const std::string& modulePath);
};

// The control's class: in-process server at the module's path, apartment
// threading, ProgID "KELMPENCONTROLLI.KELMPenCtrl.1", type name string 1, a
// control (not insertable) with misc status 0x20191 and its type library
// 1.0. Unregistering removes the class and its ProgID.
com::HRESULT UpdateControlRegistry(com::Registry& registry, bool registering, const std::string& modulePath);
// A property page's class: in-process server, apartment threading, the type
// name, no ProgID.
com::HRESULT UpdatePropertyPageRegistry(com::Registry& registry, bool registering, const com::CLSID& clsid,
                                        const char* typeName, const std::string& modulePath);

// The type library KELMPenControlLibLib 1.0 from the control's member
// tables, and where the module keeps its file: beside the module.
com::TypeLibDesc KELMPenTypeLib();
std::string TypeLibPathFor(const std::string& modulePath);

// The control's toolbox bitmap (bitmap 1): a 16 x 16 PNG, kept beside the
// module as well.
std::vector<std::uint8_t> ToolboxBitmapPng();
std::string ToolboxBitmapPathFor(const std::string& modulePath);

// The files the build and the install put beside the module; false when one
// cannot be written.
bool WriteTypeLibFile(const std::string& path);
bool WriteToolboxBitmapFile(const std::string& path);

// The module's DllRegisterServer and DllUnregisterServer, in order,
// stopping at the first failure: the type library (SELFREG_E_TYPELIB), the
// classes (SELFREG_E_CLASS), then the control in the categories safe for
// initialising and safe for scripting (their own results). Unregistering
// leaves the categories defined.
//
// Registering reads the type library beside the module and names it and the
// toolbox bitmap in the registry; it writes either file only where it is
// missing (a module copied alone into a folder of the user's), so a module
// installed where its user cannot write registers all the same. A type
// library that is missing and cannot be written, or is not this module's,
// fails the type library step; a missing toolbox bitmap is left unnamed.
com::HRESULT RegisterServer(const std::string& modulePath, std::span<const ModuleClass> classes);
com::HRESULT UnregisterServer(const std::string& modulePath, std::span<const ModuleClass> classes);

// Through the standard component categories manager. The description is
// cut to its first 127 characters.
com::HRESULT RegisterComponentCategory(const com::CATID& category, std::string_view description);
com::HRESULT RegisterImplementedCategory(const com::CATID& category);
com::HRESULT UnregisterImplementedCategory(const com::CATID& category);

}  // namespace kelm
