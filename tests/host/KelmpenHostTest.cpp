#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "control/KELMPenControlIds.h"
#include "tests/host/HostProcess.h"
#include "tests/host/PngCompare.h"

namespace kelm::host {
namespace {

using namespace testing;

const std::string kHost = KELM_HOST_PATH;
const std::string kSource = KELM_SOURCE_DIR;
const std::string kRegisterModule = KELM_REGISTER_MODULE_PATH;
// The host registers the control privately, whatever the user's registry holds.
// Under LeakSanitizer, the host runs with the libraries' leak list.
const std::string kLeakOptions = "LSAN_OPTIONS=" KELM_LSAN_OPTIONS;
const std::vector<std::string> kEnvironment = {"KELM_REGISTRY=/nonexistent/kelm/registry", "KELM_URL_LOADING=0",
                                               kLeakOptions};

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(KelmpenHost, TheDemoRunsHeadlessAndLeavesItsPictureTrackAndSnapshot) {
    const std::string folder = MakeTempFolder("demo");
    ASSERT_FALSE(folder.empty());
    std::string output, errors;
    ASSERT_EQ(RunHost(kHost, {"--headless", kSource + "/examples/demo.js"}, folder, &output, &errors, kEnvironment),
              0)
        << output << errors;
    // Its events: four track-pen strokes and three more, the playback's progress and end.
    EXPECT_NE(output.find("stroke 7 finished"), std::string::npos) << output;
    EXPECT_NE(output.find("progress 100%"), std::string::npos) << output;
    EXPECT_NE(output.find("play status stopped"), std::string::npos) << output;
    EXPECT_TRUE(Exists(folder + "/demo.png"));
    EXPECT_TRUE(Exists(folder + "/demo.zvpt"));
    ASSERT_TRUE(Exists(folder + "/demo-snapshot.png"));

    // The track file loads in a control of its own.
    WriteFile(folder + "/load.js", "var ok = control.OpenFile(host.args[0]);\n"
                                   "print('strokes', control.ListStrokeId());\n"
                                   "host.exit(ok ? 0 : 5);\n");
    ASSERT_EQ(RunHost(kHost, {"--headless", "load.js", "demo.zvpt"}, folder, &output, &errors, kEnvironment), 0)
        << output << errors;
    EXPECT_NE(output.find("strokes 4:"), std::string::npos) << output;  // the character alone

    // The snapshot shows the ink, as the reference rendering does.
    const auto snapshot = ReadPng(folder + "/demo-snapshot.png");
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->GetWidth(), 800);
    EXPECT_EQ(snapshot->GetHeight(), 600);
    EXPECT_GT(InkedShare(*snapshot), 0.01) << "not blank";
    const auto reference = ReadPng(kSource + "/tests/data/host/demo-snapshot.png");
    ASSERT_NE(reference, nullptr);
    EXPECT_LT(DifferingShare(*snapshot, *reference, 48), 0.01);
    const auto picture = ReadPng(folder + "/demo.png");
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(InkedShare(*picture), 0.01);
}

// A demo whose files cannot be written stops at the first step that fails,
// names the step and the path, and the host exits non-zero: the README's
// command does not report success for a demo that left nothing.
TEST(KelmpenHost, TheDemoStopsAtTheFirstStepThatFailsAndExitsNonZero) {
    const std::string folder = MakeTempFolder("demo-fails");
    ASSERT_FALSE(folder.empty());
    const std::string demo = kSource + "/examples/demo.js";
    WriteFile(folder + "/plain", "a file, not a folder");
    // Each output name taken by a folder fails that step alone.
    for (const char* taken : {"picture/demo.png", "snapshot/demo-snapshot.png"}) {
        std::filesystem::create_directories(folder + "/" + taken);
    }
    // The demo's output folder: what the command line gives after the script.
    const struct {
        const char* name;
        std::string output;
        std::string message;
        const char* lastStep;  // printed before the failure
        const char* neverPrinted;
    } cases[] = {
        {"a folder that cannot be made", folder + "/missing/deeper",
         "SaveFile could not write " + folder + "/missing/deeper/demo.zvpt", "falling right", "Chinese brush pen"},
        {"a file, not a folder", folder + "/plain", "SaveFile could not write " + folder + "/plain/demo.zvpt",
         "falling right", "Chinese brush pen"},
        {"a host option after the script", "--exit",
         "SaveFile could not write --exit/demo.zvpt (the host's options go before the script", "falling right",
         "Chinese brush pen"},
        {"a picture that cannot be written", folder + "/picture",
         "SaveImage could not write " + folder + "/picture/demo.png", "strokes: ", "playing the pen track back"},
        {"a snapshot that cannot be written", folder + "/snapshot",
         "snapshot could not write " + folder + "/snapshot/demo-snapshot.png", "play status stopped", "\nsnapshot "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output, errors;
        EXPECT_EQ(RunHost(kHost, {"--headless", demo, c.output}, folder, &output, &errors, kEnvironment), 1)
            << output << errors;
        EXPECT_NE(errors.find("demo.js:"), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_NE(output.find(c.lastStep), std::string::npos) << output;
        EXPECT_EQ(output.find(c.neverPrinted), std::string::npos) << output;
    }
}

TEST(KelmpenHost, AScriptErrorExitsOneWithItsFileAndLine) {
    const std::string folder = MakeTempFolder("error");
    WriteFile(folder + "/bad.js", "print('before');\ncontrol.SelectPen(1);\ncontrol.NoSuchMethod();\nprint('after');\n");
    std::string output, errors;
    EXPECT_EQ(RunHost(kHost, {"--headless", "bad.js"}, folder, &output, &errors, kEnvironment), 1);
    EXPECT_NE(output.find("before"), std::string::npos);
    EXPECT_EQ(output.find("after"), std::string::npos);
    EXPECT_NE(errors.find("bad.js:3"), std::string::npos) << errors;

    WriteFile(folder + "/exit.js", "host.exit(7);\n");
    EXPECT_EQ(RunHost(kHost, {"--headless", "exit.js"}, folder, &output, &errors, kEnvironment), 7);
    EXPECT_EQ(RunHost(kHost, {"--headless", "missing.js"}, folder, &output, &errors, kEnvironment), 1);
    EXPECT_EQ(RunHost(kHost, {"--size", "axb", "exit.js"}, folder, &output, &errors, kEnvironment), 2);
}

// The status a run ends with never reports a failed run as success: a code a
// process status cannot hold is refused, not wrapped (256 would end as 0),
// and a handler's error keeps the status from 0.
TEST(KelmpenHost, TheExitStatusIsTheCodeGivenOrOneForARunThatFailed) {
    const std::string folder = MakeTempFolder("exit-status");
    // A stroke whose handler throws; the script goes on after it.
    const std::string failingHandler =
        "control.SelectPen(1);\n"
        "host.on('OnStrokeFinished', function () { throw new Error('handler fault'); });\n"
        "host.pen([[10, 10, 0.5, 0], [60, 40, 0.5, 8]], {fast: true});\n"
        "print('went on');\n";
    const std::string refused = "host.exit: the code must be an integer from 0 to 255";
    const std::string handlerError = "in the OnStrokeFinished handler: Error: handler fault";
    const struct {
        std::string script;
        int status;
        std::string error;  // what the host prints of it; empty: nothing
        bool endsAtExit;    // nothing after host.exit runs
    } cases[] = {
        {"host.exit(0);", 0, "", true},
        {"host.exit(7);", 7, "", true},
        {"host.exit(255);", 255, "", true},
        {"host.exit(256);", 1, "RangeError: " + refused, true},
        {"host.exit(512);", 1, "RangeError: " + refused, true},
        {"host.exit(-1);", 1, "RangeError: " + refused, true},
        {"host.exit(1.5);", 1, "RangeError: " + refused, true},
        {"host.exit('3');", 1, "TypeError: " + refused, true},
        {failingHandler + "host.exit(0);", 1, handlerError, true},
        {failingHandler + "host.exit(5);", 5, handlerError, true},
        {failingHandler, 1, handlerError, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        WriteFile(folder + "/run.js", c.script + "\nprint('after');\n");
        std::string output, errors;
        EXPECT_EQ(RunHost(kHost, {"--headless", "run.js"}, folder, &output, &errors, kEnvironment), c.status)
            << output << errors;
        EXPECT_EQ(output.find("after") != std::string::npos, !c.endsAtExit) << output;
        if (c.script.find("went on") != std::string::npos) {
            EXPECT_NE(output.find("went on"), std::string::npos) << output;
        }
        if (c.error.empty()) {
            EXPECT_EQ(errors, "");
        } else {
            EXPECT_NE(errors.find("run.js:"), std::string::npos) << errors;
            EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        }
    }
}

// What a user types, and what the host answers: the exit code, and a text
// that must be in its output or errors.
TEST(KelmpenHost, TheCommandLineAnswersAsUsersExpect) {
    const std::string folder = MakeTempFolder("command-line");
    WriteFile(folder + "/ok.js", "print('ran');\n");
    ::mkdir((folder + "/folder.js").c_str(), 0755);
    ::mkfifo((folder + "/pipe.js").c_str(), 0644);
    WriteFile(folder + "/locked.js", "print('ran');\n");
    ::chmod((folder + "/locked.js").c_str(), 0);
    const std::string write = kSource + "/examples/write.js";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string output;
        std::string errors;
    };
    std::vector<Case> cases = {
        {{"--help"}, 0, "usage: kelmpen-host", ""},
        {{"-h"}, 0, "--size WxH", ""},
        {{"--version"}, 0, "kelmpen-host 1.", ""},
        {{}, 2, "", "no script given"},
        {{"-x", "ok.js"}, 2, "", "unknown option -x"},
        {{"--headless", "ok.js"}, 0, "ran", ""},
        {{"--headless", "missing.js"}, 1, "", "missing.js: no such file"},
        {{"--headless", "folder.js"}, 1, "", "folder.js: a folder, not a script"},
        {{"--headless", "pipe.js"}, 1, "", "pipe.js: not a plain file"},
        {{"--headless", write, "999"}, 2, "101  eraser", ""},
        {{"--headless", write, "pen"}, 2, "unknown pen type pen", ""},
        {{"--headless", write, "12"}, 0, "writing with pen type 12 (track pen)", ""},
    };
    // Files the owner cannot read stay readable to root.
    if (::geteuid() != 0) {
        cases.push_back({{"--headless", "locked.js"}, 1, "", "locked.js: cannot read the script: Permission denied"});
    }
    for (const Case& c : cases) {
        std::string output, errors;
        const int code = RunHost(kHost, c.args, folder, &output, &errors, kEnvironment);
        const std::string shown = c.args.empty() ? "(nothing)" : c.args.back();
        EXPECT_EQ(code, c.code) << shown << "\n" << output << errors;
        EXPECT_NE(output.find(c.output), std::string::npos) << shown << "\n" << output;
        if (c.errors.empty()) {
            EXPECT_EQ(errors, "") << shown;
        } else {
            EXPECT_NE(errors.find(c.errors), std::string::npos) << shown << "\n" << errors;
        }
    }
}

TEST(KelmpenHost, EventsWithoutAHandlerArePrinted) {
    const std::string folder = MakeTempFolder("events");
    WriteFile(folder + "/touch.js", "control.SelectPen(1);\n"
                                    "host.pen([[10, 10, -1, 0], [30, 12, -1, 8]], {fast: true});\n");
    std::string output, errors;
    ASSERT_EQ(RunHost(kHost, {"--headless", "touch.js"}, folder, &output, &errors, kEnvironment), 0) << errors;
    const std::size_t down = output.find("OnTouch(1, 10, 10)");
    const std::size_t finished = output.find("OnStrokeFinished()");
    const std::size_t up = output.find("OnTouch(2, 30, 12)");
    ASSERT_NE(down, std::string::npos) << output;
    ASSERT_NE(finished, std::string::npos) << output;
    ASSERT_NE(up, std::string::npos) << output;
    EXPECT_LT(down, finished);
}

// Each file of a folder with its size, inode and time: any write shows.
using FolderStamp = std::map<std::string, std::tuple<std::uintmax_t, ino_t, std::int64_t, long>>;
FolderStamp StampOf(const std::string& folder) {
    FolderStamp stamp;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) == 0) {
            stamp[entry.path().filename().string()] = {info.st_size, info.st_ino, info.st_mtim.tv_sec,
                                                       info.st_mtim.tv_nsec};
        }
    }
    return stamp;
}

