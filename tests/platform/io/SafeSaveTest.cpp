#include "platform/io/SafeSave.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/io/SafeSaveSeam.h"
#include "tests/platform/io/PathKinds.h"

namespace kelm::io {
namespace {

using test::Bytes;
using test::PathKind;
using test::PathUnderTest;

Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
    return bytes;
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

std::vector<std::string> NamesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        names.push_back(entry.path().lexically_relative(dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Saves as the path's kind needs: unprivileged in a child where permissions matter.
SaveStatus SaveAs(const PathUnderTest& made, const Bytes& bytes) {
    if (!made.unprivileged) return SaveFileBytes(made.path, bytes);
    const int code = test::RunInChild([&] { return static_cast<int>(SaveFileBytes(made.path, bytes)); }, true);
    return static_cast<SaveStatus>(code);
}

// Every kind of path: what a save answers, that a failure leaves the node and
// the bytes as they were, and that a success puts exactly the new bytes where
// the old ones lay, keeping links, devices and pipes what they are. Nothing
// blocks, and no temporary file is left.
TEST(SafeSave, EveryKindOfPathGetsTheBytesOrKeepsWhatItHad) {
    struct Expected {
        PathKind kind;
        SaveStatus status;
        bool sameInode;  // on success: written in place rather than replaced
    };
    const Expected table[] = {
        {PathKind::Plain, SaveStatus::Ok, false},
        {PathKind::Symlink, SaveStatus::Ok, false},
        {PathKind::DanglingSymlink, SaveStatus::Ok, false},
        {PathKind::HardLink, SaveStatus::Ok, true},
        {PathKind::ReadOnlyFolder, SaveStatus::Ok, true},
        {PathKind::FifoWithoutReader, SaveStatus::WouldBlock, false},
        {PathKind::DeviceNode, SaveStatus::NoSpace, false},
        {PathKind::Folder, SaveStatus::IsDirectory, false},
        {PathKind::Missing, SaveStatus::Ok, false},
    };
    const Bytes before = Pattern(20000, 1);
    const Bytes after = Pattern(30000, 2);
    test::TempDir dir;
    test::BlockingWatchdog watchdog;
    for (const Expected& e : table) {
        SCOPED_TRACE(test::NameOf(e.kind));
        const PathUnderTest made = test::MakePath(e.kind, dir.Path(), before, true);
        const std::string snapshot = test::Snapshot(made);
        const std::string node = test::Describe(made.path);
        const ino_t inode = made.contentPath.empty() ? 0 : StatOf(made.contentPath).st_ino;
        EXPECT_EQ(ToString(SaveAs(made, after)), std::string(ToString(e.status)));
        if (e.status != SaveStatus::Ok) {
            EXPECT_EQ(test::Snapshot(made), snapshot);
            continue;
        }
        EXPECT_EQ(test::ReadBytes(made.contentPath), after);
        if (e.kind != PathKind::Missing && e.kind != PathKind::DanglingSymlink) {
            EXPECT_EQ(StatOf(made.contentPath).st_ino == inode, e.sameInode);
        }
        if (made.path != made.contentPath) {
            EXPECT_EQ(test::Describe(made.path).substr(0, 4), node.substr(0, 4));  // still a link, a second name
        }
    }
    // Both names of the hard link hold the new bytes.
    EXPECT_EQ(test::ReadBytes((dir / "second").string()), after);
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"dangling", "fifo", "first", "folder", "full", "later",
                                                              "link", "locked", "locked/file", "missing", "plain",
                                                              "second", "target"}));
}

TEST(SafeSave, PathsThatNameNoFileFail) {
    test::TempDir dir;
    const Bytes bytes = Pattern(100, 3);
    EXPECT_EQ(SaveFileBytes("", bytes), SaveStatus::InvalidPath);
    EXPECT_EQ(SaveFileBytes(std::string("a\0b", 3), bytes), SaveStatus::InvalidPath);
    EXPECT_EQ(SaveFileBytes((dir / "no-folder" / "a").string(), bytes), SaveStatus::NotFound);
    const std::string loop = (dir / "loop").string();
    std::filesystem::create_symlink("loop", loop);
    EXPECT_EQ(SaveFileBytes(loop, bytes), SaveStatus::InvalidPath);
    EXPECT_EQ(test::Describe(loop), "link -> loop");
    // A link to a folder is a folder.
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink("folder", dir / "to-folder");
    EXPECT_EQ(SaveFileBytes((dir / "to-folder").string(), bytes), SaveStatus::IsDirectory);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
}

// A file the user may not write is neither written nor replaced behind its
// back, wherever it lies; a new file in a folder the user may not write is
// refused. Run unprivileged, since permissions do not bind root.
TEST(SafeSave, WhatTheUserMayNotWriteIsRefused) {
    test::TempDir dir;
    const Bytes before = Pattern(500, 4);
    const std::string locked = (dir / "locked").string();
    test::WriteBytes(locked, before);
    ::chmod(locked.c_str(), 0444);
    std::filesystem::create_directory(dir / "closed");
    const std::string lockedInClosed = (dir / "closed" / "locked").string();
    test::WriteBytes(lockedInClosed, before);
    ::chmod(lockedInClosed.c_str(), 0444);
    ::chmod((dir / "closed").c_str(), 0555);
    const int code = test::RunInChild(
        [&] {
            const Bytes after = Pattern(700, 5);
            if (SaveFileBytes(locked, after) != SaveStatus::PermissionDenied) return 1;
            if (SaveFileBytes(lockedInClosed, after) != SaveStatus::PermissionDenied) return 2;
            if (SaveFileBytes((dir / "closed" / "new").string(), after) != SaveStatus::PermissionDenied) return 3;
            return 0;
        },
        true);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(test::ReadBytes(locked), before);
    EXPECT_EQ(test::ReadBytes(lockedInClosed), before);
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"closed", "closed/locked", "locked"}));
}

