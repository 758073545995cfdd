#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Every kind of path a host or a file can name, made in a folder of the test's
// own, and what each leaves behind; children for what needs an unprivileged
// user, a file-size limit or a full device. Shared by the tests of every
// operation that takes a path.
namespace kelm::io::test {

using Bytes = std::vector<std::uint8_t>;

enum class PathKind {
    Plain,
    Symlink,          // to a plain file
    DanglingSymlink,  // to a file that does not exist yet
    HardLink,         // a plain file with a second name
    ReadOnlyFolder,   // a writable file in a folder that takes no new files
    FifoWithoutReader,
    DeviceNode,       // a device that takes no bytes (as /dev/full)
    Folder,
    StandardStream,   // "-stdout" (written) or "-stdin" (read)
    Missing,          // in a folder that exists
};

inline constexpr PathKind kAllPathKinds[] = {
    PathKind::Plain,          PathKind::Symlink,          PathKind::DanglingSymlink, PathKind::HardLink,
    PathKind::ReadOnlyFolder, PathKind::FifoWithoutReader, PathKind::DeviceNode,     PathKind::Folder,
    PathKind::StandardStream, PathKind::Missing,
};

const char* NameOf(PathKind kind);

// A fresh folder under the system's temporary folder, open to every user (so
// an unprivileged child may work in it), removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// One path of a kind, made in a folder, and where its bytes lie.
struct PathUnderTest {
    PathKind kind;
    std::string path;         // what the operation is given
    std::string contentPath;  // the file that holds the bytes (a link's target, ...); empty for none
    Bytes before;             // what contentPath held before; empty where there was nothing
    bool unprivileged = false;  // the operation must run as a user permissions apply to
};

// Makes a path of the kind inside dir; a file that exists holds `content`.
// StandardStream gives "-stdout" when `forWriting`, else "-stdin".
PathUnderTest MakePath(PathKind kind, const std::filesystem::path& dir, const Bytes& content, bool forWriting);

// What lies at a path, for comparisons: "file <hex digest of the bytes> <size>",
// "fifo", "char", "dir", "link -> target", "missing". Links are not followed.
std::string Describe(const std::string& path);

// What a failed operation must leave as it was: the node at the path and the
// one that holds its bytes, described as above.
std::string Snapshot(const PathUnderTest& made);

Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

// Runs body in a child process and returns its exit code, or 128 + the signal
// that ended it. With unprivileged, a child of root first becomes the user and
// group "nobody" (65534), so that permissions apply to it. A child that runs
// longer than timeoutSeconds is ended by SIGALRM (128 + 14): nothing the tests
// run may block. A child whose body failed an assertion or threw ends with
// kChildFailed, which fails the calling test too: the child's own record of
// the failure ends with it.
inline constexpr int kChildFailed = 125;
int RunInChild(const std::function<int()>& body, bool unprivileged = false, unsigned timeoutSeconds = 60);

// The id of the unprivileged user RunInChild becomes.
unsigned UnprivilegedUid();

// Runs body in a child process with a tmpfs of `bytes` mounted on a folder of
// its own, in a private mount namespace. kCannotMount when the machine cannot
// make one (no privilege, no namespaces): the caller skips with a message.
inline constexpr int kCannotMount = 77;
int RunOnSmallTmpfs(std::uint64_t bytes, const std::function<int(const std::filesystem::path&)>& body);

// Fills the device under dir with a file "filler" in dir until it takes no
// more bytes; the filler's path, to remove when room is wanted again.
std::string FillDevice(const std::filesystem::path& dir);

// Ends the process with SIGALRM should the scope take longer than the limit,
// so a call that blocks fails the test instead of hanging it.
class BlockingWatchdog {
public:
    explicit BlockingWatchdog(unsigned seconds = 60);
    ~BlockingWatchdog();
    BlockingWatchdog(const BlockingWatchdog&) = delete;
    BlockingWatchdog& operator=(const BlockingWatchdog&) = delete;
};

}  // namespace kelm::io::test
