/*
 * Builds, for each PathKind, a real node in a test folder and records where its bytes live, then
 * describes nodes so a test can compare them before and after an operation. Work that needs
 * another user, a time limit or a small filesystem runs in a forked child through RunInChild,
 * which holds the child's gtest failures back, reports them again in the child's output and turns
 * any into kChildFailed, which the parent then fails on. RunOnSmallTmpfs gives such a child a
 * private mount namespace with a sized tmpfs, which FillDevice can then exhaust.
 */
#include "tests/platform/io/PathKinds.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kelm::io::test {

namespace {

// The ids a root child drops to, and the owner a root run gives the ReadOnlyFolder file.
constexpr unsigned kNobody = 65534;

std::string Digest(const Bytes& bytes) {
    std::uint64_t hash = 1469598103934665603ull;
    // Each byte is xored into the state and the state multiplied, so a changed byte or order
    // changes the text; it is printed as sixteen zero-padded hex digits.
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// False when the file cannot be opened or the one write is short.
bool WriteText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// A mount namespace of the child's own: directly as root, else inside a user
// namespace where the child is root.
bool EnterPrivateMounts() {
    if (::unshare(CLONE_NEWNS) != 0) {
        // Read before unsharing, since inside the new user namespace the outer ids are not mapped
        // yet.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        // Has to come before gid_map for a process without privilege; its result is not checked.
        WriteText("/proc/self/setgroups", "deny");
        // Maps root inside to the calling user outside, one id each, which gives the child the
        // mount rights it lacked.
        if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return false;
        }
    }
    // Makes every mount below / private, so the tmpfs mounted later does not propagate outside the
    // child's namespace.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs a child's body with its test results held back, then reports its
// failures again: the child notes whether it failed whatever reporter it
// inherited (one that intercepts failures in the parent included). A failure
// makes the exit code kChildFailed.
int RunChildBody(const std::function<int()>& body) {
    ::testing::TestPartResultArray results;
    // Stays kChildFailed when the body throws.
    int code = kChildFailed;
    {
        // Only this thread's results are held; the braces remove the reporter before the loop
        // below reports again, so those reports reach the inherited reporter and not this array.
        const ::testing::ScopedFakeTestPartResultReporter hold(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        try {
            code = body();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the child threw: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "the child threw something other than an exception";
        }
    }
    bool failed = false;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        if (!result.failed()) continue;
        failed = true;
        ADD_FAILURE_AT(result.file_name() != nullptr ? result.file_name() : "unknown file", result.line_number())
            << "in a child process: " << result.message();
    }
    // A body that returns 0 after a failed expectation still gives kChildFailed.
    return failed ? kChildFailed : code;
}

}  // namespace

const char* NameOf(PathKind kind) {
    switch (kind) {
        case PathKind::Plain: return "plain";
        case PathKind::Symlink: return "symlink";
        case PathKind::DanglingSymlink: return "dangling symlink";
        case PathKind::HardLink: return "hard link";
        case PathKind::ReadOnlyFolder: return "read-only folder";
        case PathKind::FifoWithoutReader: return "fifo without reader";
        case PathKind::DeviceNode: return "device node";
        case PathKind::Folder: return "folder";
        case PathKind::StandardStream: return "standard-stream name";
        case PathKind::Missing: return "missing";
    }
    return "?";
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelm-paths-XXXXXX").string();
    // mkdtemp fills in the X's in place, hence a writable copy of the pattern; the chmod that
    // follows opens the folder to every user.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
    ::chmod(m_path.c_str(), 0777);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Folders, such as the 0555 one ReadOnlyFolder makes, get write permission back so remove_all
    // can delete their entries; links are skipped so nothing outside is changed, and errors are
    // ignored so the destructor cannot throw.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored)) {
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) ::chmod(entry.path().c_str(), 0755);
    }
    std::filesystem::remove_all(m_path, ignored);
}

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

