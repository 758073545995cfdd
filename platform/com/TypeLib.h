#pragma once

#include <string>
#include <vector>

#include "platform/com/TableTypeInfo.h"

namespace kelm::com {

// A type library: interfaces given by their member tables and the classes
// that implement them.
struct TypeLibDesc {
    GUID libid{};
    WORD majorVersion = 1;
    WORD minorVersion = 0;
    LCID lcid = 0;
    std::string name;
    std::string help;
    std::vector<const MemberTable*> interfaces;
    std::vector<CoClassInfo> coclasses;
};

// The type library file, a text of our own, one item per line; names and
// help texts are quoted as in the registry file, types are VT_ names
// without the prefix, "BYREF|" and "ARRAY|" before the base type:
//   KELM type library 1
//   library {libid} 1.0 0 "Name" "help"
//   dispinterface {iid} "_DName" "help"
//   property 14 "Zoom" R4 readwrite "help"
//   method 127 "MapViewToCanvasXY" VOID "help"
//   param "x" BYREF|I4 in,out
//   end
//   coclass {clsid} "Name" "help"
//   implements {iid} default
//   implements {iid} default,source
//   end
// Members keep the order of their table; parameters follow their method.
std::string TypeLibText(const TypeLibDesc& desc);
HRESULT WriteTypeLib(const TypeLibDesc& desc, const std::string& path) noexcept;

// TYPE_E_CANTLOADLIBRARY for a file that cannot be read, TYPE_E_INVDATAREAD
// for one that does not read as the format; never a crash.
HRESULT LoadTypeLib(const std::string& path, ITypeLib** lib) noexcept;
HRESULT ParseTypeLib(std::string_view text, ITypeLib** lib) noexcept;

// Registers the library found at path in the registry file:
//   TypeLib\{libid}\1.0                 @ = name
//   TypeLib\{libid}\1.0\0\linux64       @ = path (the platform key of this system)
//   TypeLib\{libid}\1.0\FLAGS           @ = "0"
//   Interface\{iid}                     @ = name, with \TypeLib @ = "{libid}" and Version
HRESULT RegisterTypeLib(ITypeLib* lib, const std::string& path) noexcept;
// Removes the version's key (the library's key when no version is left)
// and its interfaces; TYPE_E_LIBNOTREGISTERED when it was not registered.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor) noexcept;
// Loads the registered library of that major version with the highest
// minor version at least the one asked for. TYPE_E_LIBNOTREGISTERED when
// none is registered.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** lib) noexcept;

}  // namespace kelm::com