const std::string kModuleFolder = std::filesystem::path(KELM_PEN_MODULE_PATH).parent_path().string();
const std::string kHostFolder = std::filesystem::path(KELM_HOST_PATH).parent_path().string();

// As CTest starts them: hosts at once from one build tree, each registering
// the control for itself. None fails, and none writes beside the module.
TEST(KelmpenHost, EightHostsAtOnceFromOneBuildTreeRunAndWriteNothingThere) {
    const FolderStamp moduleFolder = StampOf(kModuleFolder);
    const FolderStamp hostFolder = StampOf(kHostFolder);
    constexpr int kHosts = 8;
    std::vector<std::unique_ptr<HostProcess>> hosts;
    for (int i = 0; i < kHosts; ++i) {
        const std::string folder = MakeTempFolder("parallel");
        ASSERT_FALSE(folder.empty());
        WriteFile(folder + "/run.js", "control.PenWidth = 0.5;\nprint('pen width', control.PenWidth > 0.4);\nhost.exit(7);\n");
        hosts.push_back(std::make_unique<HostProcess>());
        ASSERT_TRUE(hosts.back()->Start(kHost, {"--headless", "run.js"}, folder, kEnvironment));
    }
    for (int i = 0; i < kHosts; ++i) {
        EXPECT_EQ(hosts[i]->Wait(), 7) << i << ": " << hosts[i]->Output() << hosts[i]->Errors();
        EXPECT_NE(hosts[i]->Output().find("pen width true"), std::string::npos) << i << ": " << hosts[i]->Output();
    }
    EXPECT_EQ(StampOf(kModuleFolder), moduleFolder);
    EXPECT_EQ(StampOf(kHostFolder), hostFolder);
}

