#pragma once

#include <string>

#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

namespace kelm::host {

// Makes sure the pen control can be created by its ProgID. When the registry
// in force does not lead to a loadable control, the control library that
// came with this program (beside it in a build tree, in the library folder
// of an installed tree) is registered for this process alone, in memory:
// nothing is written, so nothing is left behind when the process is killed
// and hosts started together never touch a shared file.
class ControlModule {
public:
    // S_OK, or the failure with a message. `module` is the library to
    // register when needed; empty for the one shipped with the program.
    static com::HRESULT EnsureRegistered(std::string* message, std::string module = {});

    // The control's class factory, found as EnsureRegistered finds it. Every
    // control the host makes comes through here: the registry may have been
    // removed, damaged or rewritten by another process since the start.
    static com::HRESULT GetClassFactory(com::IClassFactory** factory, std::string* message, std::string module = {});

    // The control library shipped with the running program; empty if none.
    static std::string FindBundledModule();
};

}  // namespace kelm::host
