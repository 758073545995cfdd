#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>

#include "host/ControlModule.h"
#include "host/HostClock.h"
#include "host/HostWindow.h"
#include "host/ScriptHost.h"
#include "platform/com/Creation.h"
#include "platform/win/MessagePump.h"

namespace kelm::host::testing {

// The control module, registered for the process alone: the registry in
// force does not hold it.
inline void RegisterControlForTheProcess() {
    ::setenv("KELM_URL_LOADING", "0", 1);
    ::setenv("KELM_REGISTRY", "/nonexistent/kelm-registry", 1);
    std::string message;
    ASSERT_EQ(ControlModule::EnsureRegistered(&message, KELM_PEN_MODULE_PATH), com::S_OK) << message;
}

// A host as kelmpen-host makes it (headless), with the control module
// registered for the process alone.
class ScriptHostFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterControlForTheProcess(); }
    static void TearDownTestSuite() { com::CoFreeUnusedLibraries(); }

    void SetUp() override {
        ASSERT_TRUE(m_window.CreateTopLevel(400, 300, "host"));
        ScriptHost::Settings settings;
        settings.window = &m_window;
        settings.clock = &m_clock;
        settings.args = {"first", "second"};
        m_host = ScriptHost::Create(settings);
        ASSERT_NE(m_host, nullptr);
        std::string message;
        ASSERT_TRUE(m_host->CreateFirstControl(&message)) << message;
    }
    void TearDown() override {
        m_host.reset();
        win::PumpMessages();
    }

    bool Run(const std::string& text) { return m_host->RunText(text, "test.js"); }
    // The JSON text of a global expression.
    std::string Json(const std::string& expression) {
        duk_context* ctx = m_host->Context();
        if (duk_peval_string(ctx, ("JSON.stringify(" + expression + ")").c_str()) != 0) {
            std::string error = duk_safe_to_string(ctx, -1);
            duk_pop(ctx);
            return "threw " + error;
        }
        std::string text = duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : "undefined";
        duk_pop(ctx);
        return text;
    }

    HostClock m_clock;
    HostWindow m_window;
    std::unique_ptr<ScriptHost> m_host;
};

}  // namespace kelm::host::testing
