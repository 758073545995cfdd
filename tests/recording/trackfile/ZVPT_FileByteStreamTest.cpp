/*
 * Exercises the file byte stream through both ways of opening it: the static Open, which returns a
 * code and an out pointer, and the constructor, which throws KELM_Exception. Each failure must map
 * to the same code on both paths. Further tests write and read big-endian integers, seek, and lend
 * bytes from the stream's buffer, and a long random mix of such calls is compared against an
 * in-memory copy of the file. The descriptor count under /proc/self/fd shows that the file closes
 * only at the last Release. Standard stream names, permission errors in an unprivileged child and
 * write errors on /dev/full cover the remaining paths.
 */
#include "recording/trackfile/ZVPT_FileByteStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "recording/trackfile/ZVPT_Result.h"
#include "tests/recording/trackfile/TrackFileTestSupport.h"

namespace kelm {
namespace {

using test::Bytes;
using test::TempDir;

// Opens through the code-returning factory and gives back only the code. Any stream it got is
// released at once, so a successful open leaves nothing behind and can be compared like a failure.
int OpenCode(const std::string& path, int mode) {
    ZVPT_WCharStdcFileByteStream* stream = nullptr;
    int result = ZVPT_WCharStdcFileByteStream::Open(path, mode, stream, nullptr);
    if (stream != nullptr) stream->Release();
    return result;
}

// The constructor reports failure only by throwing, so the code is taken from the caught
// exception's m_code. Exceptions of other types are not caught and end the test.
int ThrownCode(const std::string& path, int mode) {
    try {
        auto* stream = new ZVPT_FileByteStream(path, mode);
        stream->Release();
        return ZVPT_SUCCESS;
    } catch (const KELM_Exception& e) {
        return e.m_code;
    }
}

// Counts this process's open descriptors on Linux. The iterator's own descriptor on the directory
// shows up in every count alike, so only differences between two counts mean anything.
std::size_t OpenDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST(ZVPT_FileByteStream, OpeningFailuresMapToTheirCodes) {
    TempDir dir;
    test::WriteBytes(dir / "present", Bytes{1});
    struct Case {
        std::string path;
        int mode;
        int code;
    };
    // A missing file and a create inside a missing folder both give NOT_FOUND. Modes 3 and -1 are
    // refused for a regular file. A path with an embedded NUL is kept whole by the three-argument
    // string constructor, so it cannot quietly open "a". A directory opens as nothing and gives
    // CANNOT_OPEN.
    const Case cases[] = {
        {(dir / "missing").string(), ZVPT_FILE_MODE_READ, ZVPT_ERROR_NOT_FOUND},
        {(dir / "missing").string(), ZVPT_FILE_MODE_READ_WRITE, ZVPT_ERROR_NOT_FOUND},
        {(dir / "no-folder" / "x").string(), ZVPT_FILE_MODE_CREATE, ZVPT_ERROR_NOT_FOUND},
        {(dir / "present").string(), 3, ZVPT_ERROR_INVALID_PARAMETER},
        {(dir / "present").string(), -1, ZVPT_ERROR_INVALID_PARAMETER},
        {"", ZVPT_FILE_MODE_READ, ZVPT_ERROR_INVALID_PARAMETER},
        {std::string("a\0b", 3), ZVPT_FILE_MODE_READ, ZVPT_ERROR_INVALID_PARAMETER},
        {dir.Path().string(), ZVPT_FILE_MODE_READ, ZVPT_ERROR_CANNOT_OPEN},
    };
    // Both paths are checked for every case, so the factory and the constructor must agree on each
    // code.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(OpenCode(c.path, c.mode), c.code);
        EXPECT_EQ(ThrownCode(c.path, c.mode), c.code);
    }
}

// Permissions do not apply to root, so the openings run in a child that is an
// unprivileged user.
TEST(ZVPT_FileByteStream, AFileWithoutPermissionGivesPermissionDenied) {
    TempDir dir;
    const auto folder = dir / "read-only";
    std::filesystem::create_directory(folder);
    test::WriteBytes(folder / "locked", Bytes{1});
    test::WriteBytes(folder / "read-only", Bytes{1});
    // With no permission bits, "locked" is unreadable. The 0444 "read-only" file can only be read,
    // the 0555 folder refuses new entries, and the 0755 parent lets the unprivileged child reach
    // the folder at all.
    chmod((folder / "locked").c_str(), 0);
    chmod((folder / "read-only").c_str(), 0444);
    chmod(folder.c_str(), 0555);
    chmod(dir.Path().c_str(), 0755);
    struct Case {
        const char* name;
        int mode;
        int code;
    };
    // Creating over the read-only file is denied like a read-write open, and creating "new" fails
    // because the folder is not writable.
    const Case cases[] = {
        {"locked", ZVPT_FILE_MODE_READ, ZVPT_ERROR_PERMISSION_DENIED},
        {"locked", ZVPT_FILE_MODE_READ_WRITE, ZVPT_ERROR_PERMISSION_DENIED},
        {"read-only", ZVPT_FILE_MODE_READ, ZVPT_SUCCESS},
        {"read-only", ZVPT_FILE_MODE_READ_WRITE, ZVPT_ERROR_PERMISSION_DENIED},
        {"read-only", ZVPT_FILE_MODE_CREATE, ZVPT_ERROR_PERMISSION_DENIED},
        {"new", ZVPT_FILE_MODE_CREATE, ZVPT_ERROR_PERMISSION_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" mode ") + std::to_string(c.mode));
        const std::string path = (folder / c.name).string();
        // The lambda runs in the child while the comparison runs in the parent. The code is
        // negated on both sides, so the same value is still compared.
        EXPECT_EQ(test::RunInChild([&] { return -OpenCode(path, c.mode); }, true), -c.code);
        EXPECT_EQ(test::RunInChild([&] { return -ThrownCode(path, c.mode); }, true), -c.code);
    }
    // Gives the folder its write bit back, since a non-root user cannot delete entries from a
    // directory without it.
    chmod(folder.c_str(), 0755);
}

