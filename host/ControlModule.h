#pragma once

#include <string>

#include "platform/com/HResult.h"

namespace kelm::host {

// Makes sure the pen control can be created by its ProgID. When the registry
// in force does not lead to a loadable control, the control library that
// came with this program (beside it in a build tree, in the library folder
// of an installed tree) is registered into a private registry file, which
// KELM_REGISTRY then names for the rest of the process and which is removed
// when this object goes.
class ControlModule {
public:
    ControlModule() = default;
    ~ControlModule();
    ControlModule(const ControlModule&) = delete;
    ControlModule& operator=(const ControlModule&) = delete;

    // S_OK, or the failure with a message. `module` is the library to
    // register when needed; empty for the one shipped with the program.
    com::HRESULT EnsureRegistered(std::string* message, std::string module = {});

    // The control library shipped with the running program; empty if none.
    static std::string FindBundledModule();

private:
    std::string m_privateDir;
};

}  // namespace kelm::host