// A replaced file keeps its owner and mode; a new one gets the creation mask's.
TEST(SafeSave, AReplacedFileKeepsOwnerAndModeAndANewOneFollowsTheMask) {
    test::TempDir dir;
    const std::string path = (dir / "owned").string();
    test::WriteBytes(path, Pattern(10, 6));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    const ino_t before = StatOf(path).st_ino;
    ASSERT_EQ(SaveFileBytes(path, Pattern(20, 7)), SaveStatus::Ok);
    const struct stat after = StatOf(path);
    EXPECT_NE(after.st_ino, before);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    if (root) {
        EXPECT_EQ(after.st_uid, 1234u);
        EXPECT_EQ(after.st_gid, 5678u);
    }

    const mode_t mask = ::umask(027);
    const std::string fresh = (dir / "fresh").string();
    EXPECT_EQ(SaveFileBytes(fresh, Pattern(5, 8)), SaveStatus::Ok);
    ::umask(mask);
    EXPECT_EQ(StatOf(fresh).st_mode & 07777, 0640u);
    // As long as names can be.
    const std::string longName = (dir / std::string(255, 'n')).string();
    EXPECT_EQ(SaveFileBytes(longName, Pattern(5, 9)), SaveStatus::Ok);
    EXPECT_EQ(SaveFileBytes(longName, Pattern(6, 9)), SaveStatus::Ok);
    EXPECT_EQ(test::ReadBytes(longName), Pattern(6, 9));
}

