/*
 * Runs scripts in a headless ScriptHost through ScriptHostFixture. Run executes text as test.js,
 * and Json reads global expressions back as JSON text, so each test leaves its state in script
 * globals and checks them afterwards. The tests cover calls on the control through automation, pen
 * strokes and the events they raise, errors in scripts and handlers and the exit code they set,
 * host.pen's queue, wait and pump, snapshots, and resizing. Some install a player start hook or
 * hold the clock to make a stroke fail or run late, and undo it before asserting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Codecs.h"
#include "platform/ink/ScriptedInkSourceSeam.h"
#include "platform/win/MessagePump.h"
#include "tests/host/ScriptHostFixture.h"

namespace kelm::host {
namespace {

using ScriptHostTest = testing::ScriptHostFixture;

// Names reach the control whatever their case: penwidth and PenWidth, IsShowPenShape and
// ISSHOWPENSHAPE name the same property. MapViewToCanvasXY and SavePicture come back as objects
// rather than plain values.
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
    // The mapped point carries its x and y beside result, and no other key.
    EXPECT_EQ(Json("Object.keys(mapped).sort()"), R"(["result","x","y"])");
    EXPECT_EQ(Json("[mapped.x, mapped.y, mapped.result]"), "[10,20,null]");
    EXPECT_EQ(Json("picture.result"), "true");
    // The saved picture arrives as a Uint8Array, and LoadPicture takes it back.
    EXPECT_EQ(Json("picture.pDatas instanceof Uint8Array && picture.pDatas.length > 8"), "true");
    EXPECT_EQ(Json("[picture.pDatas[1], picture.pDatas[2], picture.pDatas[3]]"), "[80,78,71]");  // "PNG"
    EXPECT_EQ(Json("loaded"), "true");
    EXPECT_EQ(Json("args"), R"(["first","second"])");
    EXPECT_EQ(Json("host.onScreen"), "false") << "headless";
}

// A failed Invoke surfaces as an Error carrying an hresult string, while a member the control
// lacks throws a ReferenceError instead.
TEST_F(ScriptHostTest, AFailedInvokeThrowsAnErrorWithItsHResult) {
    ASSERT_TRUE(Run(R"(
        var typeError, unknown, count;
        try { control.SelectPen("not a number"); } catch (e) { typeError = [e.hresult, e.message]; }
        try { control.NoSuchMember(); } catch (e) { unknown = e.name; }
        try { control.TrackSkip(); } catch (e) { count = e.hresult; }
    )"));
    // 0x80020005 is DISP_E_TYPEMISMATCH, drawn by a string where SelectPen wants a number; it is
    // written as eight upper-case hex digits.
    EXPECT_EQ(Json("typeError[0]"), "\"0x80020005\"");
    EXPECT_NE(Json("typeError[1]").find("SelectPen"), std::string::npos);
    EXPECT_NE(Json("typeError[1]").find("0x80020005"), std::string::npos);
    EXPECT_EQ(Json("unknown"), "\"ReferenceError\"");
    // 0x8002000E is DISP_E_BADPARAMCOUNT, since TrackSkip is called with no arguments.
    EXPECT_EQ(Json("count"), "\"0x8002000E\"");
}

// A fast stroke's events arrive in order: the pen-down (status 1) at the first point comes first,
// the lift (status 2) at the last point comes last, and OnStrokeFinished follows the first event.
// The lower-case handler name still binds.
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
    // ListStrokeId's text begins with the stroke count, here 1.
    EXPECT_EQ(Json("strokes.indexOf('1:')"), "0");
}

// A throwing handler fails the run through the exit code, but it stops neither the stroke, the
// other handler, nor the rest of the script.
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

// An error thrown while an event is handed to the script, outside any
// handler, is reported as a handler's error is, and fails the run.
TEST_F(ScriptHostTest, AnErrorWhileAnEventIsDeliveredIsReportedAndFailsTheRun) {
    ::testing::internal::CaptureStderr();
    // The throwing getter sits on Object.prototype, so looking up an OnStrokeFinished handler
    // throws though host.on never registered one. The stroke is still heard, and the property is
    // deleted once host.pen returns.
    const bool ran = Run(R"(
        Object.defineProperty(Object.prototype, "OnStrokeFinished",
                              {get: function () { throw new Error("lookup fault"); }, configurable: true});
        var written = host.pen([[20, 20, -1, 0], [60, 20, -1, 10]], {fast: true});
        delete Object.prototype.OnStrokeFinished;
    )");
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ran) << printed;
    EXPECT_EQ(Json("written"), "true");
    EXPECT_NE(printed.find("in the OnStrokeFinished handler: Error: lookup fault"), std::string::npos) << printed;
    EXPECT_EQ(m_host->ExitCode(), 1);
}

// The first touch handler drops the script's reference to the control and forces a collection
// while the rest of the stroke's events are still due. host.pen may return or throw, so either
// outcome is kept, and pump(0) delivers whatever is left.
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
    // With the control gone, the next host.pen throws an error whose message says there is no
    // control.
    EXPECT_NE(Json("again").find("no control"), std::string::npos);
}

// host.createControl makes the fresh control host.pen's target. The second stroke lands there, and
// the fresh control, empty at first ("0:"), keeps working after the old one is dropped and
// collected.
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

// wait calls the condition repeatedly until it holds or the time in ms runs out, returning true or
// false. A call without a time is allowed, and an error thrown by the condition passes out of
// wait.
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

// host.exit stops the script where it stands, yet Run still reports success. The code is kept, and
// the statement after it never runs.
TEST_F(ScriptHostTest, ExitEndsTheScriptWithItsCode) {
    EXPECT_TRUE(Run("var before = 1; host.exit(3); var after = 1;"));
    EXPECT_TRUE(m_host->ExitRequested());
    EXPECT_EQ(m_host->ExitCode(), 3);
    EXPECT_EQ(Json("typeof after"), "\"undefined\"");
}

// An uncaught runtime error and a syntax error both fail Run and print the file with the faulting
// line: 3 for the missing function, 2 for the bad var. The first also sets exit code 1.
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

// Each attempt records the thrown error's name, or none. Wrong shapes and types give TypeError: a
// three-element point, a string delay, cursor 0, an unknown event, a non-function handler, a
// negative pump, an object property value and an array argument. The fifth, the NaN point, is well
// formed and refused as a bad value with a plain Error.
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

// The snapshot is written to the temp folder. A path in a folder that does not exist makes
// host.snapshot return false instead of throwing.
TEST_F(ScriptHostTest, ASnapshotIsThePictureOfTheControl) {
    const std::string path = ::testing::TempDir() + "host-snapshot.png";
    ASSERT_TRUE(Run("control.SelectPen(1); host.pen([[20, 20, -1, 0], [300, 200, -1, 100]], {fast: true});"
                    "var saved = host.snapshot('" + path + "');"));
    EXPECT_EQ(Json("saved"), "true");
    EXPECT_EQ(Json("host.snapshot('/nonexistent/folder/x.png')"), "false");
}

// The host keeps host.pen's queue (PenQueueTest drives its rules): a stroke
// asked for in a handler waits for the handler and the stroke being written,
// and is written before the outer call returns.
TEST_F(ScriptHostTest, APenInsideAHandlerIsWrittenAfterTheCurrentStroke) {
    // The inner call returns false because its lift is heard only after that call returns. The log
    // shows the inner events after the outer lift, ListStrokeId splits on ';' into two strokes,
    // and no fault is recorded.
    ASSERT_TRUE(Run(R"(
        var log = [], inner = 'none';
        host.on('OnTouch', function (s, x) { log.push(s + ':' + x); });
        host.on('OnStrokeFinished', function () {
            if (inner === 'none') inner = host.pen([[300, 160, 0.5, 0], [350, 160, 0.5, 20]], {fast: true});
        });
        control.SelectPen(1);
        var outer = host.pen([[50, 60, 0.5, 0], [100, 60, 0.5, 20]], {fast: true});
        var strokes = control.ListStrokeId();
    )"));
    EXPECT_EQ(Json("[outer, inner]"), "[true,false]");
    EXPECT_EQ(Json("log"), R"(["1:50","0:100","2:100","1:300","0:350","2:350"])");
    EXPECT_EQ(Json("strokes.split(';').length"), "2");
    EXPECT_EQ(m_host->ExitCode(), 0);
}

// A stroke in real time whose player cannot start (the system has no thread
// to give): written at once, host.pen throws an Error with the reason;
// queued in a handler, the reason is printed as a queued stroke's failure and
// fails the run, while the script goes on.
TEST_F(ScriptHostTest, AStrokeWhosePlayerCannotStartIsReportedAsAHostPenFailure) {
    // NoThreads installs a player start hook that throws as if no thread could be had, and clears
    // it when the block ends, before any assertion runs.
    struct NoThreads {
        NoThreads() {
            ink::seam::SetPlayerStartHook(
                [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
        }
        ~NoThreads() { ink::seam::SetPlayerStartHook(nullptr); }
    };
    ::testing::internal::CaptureStderr();
    bool ran = false;
    {
        const NoThreads noThreads;
        // The first host.pen is not fast, so its failure is thrown at once. The inner one, also
        // not fast, is queued from OnStrokeFinished, so its failure is printed rather than thrown.
        // The fast outer stroke is fed without a player and is heard.
        ran = Run(R"(
            var thrown = 'nothing', inner = 'none', after = 'none';
            try { host.pen([[20, 20, 0.5, 0], [60, 20, 0.5, 20]]); } catch (e) { thrown = e.message; }
            host.on('OnTouch', function () {});
            host.on('OnStrokeFinished', function () {
                if (inner === 'none') inner = host.pen([[300, 160, 0.5, 0], [350, 160, 0.5, 20]]);
            });
            var outer = host.pen([[50, 60, 0.5, 0], [100, 60, 0.5, 20]], {fast: true});
            after = 'ran on';
        )");
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ran) << printed;
    // The thrown message carries the reason after "host.pen: ", and a queued failure is printed
    // after "host.pen (queued): " and ends with a newline.
    const std::string reason = "the stroke could not be played: no thread could be started for it";
    EXPECT_EQ(Json("[thrown, outer, inner, after]"), "[\"host.pen: " + reason + "\",true,false,\"ran on\"]");
    EXPECT_NE(printed.find("host.pen (queued): " + reason + "\n"), std::string::npos) << printed;
    EXPECT_EQ(m_host->ExitCode(), 1);
}

// However late the input thread or the control's reports run, a stroke is
// played to its lift and the call says it was heard; the next stroke starts
// afresh. The delays are longer than any fixed wait for the stroke would be.
TEST_F(ScriptHostTest, ALateStrokeIsPlayedToItsLiftAndHeard) {
    constexpr auto kLate = std::chrono::milliseconds(2500);
    struct Case {
        const char* name;
        bool holdClock;   // the input thread waits for a clock that stands still
        bool slowHandler; // the pen-down's handler holds the host's thread
    };
    // Each case makes a stroke late in its own way: either the clock is held so the input thread
    // cannot go on, or the pen-down handler busy-waits on the host's thread.
    for (const Case& c : {Case{"late input thread", true, false}, Case{"late reports", false, true}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh window, host and control. The fixture is torn down and the
        // window destroyed, so SetUp can create them again.
        TearDown();
        m_window.Destroy();
        win::PumpMessages();
        SetUp();
        std::thread release;
        if (c.holdClock) {
            m_clock.Hold();
            // The clock is held before the script runs, and this thread lets it go after 2.5 s.
            release = std::thread([this, kLate] {
                std::this_thread::sleep_for(kLate);
                m_clock.Release();
            });
        }
        const std::string script =
            "var log = [], slow = " + std::string(c.slowHandler ? "true" : "false") + ";\n"
            "host.on('OnTouch', function (s, x) {\n"
            "    log.push(s + ':' + x);\n"
            "    if (!slow || s !== 1) return;\n"
            "    var end = Date.now() + " + std::to_string(kLate.count()) + ";\n"
            "    while (Date.now() < end) {}\n"
            "});\n"
            "control.SelectPen(1);\n"
            "var first = host.pen([[50, 60, 0.5, 0], [100, 60, 0.5, 20], [150, 60, 0.5, 20]]);\n"
            "var firstLog = log.join(' ');\n"
            "slow = false;\n"
            "var second = host.pen([[50, 90, 0.5, 0], [100, 90, 0.5, 20]]);\n"
            "var strokes = control.ListStrokeId();\n";
        const bool ran = Run(script);
        // Joined before the assertion, because an ASSERT that returns early would destroy a
        // joinable std::thread, which calls std::terminate.
        if (release.joinable()) release.join();
        ASSERT_TRUE(ran);
        EXPECT_EQ(Json("[first, second]"), "[true,true]");
        // firstLog was taken before slow was cleared, and it shows the first stroke heard to its
        // lift at 150 despite the delay.
        EXPECT_EQ(Json("firstLog"), "\"1:50 0:100 0:150 2:150\"");
        // The second stroke's events follow the first stroke's four entries, so slice(4) holds
        // them alone.
        EXPECT_EQ(Json("log.slice(4).join(' ')"), "\"1:50 0:100 2:100\"");
        EXPECT_EQ(Json("strokes.split(';').length"), "2") << Json("strokes");
    }
}

// The first script saves a stroke to a track file and opens it again, so the control has a track
// for TrackPlay.
TEST_F(ScriptHostTest, PumpAndWaitKeepTheirLimitWhileEventsKeepComing) {
    const std::string track = ::testing::TempDir() + "storm.zvpt";
    ASSERT_TRUE(Run("control.SelectPen(1); host.pen([[20, 20, -1, 0], [200, 100, -1, 50]], {fast: true});"
                    "var saved = control.SaveFile('" + track + "');"
                    "var opened = control.OpenFile('" + track + "');"));
    ASSERT_EQ(Json("[saved, opened]"), "[true,true]");
    // Each status change asks for the other: the queue never runs empty.
    ASSERT_TRUE(Run(R"(
        var changes = 0, storm = true;
        host.on("OnTrackPlayStatusChanged", function (status) {
            changes++;
            if (!storm) return;
            if (status === 1) control.TrackStop(); else control.TrackPlay();
        });
        control.TrackPlay();
        // The storm is under way before the pump and the wait, and goes on
        // after them, however slowly the machine runs it.
        var running = host.wait(function () { return changes > 2; });
        host.pump(100);
        var afterPump = changes;
        var waited = host.wait(function () { return false; }, 100);
        var afterWait = changes;
        var goesOn = host.wait(function () { return changes > afterWait; });
        storm = false;
        control.TrackStop();
        host.pump(0);
    )"));
    // The pump returned although events never stopped, and the storm had already passed two
    // changes before it.
    EXPECT_EQ(Json("[running, afterPump > 2]"), "[true,true]") << Json("afterPump");
    EXPECT_EQ(Json("waited"), "false");
    // goesOn shows the storm still ran after the timed wait returned. Clearing storm, then one
    // last TrackStop with pump(0), ends it.
    EXPECT_EQ(Json("[afterWait >= afterPump, goesOn]"), "[true,true]");
}

// Getters that throw while the host reads its arguments leave nothing behind.
TEST_F(ScriptHostTest, ThrowingGettersInTheArgumentsLeakNothing) {
    // Each of 1000 rounds throws twice while host.pen reads its input: once from the delay getter
    // of a point that follows 16 good ones, and once from the cursor getter of the options.
    ASSERT_TRUE(Run(R"(
        var caught = 0;
        function trap() {
            var point = [1, 2, -1, 0];
            Object.defineProperty(point, 3, {get: function () { throw new Error("getter"); }});
            return point;
        }
        var options = {};
        Object.defineProperty(options, "cursor", {get: function () { throw new Error("option"); }});
        for (var i = 0; i < 1000; i++) {
            var points = [];
            for (var k = 0; k < 16; k++) points.push([k, k, -1, 1]);
            points.push(trap());
            try { host.pen(points); } catch (e) { if (e.message === "getter") caught++; }
            try { host.pen([[1, 1, -1, 0]], options); } catch (e) { if (e.message === "option") caught++; }
        }
    )"));
    // 2000 counts both throws of every round, each recognised by its own message.
    EXPECT_EQ(Json("caught"), "2000");
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer, LeakSanitizer is asked while the process runs whether anything has
    // leaked so far.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// The thrown value is a plain object whose fileName getter throws. The report still prints it
// through its toString and fails the run.
TEST_F(ScriptHostTest, AThrownObjectWhosePlaceThrowsIsStillReported) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Run("var e = {toString: function () { return 'odd failure'; }};\n"
                     "Object.defineProperty(e, 'fileName', {get: function () { throw new Error('no'); }});\n"
                     "throw e;\n"));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("odd failure"), std::string::npos) << printed;
    EXPECT_EQ(m_host->ExitCode(), 1);
}

TEST_F(ScriptHostTest, ControlsFillTheWindowAsItIsResized) {
    const std::string path = ::testing::TempDir() + "host-resized.png";
    // The window grows to 640 by 480 before the script runs, so the controls must follow its new
    // size.
    ASSERT_TRUE(m_window.SetSize(640, 480));
    ASSERT_TRUE(Run("control.SelectPen(1);"
                    "var written = host.pen([[560, 400, 0.8, 0], [630, 470, 0.8, 30]], {fast: true});"
                    "var fresh = host.createControl(); fresh.SelectPen(1);"
                    "host.pen([[600, 30, 0.8, 0], [630, 60, 0.8, 30]], {fast: true});"
                    "var saved = host.snapshot('" + path + "');"
                    "var strokes = [control.ListStrokeId(), fresh.ListStrokeId()];"));
    EXPECT_EQ(Json("written"), "true") << "the far corner takes input";
    // Both controls start with '1:1,': one stroke each, the count followed by the first stroke's
    // cursor, 1.
    EXPECT_EQ(Json("[strokes[0].indexOf('1:1,'), strokes[1].indexOf('1:1,')]"), "[0,0]");
    ASSERT_EQ(Json("saved"), "true");
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    gfx::Status status = gfx::Status::Ok;
    // The snapshot decodes to a picture of the whole resized window.
    const std::unique_ptr<gfx::Bitmap> picture = gfx::codec::DecodePng(bytes, 1u << 24, &status);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 640);
    EXPECT_EQ(picture->GetHeight(), 480);
    gfx::ARGB ink = 0;
    // (615, 45) is the midpoint of the fresh control's stroke from (600, 30) to (630, 60). A blue
    // channel, the low byte, below 0x80 shows ink there.
    picture->GetPixel(615, 45, &ink);
    EXPECT_LT(ink & 0xFF, 0x80u) << std::hex << ink;
}

}  // namespace
}  // namespace kelm::host