PathUnderTest MakePath(PathKind kind, const std::filesystem::path& dir, const Bytes& content, bool forWriting) {
    // Path, contentPath and before start empty; a kind that makes no file keeps them so.
    PathUnderTest made{kind, {}, {}, {}, false};
    auto file = [&](const std::string& name) {
        const std::string path = (dir / name).string();
        WriteBytes(path, content);
        made.contentPath = path;
        made.before = content;
        return path;
    };
    switch (kind) {
        case PathKind::Plain:
            made.path = file("plain");
            break;
        case PathKind::Symlink:
            file("target");
            made.path = (dir / "link").string();
            std::filesystem::create_symlink("target", made.path);
            break;
        case PathKind::DanglingSymlink:
            made.path = (dir / "dangling").string();
            // Bytes written through the link would land here, so Snapshot also watches that this
            // file stays missing.
            made.contentPath = (dir / "later").string();
            std::filesystem::create_symlink("later", made.path);
            break;
        case PathKind::HardLink:
            file("first");
            made.path = (dir / "second").string();
            std::filesystem::create_hard_link(made.contentPath, made.path);
            break;
        case PathKind::ReadOnlyFolder: {
            const std::filesystem::path folder = dir / "locked";
            std::filesystem::create_directory(folder);
            made.path = (folder / "file").string();
            WriteBytes(made.path, content);
            made.contentPath = made.path;
            made.before = content;
            ::chown(made.path.c_str(), UnprivilegedUid(), static_cast<gid_t>(-1));
            ::chmod(made.path.c_str(), 0644);
            ::chmod(folder.c_str(), 0555);
            // Mode 0555 stops new entries while the file stays writable for its owner; root would
            // pass both permission checks, hence the unprivileged run.
            made.unprivileged = true;
            break;
        }
        case PathKind::FifoWithoutReader:
            made.path = (dir / "fifo").string();
            ::mkfifo(made.path.c_str(), 0666);
            break;
        case PathKind::DeviceNode:
            // A node of our own as root, so that nothing the test does can
            // reach the system's; else the system's, which only root could harm.
            made.path = (dir / "full").string();
            // mknod needs root; without it, or when it fails, the system's node is used.
            if (::geteuid() != 0 || ::mknod(made.path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
                made.path = "/dev/full";
            }
            break;
        case PathKind::Folder:
            made.path = (dir / "folder").string();
            std::filesystem::create_directory(made.path);
            break;
        case PathKind::StandardStream:
            made.path = forWriting ? "-stdout" : "-stdin";
            break;
        case PathKind::Missing:
            made.path = (dir / "missing").string();
            // Equal to path, so Snapshot describes it once, and it must still be missing
            // afterwards.
            made.contentPath = made.path;
            break;
    }
    return made;
}

std::string Describe(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return "missing";
    if (S_ISLNK(info.st_mode)) {
        std::error_code ignored;
        return "link -> " + std::filesystem::read_symlink(path, ignored).string();
    }
    if (S_ISFIFO(info.st_mode)) return "fifo";
    if (S_ISCHR(info.st_mode)) {
        return "char " + std::to_string(major(info.st_rdev)) + "," + std::to_string(minor(info.st_rdev));
    }
    if (S_ISDIR(info.st_mode)) return "dir";
    // Sockets and block devices, the types not matched above.
    if (!S_ISREG(info.st_mode)) return "other";
    const Bytes bytes = ReadBytes(path);
    return "file " + Digest(bytes) + " " + std::to_string(bytes.size());
}

std::string Snapshot(const PathUnderTest& made) {
    std::string text = Describe(made.path);
    // For a symlink to plain content this reads as "link -> target | file <digest> 5".
    if (!made.contentPath.empty() && made.contentPath != made.path) text += " | " + Describe(made.contentPath);
    return text;
}

// Only root can become another user, so anyone else gets their own id, and the ReadOnlyFolder
// chown then changes nothing.
unsigned UnprivilegedUid() { return ::geteuid() == 0 ? kNobody : static_cast<unsigned>(::geteuid()); }

int RunInChild(const std::function<int()>& body, bool unprivileged, unsigned timeoutSeconds) {
    // Keeps output buffered in the parent from being written a second time by the child.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::signal(SIGALRM, SIG_DFL);
        ::alarm(timeoutSeconds);
        if (unprivileged && ::geteuid() == 0) {
            // Groups and group id change before setuid, after which the child could no longer
            // change them; exit code 99 when any step fails.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(99);
        }
        const int code = RunChildBody(body);
        // _exit flushes nothing and runs none of the inherited program's exit handlers or static
        // destructors, hence the explicit flush.
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    // -1 for a status that shows neither an exit nor a signal.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kChildFailed) ADD_FAILURE() << "a child process failed (its messages are above)";
    return code;
}

int RunOnSmallTmpfs(std::uint64_t bytes, const std::function<int(const std::filesystem::path&)>& body) {
    // Made in the parent, so the parent removes it once the child has ended; the mount exists only
    // in the child's namespace and goes with it.
    TempDir mountPoint;
    return RunInChild([&] {
        if (!EnterPrivateMounts()) return kCannotMount;
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("kelm-test", mountPoint.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            return kCannotMount;
        }
        ::chmod(mountPoint.Path().c_str(), 0777);
        return body(mountPoint.Path());
    });
}

std::string FillDevice(const std::filesystem::path& dir) {
    const std::string filler = (dir / "filler").string();
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const Bytes block(4096, 0xEE);
    // Writes 4096-byte blocks until a write fails or takes nothing; a short last write keeps the
    // loop going and the next one fails.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    // The filler is left in place, so the device stays full until the caller removes it.
    return filler;
}

// alarm replaces any alarm already pending in the process, and SIGALRM's default action ends it.
BlockingWatchdog::BlockingWatchdog(unsigned seconds) {
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(seconds);
}

// Cancels the pending alarm, so a scope that finished in time leaves nothing to fire.
BlockingWatchdog::~BlockingWatchdog() { ::alarm(0); }

}  // namespace kelm::io::test