// A device that takes bytes takes them; a pipe with a reader takes what its
// buffer holds at once, and more fails rather than waits.
TEST(SafeSave, PipesAndDevicesTakeOnlyWhatTheyCanAtOnce) {
    test::TempDir dir;
    test::BlockingWatchdog watchdog;
    EXPECT_EQ(SaveFileBytes("/dev/null", Pattern(100000, 1)), SaveStatus::Ok);
    EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const Bytes small = Pattern(1000, 2);
    EXPECT_EQ(SaveFileBytes(fifo, small), SaveStatus::Ok);
    Bytes got(2000);
    EXPECT_EQ(::read(reader, got.data(), got.size()), 1000);
    got.resize(1000);
    EXPECT_EQ(got, small);
    EXPECT_EQ(SaveFileBytes(fifo, Pattern(4 << 20, 3)), SaveStatus::WouldBlock);
    ::close(reader);
    EXPECT_EQ(test::Describe(fifo), "fifo");
}

// A save past the process's file-size limit fails before it writes: the limit's
// signal never ends the process, and no file loses a byte, neither one that is
// replaced nor one that is written in place.
TEST(SafeSave, TheFileSizeLimitFailsTheSaveBeforeAByteIsWritten) {
    test::TempDir dir;
    const Bytes before = Pattern(20000, 1);
    const PathUnderTest plain = test::MakePath(PathKind::Plain, dir.Path(), before, true);
    const PathUnderTest linked = test::MakePath(PathKind::HardLink, dir.Path(), before, true);
    const PathUnderTest missing = test::MakePath(PathKind::Missing, dir.Path(), before, true);
    const int code = test::RunInChild([&] {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Bytes large = Pattern(100000, 2);
        for (const PathUnderTest* made : {&plain, &linked, &missing}) {
            if (SaveFileBytes(made->path, large) != SaveStatus::FileTooLarge) return 1;
        }
        return SaveFileBytes(plain.path, Pattern(60000, 3)) == SaveStatus::Ok ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(test::ReadBytes(plain.path), Pattern(60000, 3));
    EXPECT_EQ(test::ReadBytes(linked.contentPath), before);
    EXPECT_EQ(test::ReadBytes(linked.path), before);
    EXPECT_EQ(test::Describe(missing.path), "missing");
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"first", "plain", "second"}));
}

// On a full device every kind of file keeps its bytes: a plain file, a file
// with two names and a file in a read-only folder (both written in place,
// where the space is reserved first), and nothing is left behind. Once there
// is room again, the same saves succeed.
TEST(SafeSave, AFullDeviceLeavesEveryFileAsItWas) {
    const int code = test::RunOnSmallTmpfs(256 * 1024, [](const std::filesystem::path& root) {
        const Bytes before = Pattern(8192, 1);
        const PathUnderTest plain = test::MakePath(PathKind::Plain, root, before, true);
        const PathUnderTest linked = test::MakePath(PathKind::HardLink, root, before, true);
        const PathUnderTest locked = test::MakePath(PathKind::ReadOnlyFolder, root, before, true);
        const std::string filler = test::FillDevice(root);
        const Bytes after = Pattern(100000, 2);
        int failures = 0;
        auto check = [&](bool ok) { failures += ok ? 0 : 1; };
        check(SaveFileBytes(plain.path, after) == SaveStatus::NoSpace);
        check(SaveFileBytes(linked.path, after) == SaveStatus::NoSpace);
        check(test::RunInChild([&] { return static_cast<int>(SaveFileBytes(locked.path, after)); }, true) ==
              static_cast<int>(SaveStatus::NoSpace));
        for (const PathUnderTest* made : {&plain, &linked, &locked}) {
            check(test::ReadBytes(made->path) == before && test::ReadBytes(made->contentPath) == before);
        }
        check(NamesIn(root) == std::vector<std::string>{"filler", "first", "locked", "locked/file", "plain", "second"});
        ::unlink(filler.c_str());
        check(SaveFileBytes(plain.path, after) == SaveStatus::Ok && test::ReadBytes(plain.path) == after);
        check(SaveFileBytes(linked.path, after) == SaveStatus::Ok && test::ReadBytes(linked.contentPath) == after);
        return failures;
    });
    if (code == test::kCannotMount) GTEST_SKIP() << "this machine cannot mount a small tmpfs in a private namespace";
    EXPECT_EQ(code, 0);
}