TEST(ZVPT_FileByteStream, StandardStreamsOpenWithAnyModeAndStayOpen) {
    // These names open with any mode, including 7, which lies outside the range a regular file
    // accepts (3 is already refused).
    for (const char* path : {"-stdin", "-stdout", "-stderr"}) {
        for (int mode : {0, 1, 2, 7}) {
            ZVPT_WCharStdcFileByteStream* stream = nullptr;
            ASSERT_EQ(ZVPT_WCharStdcFileByteStream::Open(path, mode, stream, nullptr), ZVPT_SUCCESS);
            // Starting at 99 proves that GetSize really wrote the 0 reported for a standard
            // stream.
            std::uint64_t size = 99;
            stream->GetSize(size);
            EXPECT_EQ(size, 0u);
            stream->Release();
        }
    }
    // Still open after the streams were deleted.
    EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
    EXPECT_NE(fcntl(STDERR_FILENO, F_GETFD), -1);
    // The name match is case-sensitive: "-STDOUT" is taken as an ordinary relative path that does
    // not exist.
    EXPECT_EQ(OpenCode("-STDOUT", ZVPT_FILE_MODE_READ), ZVPT_ERROR_NOT_FOUND);
}

TEST(ZVPT_FileByteStream, CreatedFileKeepsItsOpeningSizeAndCountsItsPosition) {
    TempDir dir;
    auto* stream = new ZVPT_FileByteStream((dir / "new").string(), ZVPT_FILE_MODE_CREATE);
    // The integers are stored big-endian. 4 bytes plus 8 bytes leave the position at 12, while
    // GetSize still reports 0, the size the file had when it was created.
    ASSERT_EQ(stream->WriteUI32(0x01020304), ZVPT_SUCCESS);
    ASSERT_EQ(stream->WriteUI64(5), ZVPT_SUCCESS);
    std::uint64_t size = 99;
    std::uint64_t position = 0;
    stream->GetSize(size);
    stream->Tell(position);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(position, 12u);
    EXPECT_EQ(stream->Close(false), ZVPT_SUCCESS);
    stream->Release();
    EXPECT_EQ(test::Hex(test::ReadBytes(dir / "new")), "01 02 03 04 00 00 00 00 00 00 00 05");
}

