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

namespace kelm::host {
namespace {

// A host as kelmpen-host makes it (headless), with the control module
// registered for the process alone.
class ScriptHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("KELM_URL_LOADING", "0", 1);
        std::string message;
        // Not in the registry in force: the module is registered for the
        // process alone.
        ::setenv("KELM_REGISTRY", "/nonexistent/kelm-registry", 1);
        ASSERT_EQ(ControlModule::EnsureRegistered(&message, KELM_PEN_MODULE_PATH), com::S_OK) << message;
    }
    static void TearDownTestSuite() { com::CoFreeUnusedLibraries(); }

    void SetUp() override {
        ASSERT_TRUE(m_window.CreateTopLevel(400, 300, "host"));
        ScriptHost::Settings settings;
        settings.window = &m_window;
        settings.clock = &m_clock;
        settings.width = 400;
        settings.height = 300;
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

TEST_F(ScriptHostTest, PropertiesAndMethodsGoThroughAutomationWithoutCase) {
    ASSERT_TRUE(Run(R"(
        control.SelectPen(1);
        control.penwidth = 0.5;
        var width = control.PenWidth;
        control.IsShowPenShape = true;
        var shape = control.ISSHOWPENSHAPE;
        control.PressureCurve = "0,0;50,80;100,100";
        var curve = control.PressureCurve;
        var cleared = control.Clear();
        var canUndo = control.CanUndo();
        var mapped = control.MapViewToCanvasXY(10, 20);
        var picture = control.SavePicture(0, 0, 0, 0, 1, 0);
        var loaded = control.LoadPicture(picture.pDatas);
        var args = host.args;
    )"));
    EXPECT_EQ(Json("width > 0.45 && width < 0.55"), "true") << "the pen keeps its own steps";
    EXPECT_EQ(Json("shape"), "true");
    EXPECT_EQ(Json("typeof curve"), "\"string\"");
    EXPECT_EQ(Json("cleared"), "undefined");
    EXPECT_EQ(Json("canUndo"), "false");
    EXPECT_EQ(Json("Object.keys(mapped).sort()"), R"(["result","x","y"])");
    EXPECT_EQ(Json("[mapped.x, mapped.y, mapped.result]"), "[10,20,null]");
    EXPECT_EQ(Json("picture.result"), "true");
    EXPECT_EQ(Json("picture.pDatas instanceof Uint8Array && picture.pDatas.length > 8"), "true");
    EXPECT_EQ(Json("[picture.pDatas[1], picture.pDatas[2], picture.pDatas[3]]"), "[80,78,71]");  // "PNG"
    EXPECT_EQ(Json("loaded"), "true");
    EXPECT_EQ(Json("args"), R"(["first","second"])");
}

TEST_F(ScriptHostTest, AFailedInvokeThrowsAnErrorWithItsHResult) {
    ASSERT_TRUE(Run(R"(
        var typeError, unknown, count;
        try { control.SelectPen("not a number"); } catch (e) { typeError = [e.hresult, e.message]; }
        try { control.NoSuchMember(); } catch (e) { unknown = e.name; }
        try { control.TrackSkip(); } catch (e) { count = e.hresult; }
    )"));
    EXPECT_EQ(Json("typeError[0]"), "\"0x80020005\"");
    EXPECT_NE(Json("typeError[1]").find("SelectPen"), std::string::npos);
    EXPECT_NE(Json("typeError[1]").find("0x80020005"), std::string::npos);
    EXPECT_EQ(Json("unknown"), "\"ReferenceError\"");
    EXPECT_EQ(Json("count"), "\"0x8002000E\"");
}

TEST_F(ScriptHostTest, PenStrokesReachTheControlAsATabletsAndItsEventsReachTheHandlers) {
    ASSERT_TRUE(Run(R"(
        var heard = [];
        host.on("OnTouch", function (status, x, y) { heard.push([status, x, y]); });
        host.on("onstrokefinished", function () { heard.push("finished"); });
        control.SelectPen(1);
        var t0 = Date.now();
        var written = host.pen([[50, 60, 0.5, 0], [100, 60, 0.6, 500], [150, 60, 0.7, 500], [200, 60, -1, 500]],
                               {fast: true});
        var took = Date.now() - t0;
        var strokes = control.ListStrokeId();
    )"));
    EXPECT_EQ(Json("written"), "true");
    EXPECT_EQ(Json("heard[0]"), "[1,50,60]");
    EXPECT_EQ(Json("heard[heard.length - 1]"), "[2,200,60]");
    EXPECT_EQ(Json("heard.indexOf('finished') > 0"), "true");
    EXPECT_EQ(Json("took < 1000"), "true") << "a fast stroke does not wait its 1.5 s";
    EXPECT_EQ(Json("strokes.indexOf('1:')"), "0");
}

TEST_F(ScriptHostTest, AHandlerThatThrowsIsReportedAndTheScriptGoesOn) {
    ASSERT_TRUE(Run(R"(
        var after = 0;
        host.on("OnTouch", function () { throw new Error("handler fault"); });
        host.on("OnStrokeFinished", function () { after++; });
        host.pen([[20, 20, -1, 0], [60, 20, -1, 10]], {fast: true});
        var reached = true;
    )"));
    EXPECT_EQ(Json("reached"), "true");
    EXPECT_EQ(Json("after"), "1");
    EXPECT_EQ(m_host->ExitCode(), 1);
}

TEST_F(ScriptHostTest, ReleasingTheControlWhileItsEventsArePendingIsSafe) {
    ASSERT_TRUE(Run(R"(
        var touches = 0;
        host.on("OnTouch", function () {
            touches++;
            if (control !== null) {
                control = null;
                Duktape.gc();
            }
        });
        var second;
        try { second = host.pen([[20, 20, -1, 0], [40, 20, -1, 10], [60, 20, -1, 10]], {fast: true}); }
        catch (e) { second = e.message; }
        host.pump(0);
        var again;
        try { host.pen([[1, 1, -1, 0]], {fast: true}); } catch (e) { again = e.message; }
    )"));
    EXPECT_EQ(Json("touches >= 1"), "true");
    EXPECT_NE(Json("again").find("no control"), std::string::npos);
}

TEST_F(ScriptHostTest, AFreshControlTakesOverAndTheOldOneGoesWithItsLastReference) {
    ASSERT_TRUE(Run(R"(
        control.SelectPen(1);
        host.pen([[20, 20, -1, 0], [80, 20, -1, 10]], {fast: true});
        var first = control.ListStrokeId();
        var fresh = host.createControl();
        var freshStrokes = fresh.ListStrokeId();
        host.pen([[20, 40, -1, 0], [80, 40, -1, 10]], {fast: true});
        control = null;
        Duktape.gc();
        var afterwards = fresh.ListStrokeId();
    )"));
    EXPECT_EQ(Json("first.indexOf('1:')"), "0");
    EXPECT_EQ(Json("freshStrokes"), "\"0:\"");
    EXPECT_EQ(Json("afterwards.indexOf('1:')"), "0");
}

TEST_F(ScriptHostTest, WaitPumpsUntilTheConditionOrTheTimeOut) {
    ASSERT_TRUE(Run(R"(
        var n = 0;
        var met = host.wait(function () { return ++n >= 3; }, 5000);
        var timedOut = host.wait(function () { return false; }, 50);
        var thrown;
        try { host.wait(function () { throw new Error("inner"); }); } catch (e) { thrown = e.message; }
    )"));
    EXPECT_EQ(Json("met"), "true");
    EXPECT_EQ(Json("timedOut"), "false");
    EXPECT_EQ(Json("thrown"), "\"inner\"");
}

TEST_F(ScriptHostTest, ExitEndsTheScriptWithItsCode) {
    EXPECT_TRUE(Run("var before = 1; host.exit(3); var after = 1;"));
    EXPECT_TRUE(m_host->ExitRequested());
    EXPECT_EQ(m_host->ExitCode(), 3);
    EXPECT_EQ(Json("typeof after"), "\"undefined\"");
}

TEST_F(ScriptHostTest, AnUncaughtErrorFailsTheRunWithItsFileAndLine) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Run("var a = 1;\nvar b = 2;\nnoSuchFunction();\n"));
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("test.js:3"), std::string::npos) << printed;
    EXPECT_NE(printed.find("ReferenceError"), std::string::npos) << printed;
    EXPECT_EQ(m_host->ExitCode(), 1);

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Run("var ok = 1;\nvar = ;\n"));
    printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("test.js:2"), std::string::npos) << printed;
    EXPECT_NE(printed.find("SyntaxError"), std::string::npos) << printed;
}

TEST_F(ScriptHostTest, BadArgumentsToTheHostThrowTypeErrors) {
    ASSERT_TRUE(Run(R"(
        var errors = [];
        function attempt(f) { try { f(); errors.push("none"); } catch (e) { errors.push(e.name); } }
        attempt(function () { host.pen("no"); });
        attempt(function () { host.pen([[1, 2, 3]]); });
        attempt(function () { host.pen([[1, 2, -1, "x"]]); });
        attempt(function () { host.pen([[1, 2, -1, 0]], {cursor: 0}); });
        attempt(function () { host.pen([[NaN, 2, -1, 0]]); });
        attempt(function () { host.on("OnClick", function () {}); });
        attempt(function () { host.on("OnTouch", 5); });
        attempt(function () { host.pump(-1); });
        attempt(function () { control.PenWidth = {}; });
        attempt(function () { control.SelectPen([1]); });
    )"));
    EXPECT_EQ(Json("errors"),
              R"(["TypeError","TypeError","TypeError","TypeError","Error","TypeError","TypeError","TypeError",)"
              R"("TypeError","TypeError"])");
}

TEST_F(ScriptHostTest, ASnapshotIsThePictureOfTheControl) {
    const std::string path = ::testing::TempDir() + "host-snapshot.png";
    ASSERT_TRUE(Run("control.SelectPen(1); host.pen([[20, 20, -1, 0], [300, 200, -1, 100]], {fast: true});"
                    "var saved = host.snapshot('" + path + "');"));
    EXPECT_EQ(Json("saved"), "true");
    EXPECT_EQ(Json("host.snapshot('/nonexistent/folder/x.png')"), "false");
}

}  // namespace
}  // namespace kelm::host