// The seam's hooks for one test, back to normal when it ends.
class HooksInstalled {
public:
    explicit HooksInstalled(seam::InPlaceHooks hooks) { seam::SetInPlaceHooks(std::move(hooks)); }
    ~HooksInstalled() { seam::SetInPlaceHooks({}); }
    HooksInstalled(const HooksInstalled&) = delete;
    HooksInstalled& operator=(const HooksInstalled&) = delete;
};

// Two saves of one file with two names, as two hosts make them: the second
// runs in a process of its own while the first stands at a stage. Whatever
// the overlap, the file ends as one save's whole bytes: the second finishes
// before the first takes the lock (the first then rewrites what it left, of
// whatever length), or it waits for the lock the first holds, in vain here
// since the first cannot go on meanwhile, and gives up without a byte.
TEST(SafeSave, InPlaceSavesOfOneFileNeverMix) {
    struct Case {
        seam::InPlaceStage stage;
        std::size_t firstSize;
        std::size_t otherSize;
        SaveStatus otherStatus;
    };
    const Case cases[] = {
        {seam::InPlaceStage::Opened, 4000, 40000, SaveStatus::Ok},
        {seam::InPlaceStage::Opened, 40000, 4000, SaveStatus::Ok},
        {seam::InPlaceStage::Locked, 4000, 40000, SaveStatus::Locked},
        {seam::InPlaceStage::Locked, 40000, 4000, SaveStatus::Locked},
    };
    test::TempDir dir;
    test::BlockingWatchdog watchdog;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.stage)) + " " + std::to_string(c.firstSize));
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directory(dir.Path());
        const PathUnderTest made = test::MakePath(PathKind::HardLink, dir.Path(), Pattern(1000, 1), true);
        const Bytes first = Pattern(c.firstSize, 2);
        const Bytes other = Pattern(c.otherSize, 3);
        bool overlapped = false;
        int otherStatus = -1;
        seam::InPlaceHooks hooks;
        hooks.lockWait = std::chrono::milliseconds(50);
        hooks.onStage = [&](seam::InPlaceStage stage) {
            if (stage != c.stage || overlapped) return;
            overlapped = true;  // before the fork: the other save's own stages pass
            otherStatus = test::RunInChild([&] { return static_cast<int>(SaveFileBytes(made.contentPath, other)); });
        };
        {
            HooksInstalled installed(hooks);
            EXPECT_EQ(ToString(SaveFileBytes(made.path, first)), std::string(ToString(SaveStatus::Ok)));
        }
        ASSERT_TRUE(overlapped);
        EXPECT_EQ(ToString(static_cast<SaveStatus>(otherStatus)), std::string(ToString(c.otherStatus)));
        const Bytes got = test::ReadBytes(made.contentPath);
        EXPECT_EQ(got.size(), first.size());
        EXPECT_TRUE(got == first) << "one save's whole bytes";
        EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"first", "second"}));
    }
}

// How another program holds a whole file: a record lock of its process
// (fcntl), one of an open file description, or a BSD flock, each taken on an
// open file description of its own.
enum class Holder { RecordLock, OpenFileLock, Flock };

const char* NameOf(Holder holder) {
    switch (holder) {
        case Holder::RecordLock: return "record lock";
        case Holder::OpenFileLock: return "open-file lock";
        case Holder::Flock: return "flock";
    }
    return "?";
}

// Takes (or, with `take` false, lets go) the holder's lock without blocking;
// false when another holds it.
bool HolderLock(Holder holder, int fd, bool take) {
    if (holder == Holder::Flock) return ::flock(fd, (take ? LOCK_EX : LOCK_UN) | LOCK_NB) == 0;
    struct flock whole {};
    whole.l_type = take ? F_WRLCK : F_UNLCK;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, holder == Holder::RecordLock ? F_SETLK : F_OFD_SETLK, &whole) == 0;
}