// Seeking to 2 and reading four bytes yields 03 04 05 06. The next read finds no bytes left,
// returns EOS, zeroes the value and leaves the position at the end, 6.
TEST(ZVPT_FileByteStream, ReadsSeeksAndReportsTheEnd) {
    TempDir dir;
    test::WriteBytes(dir / "f", Bytes{1, 2, 3, 4, 5, 6});
    auto* stream = new ZVPT_FileByteStream((dir / "f").string(), ZVPT_FILE_MODE_READ);
    std::uint64_t size = 0;
    stream->GetSize(size);
    EXPECT_EQ(size, 6u);
    ASSERT_EQ(stream->Seek(2), ZVPT_SUCCESS);
    std::uint32_t value = 0;
    EXPECT_EQ(stream->ReadUI32(value), ZVPT_SUCCESS);
    EXPECT_EQ(value, 0x03040506u);
    EXPECT_EQ(stream->ReadUI32(value), ZVPT_ERROR_EOS);
    EXPECT_EQ(value, 0u);
    std::uint64_t position = 0;
    stream->Tell(position);
    EXPECT_EQ(position, 6u);
    // A write to a read-only file fails and says so.
    EXPECT_LT(stream->WriteUI32(1), 0);
    stream->Release();
}

TEST(ZVPT_FileByteStream, LastReleaseClosesTheFile) {
    TempDir dir;
    test::WriteBytes(dir / "f", Bytes{1});
    std::size_t before = OpenDescriptorCount();
    auto* stream = new ZVPT_FileByteStream((dir / "f").string(), ZVPT_FILE_MODE_READ);
    // Two references are now held, so the first Release must leave the descriptor open and only
    // the second may close it.
    stream->AddReference();
    EXPECT_EQ(OpenDescriptorCount(), before + 1);
    stream->Release();
    EXPECT_EQ(OpenDescriptorCount(), before + 1);
    stream->Release();
    EXPECT_EQ(OpenDescriptorCount(), before);
}

