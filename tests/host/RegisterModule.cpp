// Registers or unregisters a module in the registry in force, as a user's
// registration tool does: in a process of its own. Prints the HRESULT.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "platform/com/ClassFactory.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[2], "register") != 0 && std::strcmp(argv[2], "unregister") != 0)) {
        std::fprintf(stderr, "usage: %s module register|unregister\n", argv[0]);
        return 2;
    }
    // Never closed: LeakSanitizer cannot walk the thread-local storage of an unloaded module.
    void* module = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 3;
    }
    const char* name = std::strcmp(argv[2], "register") == 0 ? "DllRegisterServer" : "DllUnregisterServer";
    const auto run = reinterpret_cast<kelm::com::DllRegisterServerFn>(::dlsym(module, name));
    if (run == nullptr) {
        std::fprintf(stderr, "no %s\n", name);
        return 3;
    }
    const kelm::com::HRESULT hr = run();
    std::printf("%s: 0x%08X\n", name, static_cast<unsigned>(hr));
    return hr == kelm::com::S_OK ? 0 : 1;
}
