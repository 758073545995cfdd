#pragma once

#include <string>

#include "platform/com/HResult.h"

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

    // The control library shipped with the running program; empty if none.
    static std::string FindBundledModule();
};

}  // namespace kelm::host