// Random reads, lent reads, writes and seeks of every size, from single bytes to
// more than the stream's own buffer, against a plain copy of the file's bytes.
TEST(ZVPT_FileByteStream, MixedReadsWritesAndSeeksSeeTheFileAsItIs) {
    TempDir dir;
    // The model holds 1,300,007 bytes, more than two 512 KiB buffers. The pattern i*7%251 repeats
    // only every 251 bytes, so a read from a wrong offset does not match by chance.
    Bytes model(1'300'007);
    for (std::size_t i = 0; i < model.size(); ++i) model[i] = static_cast<std::uint8_t>(i * 7 % 251);
    test::WriteBytes(dir / "f", model);

    // The fixed seed makes every run take the same 300 steps, so a failing step number can be
    // reproduced.
    std::mt19937 random(7);
    // The sizes run from single bytes past the 524288-byte buffer: 700001 can never be lent in
    // place.
    const std::uint32_t sizes[] = {1, 3, 4, 24, 4093, 65536, 300000, 524288, 700001};
    // pick(n) draws from 0 to n inclusive.
    auto pick = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n)(random); };
    auto* stream = new ZVPT_FileByteStream((dir / "f").string(), ZVPT_FILE_MODE_READ_WRITE);
    std::uint64_t position = 0;
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const std::uint32_t n = sizes[pick(std::size(sizes) - 1)];
        // pick(4) gives five cases: 0 and 1 read, 2 writes, 3 lends, and 4 seeks through the
        // default label.
        switch (pick(4)) {
            case 0:
            case 1: {  // read
                Bytes got(n);
                int result = stream->ReadFully(got.data(), n);
                // After a seek past the end, position exceeds the size, so zero bytes are
                // available instead of an unsigned wrap.
                std::uint64_t available = position < model.size() ? model.size() - position : 0;
                if (n <= available) {
                    ASSERT_EQ(result, ZVPT_SUCCESS);
                    ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + static_cast<std::ptrdiff_t>(position)));
                    position += n;
                } else {
                    // A short read returns EOS but still delivers what was there. For example, at
                    // position 1,299,000 a read of 4093 bytes delivers 1007 bytes and leaves the
                    // position at 1,300,007.
                    ASSERT_EQ(result, ZVPT_ERROR_EOS);
                    ASSERT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(available),
                                           model.begin() + static_cast<std::ptrdiff_t>(position)));
                    position += available;
                }
                break;
            }
            case 2: {  // write
                Bytes put(n);
                for (auto& b : put) b = static_cast<std::uint8_t>(pick(255));
                ASSERT_EQ(stream->WriteFully(put.data(), n), ZVPT_SUCCESS);
                // A write after a seek past the end grows the model, and resize fills the gap with
                // zeros, matching the hole that the file reads back as zeros.
                if (model.size() < position + n) model.resize(position + n);
                std::copy(put.begin(), put.end(), model.begin() + static_cast<std::ptrdiff_t>(position));
                position += n;
                break;
            }
            case 3: {  // lent from the stream's buffer, which holds 512 KiB
                const std::uint8_t* data = nullptr;
                int result = stream->ReadInPlace(n, data);
                std::uint64_t available = position < model.size() ? model.size() - position : 0;
                // A loan succeeds only when all n bytes exist and fit the 512 KiB buffer.
                // Otherwise ZVPT_FAILURE leaves the position where it was, which the Tell check
                // below confirms.
                if (n <= available && n <= 524288) {
                    ASSERT_EQ(result, ZVPT_SUCCESS);
                    ASSERT_TRUE(std::equal(data, data + n, model.begin() + static_cast<std::ptrdiff_t>(position)));
                    position += n;
                } else {
                    ASSERT_EQ(result, ZVPT_FAILURE);  // and the position stays
                }
                break;
            }
            default: {  // seek, now and then past the end
                // The target may lie up to 16 bytes past the model's end.
                position = pick(model.size() + 16);
                ASSERT_EQ(stream->Seek(position), ZVPT_SUCCESS);
                break;
            }
        }
        std::uint64_t told = 0;
        // After every step Tell must agree with the model's position, whatever the operation did.
        stream->Tell(told);
        ASSERT_EQ(told, position);
    }
    ASSERT_EQ(stream->Close(false), ZVPT_SUCCESS);
    stream->Release();
    // The whole file must then equal the model, holes and extensions included.
    EXPECT_TRUE(test::ReadBytes(dir / "f") == model);
}

TEST(ZVPT_FileByteStream, BytesWrittenReachTheFileWithoutAClose) {
    TempDir dir;
    auto* stream = new ZVPT_FileByteStream((dir / "f").string(), ZVPT_FILE_MODE_CREATE);
    ASSERT_EQ(stream->WriteUI32(0x0A0B0C0D), ZVPT_SUCCESS);
    // No Close is called: the last Release alone must bring the four bytes to the file.
    stream->Release();
    EXPECT_EQ(test::Hex(test::ReadBytes(dir / "f")), "0A 0B 0C 0D");
}

TEST(ZVPT_FileByteStream, AFullDeviceShowsAtFlushOrClose) {
    // Writes to /dev/full always fail with ENOSPC once they reach the device. Machines without it
    // skip the test.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    auto* stream = new ZVPT_FileByteStream("/dev/full", ZVPT_FILE_MODE_READ_WRITE);
    // The bytes sit in the stdio buffer, so the writes themselves succeed.
    EXPECT_EQ(stream->WriteUI32(1), ZVPT_SUCCESS);
    // The buffered bytes fail only when flushed. Close then reports the same error, and a Flush
    // after Close keeps reporting it.
    EXPECT_EQ(stream->Flush(), ZVPT_ERROR_WRITE);
    EXPECT_EQ(stream->Close(false), ZVPT_ERROR_WRITE);
    EXPECT_EQ(stream->Flush(), ZVPT_ERROR_WRITE);
    stream->Release();
}

}  // namespace
}  // namespace kelm
