/*
 * Checks ReadRegularFile and OpenRegularFile over the PathKinds other than StandardStream and over
 * system devices: each kind must give the expected status, output and descriptor and leave the
 * node as it was, and a child without privilege shows a file it may not read is refused with
 * EACCES.
 */
#include "platform/io/RegularFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/io/PathKinds.h"

namespace kelm::io {
namespace {

using test::Bytes;
using test::PathKind;
using test::PathUnderTest;

// Names let EXPECT_STREQ print the status that did not match.
const char* NameOf(ReadStatus status) {
    switch (status) {
        case ReadStatus::Ok: return "Ok";
        case ReadStatus::OpenFailed: return "OpenFailed";
        case ReadStatus::NotRegular: return "NotRegular";
        case ReadStatus::TooLarge: return "TooLarge";
        case ReadStatus::ReadFailed: return "ReadFailed";
    }
    return "?";
}

// Only a regular file is read, whatever names it; everything else is refused
// at once, without a byte read and without waiting for a writer; both ways of
// reading agree.
TEST(RegularFile, OnlyRegularFilesAreReadAndNothingBlocks) {
    struct Expected {
        PathKind kind;
        ReadStatus status;
    };
    const Expected table[] = {
        {PathKind::Plain, ReadStatus::Ok},
        {PathKind::Symlink, ReadStatus::Ok},
        {PathKind::DanglingSymlink, ReadStatus::OpenFailed},
        {PathKind::HardLink, ReadStatus::Ok},
        {PathKind::ReadOnlyFolder, ReadStatus::Ok},
        {PathKind::FifoWithoutReader, ReadStatus::NotRegular},
        {PathKind::DeviceNode, ReadStatus::NotRegular},
        {PathKind::Folder, ReadStatus::NotRegular},
        {PathKind::Missing, ReadStatus::OpenFailed},
    };
    const Bytes content = {1, 2, 3, 4, 5};
    test::TempDir dir;
    test::BlockingWatchdog watchdog;
    for (const Expected& e : table) {
        SCOPED_TRACE(test::NameOf(e.kind));
        const PathUnderTest made = test::MakePath(e.kind, dir.Path(), content, false);
        const std::string snapshot = test::Snapshot(made);
        // A stale byte, so the test sees a refusal empty the output and a success replace it.
        Bytes bytes = {9};
        EXPECT_STREQ(NameOf(ReadRegularFile(made.path, 1000, &bytes)), NameOf(e.status));
        EXPECT_EQ(bytes, e.status == ReadStatus::Ok ? content : Bytes{});
        {
            // Scoped so the result is gone before the node is described again.
            const OpenedFile opened = OpenRegularFile(made.path);
            EXPECT_STREQ(NameOf(opened.status), NameOf(e.status));
            EXPECT_EQ(opened.file.Get() >= 0, e.status == ReadStatus::Ok);
            if (opened.file) {
                EXPECT_EQ(opened.size, content.size());
                char first = 0;
                // The descriptor starts at the content's first byte.
                EXPECT_EQ(::read(opened.file.Get(), &first, 1), 1);
                EXPECT_EQ(first, 1);
            }
        }
        // Neither call may create, change or remove anything, not even the dangling link's missing
        // target.
        EXPECT_EQ(test::Snapshot(made), snapshot);
    }
    // Readable but not regular, so both calls refuse them.
    for (const char* device : {"/dev/urandom", "/dev/zero", "/dev/null"}) {
        Bytes bytes;
        EXPECT_EQ(ReadRegularFile(device, 1000, &bytes), ReadStatus::NotRegular) << device;
        EXPECT_EQ(OpenRegularFile(device).status, ReadStatus::NotRegular) << device;
    }
    // The embedded NUL must fail, not open a path named "a".
    EXPECT_EQ(OpenRegularFile(std::string("a\0b", 3)).status, ReadStatus::OpenFailed);
    const OpenedFile missing = OpenRegularFile((dir / "none").string());
    EXPECT_EQ(missing.status, ReadStatus::OpenFailed);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(missing.file.Get(), -1);
}

// Permissions bind an unprivileged user only.
TEST(RegularFile, AFileTheUserMayNotReadIsRefused) {
    test::TempDir dir;
    const std::string path = (dir / "secret").string();
    test::WriteBytes(path, {1});
    ::chmod(path.c_str(), 0200);
    const int code = test::RunInChild(
        [&] {
            const OpenedFile opened = OpenRegularFile(path);
            // The exit code carries the result back, since the parent cannot see the child's
            // variables.
            return opened.status == ReadStatus::OpenFailed && opened.error == EACCES ? 0 : 1;
        },
        true);
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace kelm::io