// The host's own registration needs no files: no temporary folder is used,
// so a bad one stops nothing and a killed host leaves nothing behind.
TEST(KelmpenHost, NeedsNoTemporaryFolder) {
    const std::string folder = MakeTempFolder("tmpdir");
    ASSERT_FALSE(folder.empty());
    WriteFile(folder + "/run.js", "print('pen width', control.PenWidth > 0);\n");
    WriteFile(folder + "/a-file", "");
    for (const std::string& tmpdir : {std::string("/nonexistent"), std::string(), folder + "/a-file"}) {
        std::vector<std::string> environment = kEnvironment;
        environment.push_back("TMPDIR=" + tmpdir);
        std::string output, errors;
        EXPECT_EQ(RunHost(kHost, {"--headless", "run.js"}, folder, &output, &errors, environment), 0)
            << "TMPDIR=" << tmpdir << ": " << errors;
        EXPECT_NE(output.find("pen width true"), std::string::npos) << "TMPDIR=" << tmpdir;
    }

    const std::string tmp = folder + "/tmp";
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    WriteFile(folder + "/wait.js", "print('running');\nhost.wait(function () { return false; }, 60000);\n");
    std::vector<std::string> environment = kEnvironment;
    environment.push_back("TMPDIR=" + tmp);
    {
        HostProcess running;
        ASSERT_TRUE(running.Start(kHost, {"--headless", "wait.js"}, folder, environment));
        ASSERT_TRUE(running.WaitForOutput("running")) << running.Errors();
    }  // killed
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// A registry that is not a regular file reads as damaged at once: a pipe
// without a writer does not hold the host up before its script.
TEST(KelmpenHost, ARegistryThatIsAPipeDoesNotHoldItUp) {
    const std::string folder = MakeTempFolder("fifo");
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(::mkfifo((folder + "/registry").c_str(), 0600), 0);
    WriteFile(folder + "/run.js", "print('pen width', control.PenWidth > 0);\n");
    std::vector<std::string> environment = {"KELM_REGISTRY=" + folder + "/registry"};
    environment.insert(environment.end(), kEnvironment.begin(), kEnvironment.end());
    std::string output, errors;
    EXPECT_EQ(RunHost(kHost, {"--headless", "run.js"}, folder, &output, &errors, environment), 0) << errors;
    EXPECT_NE(output.find("pen width true"), std::string::npos) << output;
}

// A registry that changes while the host runs: whatever another process
// does to it, a control made later falls back to the host's own control
// library, as the host's start does.
TEST(KelmpenHost, AControlMadeAfterTheRegistryChangedFallsBackAsTheStartDoes) {
    const std::vector<std::string> changes = {"deleted", "garbled", "unregistered by another process"};
    for (const std::string& change : changes) {
        SCOPED_TRACE(change);
        const std::string folder = MakeTempFolder("registry-change");
        ASSERT_FALSE(folder.empty());
        const std::string registry = folder + "/registry";
        std::vector<std::string> environment = {"KELM_REGISTRY=" + registry};
        environment.insert(environment.end(), kEnvironment.begin(), kEnvironment.end());
        std::string output, errors;
        ASSERT_EQ(RunHost(kRegisterModule, {KELM_PEN_MODULE_PATH, "register"}, folder, &output, &errors, environment),
                  0)
            << output << errors;
        // The script holds on until the test removed its token, after the change.
        WriteFile(folder + "/run.js",
                  "print('saved', control.SaveFile('token.zvpt'));\n"
                  "var changed = host.wait(function () { return !control.OpenFile('token.zvpt'); }, 60000);\n"
                  "var fresh = host.createControl();\n"
                  "fresh.SelectPen(1);\n"
                  "var written = host.pen([[20, 20, -1, 0], [80, 20, -1, 10]], {fast: true});\n"
                  "print('changed', changed, 'written', written, 'strokes', fresh.ListStrokeId());\n");
        HostProcess running;
        ASSERT_TRUE(running.Start(kHost, {"--headless", "run.js"}, folder, environment));
        ASSERT_TRUE(running.WaitForOutput("saved true")) << running.Output() << running.Errors();
        if (change == "deleted") {
            ASSERT_EQ(::unlink(registry.c_str()), 0);
        } else if (change == "garbled") {
            WriteFile(registry, "not a registry\n\x01\x02\n");
        } else {
            ASSERT_EQ(RunHost(kRegisterModule, {KELM_PEN_MODULE_PATH, "unregister"}, folder, &output, &errors,
                              environment),
                      0)
                << output << errors;
        }
        ASSERT_EQ(::unlink((folder + "/token.zvpt").c_str()), 0);
        EXPECT_EQ(running.Wait(), 0) << running.Output() << running.Errors();
        EXPECT_NE(running.Output().find("changed true written true strokes 1:"), std::string::npos)
            << running.Output() << running.Errors();
    }
}

// Without a home in the environment, a registry in the current folder is
// not the user's: the host never reads it, so it never loads what it names.
TEST(KelmpenHost, ARegistryInTheCurrentFolderIsNeverLoaded) {
    const std::string folder = MakeTempFolder("planted");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(std::filesystem::create_directories(folder + "/.local/share/kelm"));
    const std::string clsid = com::GuidToString(CLSID_KELMPenCtrl);
    WriteFile(folder + "/.local/share/kelm/registry",
              std::string("; KELM registry\n[") + kKELMPenCtrlProgId + "\\CLSID]\n@=\"" + clsid + "\"\n[CLSID\\" + clsid +
                  "\\InprocServer32]\n@=\"" + KELM_TRAP_MODULE_PATH + "\"\n");
    WriteFile(folder + "/run.js", "print('pen width', control.PenWidth > 0);\n");
    std::string output, errors;
    // Named by its absolute path, the planted registry is read: the trap works.
    ASSERT_EQ(RunHost(kHost, {"--headless", "run.js"}, folder, &output, &errors,
                      {"KELM_REGISTRY=" + folder + "/.local/share/kelm/registry", "KELM_URL_LOADING=0", kLeakOptions}),
              66);
    const std::vector<std::vector<std::string>> environments = {
        {"KELM_REGISTRY", "XDG_DATA_HOME", "HOME"},
        {"KELM_REGISTRY", "XDG_DATA_HOME=.local/share", "HOME=."},
        {"KELM_REGISTRY=.local/share/kelm/registry", "HOME"},
    };
    for (std::vector<std::string> environment : environments) {
        environment.push_back("KELM_URL_LOADING=0");
        environment.push_back(kLeakOptions);
        EXPECT_EQ(RunHost(kHost, {"--headless", "run.js"}, folder, &output, &errors, environment), 0)
            << environment[0] << " " << environment[1] << ": " << errors;
        EXPECT_NE(output.find("pen width true"), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace kelm::host
