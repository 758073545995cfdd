// host.snapshot on every kind of path: it writes a PNG where a save may write
// and fails at once where it may not, leaving what was there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "host/ControlModule.h"
#include "host/HostClock.h"
#include "host/HostWindow.h"
#include "host/ScriptHost.h"
#include "platform/com/Creation.h"
#include "platform/win/MessagePump.h"
#include "tests/platform/com/ModuleRegistryTest.h"
#include "tests/platform/io/PathKinds.h"

namespace kelm::host {
namespace {

namespace fst = io::test;
using fst::Bytes;
using fst::PathKind;
using fst::PathUnderTest;

class SnapshotPaths : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("KELM_URL_LOADING", "0", 1);
        com::testing::KeepModuleMappedUnderLeakCheck(KELM_PEN_MODULE_PATH);
        s_module = new ControlModule();
        std::string message;
        ::setenv("KELM_REGISTRY", "/nonexistent/kelm-registry", 1);
        ASSERT_EQ(s_module->EnsureRegistered(&message, KELM_PEN_MODULE_PATH), com::S_OK) << message;
    }
    static void TearDownTestSuite() {
        com::CoFreeUnusedLibraries();
        delete s_module;
        s_module = nullptr;
    }

    // A headless host with a stroke in its control takes a snapshot to the
    // path, in a child of its own; 1 for true, 0 for false. What the host
    // prints goes to `errors` when one is named.
    static int Snapshot(const PathUnderTest& made, const std::filesystem::path& workingDir,
                        const std::string& errors = {}) {
        return fst::RunInChild(
            [&] {
                if (::chdir(workingDir.c_str()) != 0) return 97;
                if (!errors.empty()) {
                    const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                    if (file < 0 || ::dup2(file, STDERR_FILENO) < 0) return 91;
                    ::close(file);
                }
                HostClock clock;
                HostWindow window;
                if (!window.CreateTopLevel(200, 150, "host")) return 96;
                ScriptHost::Settings settings;
                settings.window = &window;
                settings.clock = &clock;
                std::unique_ptr<ScriptHost> host = ScriptHost::Create(settings);
                std::string message;
                if (host == nullptr || !host->CreateFirstControl(&message)) return 95;
                if (!host->RunText("control.SelectPen(1);"
                                   "host.pen([[20, 20, -1, 0], [180, 120, -1, 100]], {fast: true});",
                                   "draw.js")) {
                    return 94;
                }
                // Permissions bind the snapshot only, not the making of the control.
                if (made.unprivileged && ::geteuid() == 0 &&
                    (::setgroups(0, nullptr) != 0 || ::setgid(fst::UnprivilegedUid()) != 0 ||
                     ::setuid(fst::UnprivilegedUid()) != 0)) {
                    return 93;
                }
                if (!host->RunText("var saved = host.snapshot('" + made.path + "');", "snapshot.js")) return 92;
                duk_context* ctx = host->Context();
                duk_get_global_string(ctx, "saved");
                const int saved = duk_get_boolean(ctx, -1) ? 1 : 0;
                duk_pop(ctx);
                host.reset();
                win::PumpMessages();
                return saved;
            },
            false, 30);
    }

    static ControlModule* s_module;
};

ControlModule* SnapshotPaths::s_module = nullptr;

bool IsPng(const Bytes& bytes) { return bytes.size() > 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N'; }

TEST_F(SnapshotPaths, EveryKindOfPathGetsAPngOrKeepsWhatItHad) {
    struct Expected {
        PathKind kind;
        bool saves;
    };
    const Expected table[] = {
        {PathKind::Plain, true},
        {PathKind::Symlink, true},
        {PathKind::DanglingSymlink, true},
        {PathKind::HardLink, true},
        {PathKind::ReadOnlyFolder, true},
        {PathKind::FifoWithoutReader, false},
        {PathKind::DeviceNode, false},
        {PathKind::Folder, false},
        {PathKind::StandardStream, true},  // "-stdout" is a file of that name here
        {PathKind::Missing, true},
    };
    const Bytes before = {'o', 'l', 'd'};
    for (const Expected& e : table) {
        SCOPED_TRACE(fst::NameOf(e.kind));
        fst::TempDir dir;
        const PathUnderTest made = fst::MakePath(e.kind, dir.Path(), before, true);
        const std::string snapshot = fst::Snapshot(made);
        EXPECT_EQ(Snapshot(made, dir.Path()), e.saves ? 1 : 0);
        if (!e.saves) {
            EXPECT_EQ(fst::Snapshot(made), snapshot);
        } else if (e.kind == PathKind::StandardStream) {
            EXPECT_TRUE(IsPng(fst::ReadBytes((dir / made.path).string())));
        } else {
            EXPECT_TRUE(IsPng(fst::ReadBytes(made.contentPath)));
            if (made.path != made.contentPath) {
                EXPECT_EQ(fst::Describe(made.path).substr(0, 4), snapshot.substr(0, 4));  // still a link, a name
            }
        }
    }
}

// A snapshot that cannot be saved says why, as the safe save found it.
TEST_F(SnapshotPaths, AFailedSnapshotSaysWhy) {
    fst::TempDir dir;
    const std::string errors = (dir / "errors").string();
    const auto message = [&](const std::string& path, const char* reason) {
        return "host.snapshot: cannot save " + path + ": " + reason + "\n";
    };
    const auto printed = [&] {
        const Bytes bytes = fst::ReadBytes(errors);
        return std::string(bytes.begin(), bytes.end());
    };

    PathUnderTest folder = fst::MakePath(PathKind::Folder, dir.Path(), {}, true);
    EXPECT_EQ(Snapshot(folder, dir.Path(), errors), 0);
    EXPECT_EQ(printed(), message(folder.path, "the path is a folder"));

    // A new file in a folder the user may not write.
    const auto closed = dir / "closed";
    std::filesystem::create_directory(closed);
    ::chmod(closed.c_str(), 0555);
    PathUnderTest refused{PathKind::Missing, (closed / "new.png").string(), {}, {}, true};
    EXPECT_EQ(Snapshot(refused, dir.Path(), errors), 0);
    EXPECT_EQ(printed(), message(refused.path, "permission denied"));

    const int full = fst::RunOnSmallTmpfs(64 * 1024, [&](const std::filesystem::path& root) {
        fst::FillDevice(root);
        PathUnderTest onFull{PathKind::Missing, (root / "new.png").string(), {}, {}, false};
        return Snapshot(onFull, dir.Path(), errors) == 0 && printed() == message(onFull.path, "no space left on the device")
                   ? 0
                   : 1;
    });
    if (full == fst::kCannotMount) GTEST_SKIP() << "this machine cannot mount a small tmpfs in a private namespace";
    EXPECT_EQ(full, 0) << printed();
}

}  // namespace
}  // namespace kelm::host