// The lock is one that other programs' locks meet, record locks and flock
// alike: a save waits for such a lock, trying again without blocking, and
// writes once it is let go; it gives up in time, keeping the file as it was,
// when it is held on.
TEST(SafeSave, AnInPlaceSaveWaitsForALockAnotherHoldsAndGivesUpInTime) {
    test::TempDir dir;
    test::BlockingWatchdog watchdog;
    const Bytes before = Pattern(3000, 1);
    const Bytes after = Pattern(2000, 2);
    for (const Holder holder : {Holder::RecordLock, Holder::OpenFileLock, Holder::Flock}) {
        for (const bool letGo : {true, false}) {
            SCOPED_TRACE(std::string(NameOf(holder)) + (letGo ? ", let go" : ", held on"));
            const PathUnderTest made = test::MakePath(PathKind::HardLink, dir.Path(), before, true);
            const int held = ::open(made.contentPath.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(held, 0);
            ASSERT_TRUE(HolderLock(holder, held, true));
            // Let go only at the third try: the save keeps trying meanwhile.
            constexpr int kTriesBeforeLetGo = 3;
            int busy = 0;
            seam::InPlaceHooks hooks;
            hooks.lockWait = std::chrono::milliseconds(letGo ? 60000 : 50);
            hooks.onStage = [&](seam::InPlaceStage stage) {
                if (stage != seam::InPlaceStage::LockBusy || ++busy != kTriesBeforeLetGo || !letGo) return;
                EXPECT_TRUE(HolderLock(holder, held, false));
            };
            SaveStatus status = SaveStatus::Ok;
            {
                HooksInstalled installed(hooks);
                status = SaveFileBytes(made.path, after);
            }
            ::close(held);
            if (letGo) {
                EXPECT_EQ(busy, kTriesBeforeLetGo);
            } else {
                EXPECT_GE(busy, 1);
            }
            EXPECT_EQ(ToString(status), std::string(ToString(letGo ? SaveStatus::Ok : SaveStatus::Locked)));
            EXPECT_TRUE(test::ReadBytes(made.contentPath) == (letGo ? after : before));
            std::filesystem::remove(made.path);
            std::filesystem::remove(made.contentPath);
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// While a save rewrites a file in place, every kind of lock another program
// asks for on the file is refused, so a program that locks before it reads or
// writes never meets half a save; once the save is done, each is granted.
TEST(SafeSave, AnInPlaceSaveHoldsOffEveryKindOfLockWhileItWrites) {
    test::TempDir dir;
    test::BlockingWatchdog watchdog;
    const Bytes after = Pattern(2000, 2);
    for (const Holder holder : {Holder::RecordLock, Holder::OpenFileLock, Holder::Flock}) {
        SCOPED_TRACE(NameOf(holder));
        const PathUnderTest made = test::MakePath(PathKind::HardLink, dir.Path(), Pattern(3000, 1), true);
        const int other = ::open(made.contentPath.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(other, 0);
        bool checked = false;
        seam::InPlaceHooks hooks;
        hooks.onStage = [&](seam::InPlaceStage stage) {
            if (stage != seam::InPlaceStage::Locked) return;
            checked = true;
            EXPECT_FALSE(HolderLock(holder, other, true));
        };
        {
            HooksInstalled installed(hooks);
            EXPECT_EQ(ToString(SaveFileBytes(made.path, after)), std::string(ToString(SaveStatus::Ok)));
        }
        EXPECT_TRUE(checked);
        EXPECT_TRUE(HolderLock(holder, other, true));
        ::close(other);
        EXPECT_TRUE(test::ReadBytes(made.contentPath) == after);
        std::filesystem::remove(made.path);
        std::filesystem::remove(made.contentPath);
    }
}

}  // namespace
}  // namespace kelm::io
