#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <string>

#include "platform/com/ClassFactory.h"
#include "platform/com/Creation.h"
#include "platform/com/Registry.h"

namespace kelm::com::testing {

// LeakSanitizer cannot walk the thread-local storage of a module that was
// unloaded (the module's window layer keeps some): under it the module stays
// mapped for the whole process, and unloading only ends the layer's use of it.
inline void KeepModuleMappedUnderLeakCheck(const char* modulePath) {
#if defined(__SANITIZE_ADDRESS__)
    ::dlopen(modulePath, RTLD_NOW | RTLD_NODELETE);
#else
    (void)modulePath;
#endif
}

// A registry file of the test's own, named by KELM_REGISTRY, for tests that
// register a module and create its classes.
class ModuleRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelm-registry-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ::setenv("KELM_REGISTRY", (m_dir + "/registry").c_str(), 1);
    }
    void TearDown() override {
        CoFreeUnusedLibraries();
        ::unsetenv("KELM_REGISTRY");
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    // Runs one of the module's exports, as a registration tool does.
    static HRESULT RunExport(const char* modulePath, const char* name) {
        void* module = ::dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
        if (!module) return CO_E_DLLNOTFOUND;
        auto fn = reinterpret_cast<DllRegisterServerFn>(::dlsym(module, name));
        const HRESULT hr = fn ? fn() : CO_E_ERRORINDLL;
        ::dlclose(module);
        return hr;
    }
    static Registry Load() {
        Registry r;
        EXPECT_EQ(Registry::Load(Registry::DefaultPath(), &r), S_OK);
        return r;
    }
    std::string m_dir;
};

}  // namespace kelm::com::testing
