/*
 * Checks saving and loading drawings through ZVPTFileHelper. On a save, a builder listener fills
 * the header and the content; on a load, a loader listener is told begin, header, content and end
 * as the file is read and validated. The small helpers build raw atoms with ByteWriter, save the
 * fixed StrokeBuilder drawing to memory or to disk, and read back file names and inode data. The
 * save cases cover write failures at every byte, file-size limits, links, pipes, devices, hard
 * links, read-only folders, saves that overlap and the standard streams. The load cases cover
 * missing parts, oversized images, and reading from disk against reading from memory.
 */
#include "recording/trackfile/ZVPTFileHelper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/io/SafeSaveSeam.h"
#include "recording/trackfile/ZVPTFileBuilderListener.h"
#include "recording/trackfile/ZVPTFileLoaderListener.h"
#include "recording/trackfile/ZVPT_DataAtom.h"
#include "recording/trackfile/ZVPT_DataHeaderAtom.h"
#include "recording/trackfile/ZVPT_File.h"
#include "recording/trackfile/ZVPT_FourCC.h"
#include "recording/trackfile/ZVPT_ImageAtom.h"
#include "recording/trackfile/ZVPT_PenPropertiesAtom.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "recording/trackfile/ZVPT_ZvpcAtom.h"
#include "tests/recording/trackfile/TrackFileTestSupport.h"

namespace kelm {
namespace {

using test::ByteWriter;
using test::Bytes;
using test::MemoryStream;
using test::TempDir;

// Builds a file with a pen text and a number of strokes of 100 points each.
class StrokeBuilder : public ZVPTFileBuilderListener {
public:
    // Stroke s starts at 1000·s ms and holds 100 points at x = p, y = s and time 1000·s + p. Each
    // stroke therefore takes 36 bytes of atom head plus 100 points × 24 bytes = 2436 bytes, and a
    // save of n strokes has a fixed size.
    explicit StrokeBuilder(int strokes, std::u16string penText = u"W=5") : m_strokes(strokes), m_penText(std::move(penText)) {}
    bool OnBuildBegin() override {
        m_log += "begin ";
        return true;
    }
    // An empty pen text leaves out the pen properties atom. Those are the 18 bytes that the size
    // checks of a default StrokeBuilder include and the 96-byte empty save lacks.
    bool OnBuildHeader(ZVPT_DataHeaderAtom* header) override {
        m_log += "header ";
        header->GetFields().constant = 1;
        header->GetFields().zoom = 1.0f;
        if (!m_penText.empty()) header->SetPenPropertiesAtom(std::make_unique<ZVPT_PenPropertiesAtom>(m_penText));
        return true;
    }
    // The strokes are added before m_failContent is checked, so a failing build still hands back a
    // filled container.
    bool OnBuildContent(ZVPT_ZvpcAtom* content) override {
        m_log += "content ";
        for (int s = 0; s < m_strokes; ++s) {
            auto stroke = std::make_unique<ZVPT_StrokeDataAtom>(1000 * s, 0);
            for (int p = 0; p < 100; ++p) {
                stroke->AppendEntry({float(p), float(s), 0.5f, 0, 0, float(1000 * s + p)});
            }
            std::unique_ptr<ZVPT_Atom> atom = std::move(stroke);
            content->AddChild(atom);
        }
        return !m_failContent;
    }
    bool OnBuildEnd() override {
        m_log += "end";
        return true;
    }
    std::string m_log;
    bool m_failContent = false;

private:
    int m_strokes;
    std::u16string m_penText;
};

// Records the order of the callbacks and keeps the last header and content it was given.
class LoadLog : public ZVPTFileLoaderListener {
public:
    void OnLoadBegin() override { m_log += "begin "; }
    void OnLoadHeader(ZVPT_DataHeaderAtom* header) override {
        m_log += "header ";
        m_header = header;
    }
    void OnLoadContent(ZVPT_ZvpcAtom* content) override {
        m_log += "content(" + std::to_string(content->GetChildCount()) + ") ";
        m_content = content;
    }
    void OnLoadEnd() override { m_log += "end"; }
    std::string m_log;
    ZVPT_DataHeaderAtom* m_header = nullptr;
    ZVPT_ZvpcAtom* m_content = nullptr;
};

// A 16-byte file-type atom: size, type, the brand, and a 32-bit 1.
Bytes Ftyp(const char (&brand)[5] = "kelm") { return ByteWriter().U32(16).Type("ftyp").Type(brand).U32(1).Take(); }
// A full "zvph" atom whose body is 52 zero bytes, the float zoom 1.0 and the colour: 72 bytes
// including its head. TheLastHeaderCounts reads the colour back as backgroundColor.
Bytes Header(std::uint32_t colour) {
    return ByteWriter().FullAtom("zvph", ByteWriter().Raw(Bytes(52)).F32(1.0f).U32(colour).Take()).Take();
}
// A content container with no children, which is just its 8-byte head.
Bytes EmptyContent() { return ByteWriter().U32(8).Type("zvpc").Take(); }

// Loads bytes from memory and returns the callbacks that fired. The load's result is stored in
// *result when a pointer is given.
std::string LoadLogOf(const Bytes& bytes, bool* result = nullptr) {
    LoadLog log;
    ZVPTFileHelper helper(nullptr, &log);
    auto stream = MemoryStream(bytes);
    bool loaded = helper.LoadStream(*stream);
    if (result != nullptr) *result = loaded;
    return log.m_log;
}

// The file is 96 bytes: 16 of file type, 72 of header and 8 of empty content.
TEST(ZVPTFileHelper, SavesAndLoadsAnEmptyDrawing) {
    TempDir dir;
    StrokeBuilder builder(0, u"");
    ZVPTFileHelper saver(&builder);
    ASSERT_TRUE(saver.SaveFile((dir / "empty.zvpt").string()));
    EXPECT_EQ(builder.m_log, "begin header content end");
    EXPECT_EQ(std::filesystem::file_size(dir / "empty.zvpt"), 96u);

    LoadLog log;
    ZVPTFileHelper loader(nullptr, &log);
    ASSERT_TRUE(loader.LoadFile((dir / "empty.zvpt").string()));
    EXPECT_EQ(log.m_log, "begin header content(0) end");
    // Only the new file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(ZVPTFileHelper, ValidationStopsAtTheFirstMissingPart) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool result;
        std::string log;
    };
    // A missing or foreign file type, or a missing header, stops the load after begin. A missing
    // content stops it after the header. Unknown atoms after the content are ignored. A trailing
    // "zvph" written as version 2 also stops the load after begin.
    const Case cases[] = {
        {"complete", ByteWriter().Raw(Ftyp()).Raw(Header(1)).Raw(EmptyContent()).Take(), true,
         "begin header content(0) end"},
        {"another brand", ByteWriter().Raw(Ftyp("mp42")).Raw(Header(1)).Raw(EmptyContent()).Take(), false, "begin "},
        {"no file type", ByteWriter().Raw(Header(1)).Raw(EmptyContent()).Take(), false, "begin "},
        {"no header", ByteWriter().Raw(Ftyp()).Raw(EmptyContent()).Take(), false, "begin "},
        {"no content", ByteWriter().Raw(Ftyp()).Raw(Header(1)).Take(), false, "begin header "},
        {"content of another version is no content",
         ByteWriter().Raw(Ftyp()).Raw(Header(1)).Raw(EmptyContent()).FullAtom("zvph", Bytes(60), 2).Take(), false,
         "begin "},
        {"unknown atoms after the content",
         ByteWriter().Raw(Ftyp()).Raw(Header(1)).Raw(EmptyContent()).Atom("junk", {1, 2, 3}).Atom("more", {}).Take(),
         true, "begin header content(0) end"},
        {"empty", {}, false, "begin "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at the opposite of the expected result, so a LoadLogOf that never set it fails
        // the check.
        bool result = !c.result;
        EXPECT_EQ(LoadLogOf(c.bytes, &result), c.log);
        EXPECT_EQ(result, c.result);
    }
}

TEST(ZVPTFileHelper, TheLastHeaderCounts) {
    // Two headers in a row: the load reports the second one, whose colour is 0x222222.
    Bytes bytes = ByteWriter().Raw(Ftyp()).Raw(Header(0x111111)).Raw(Header(0x222222)).Raw(EmptyContent()).Take();
    LoadLog log;
    ZVPTFileHelper helper(nullptr, &log);
    auto stream = MemoryStream(bytes);
    ASSERT_TRUE(helper.LoadStream(*stream));
    ASSERT_NE(log.m_header, nullptr);
    EXPECT_EQ(log.m_header->GetFields().backgroundColor, 0x222222u);
}

TEST(ZVPTFileHelper, LoadingAMissingFileTellsNoListener) {
    // A missing path, an empty path and a folder each fail before any callback. Afterwards the
    // helper has no file, and validating with no file fails too.
    TempDir dir;
    LoadLog log;
    ZVPTFileHelper helper(nullptr, &log);
    EXPECT_FALSE(helper.LoadFile((dir / "missing.zvpt").string()));
    EXPECT_FALSE(helper.LoadFile(""));
    EXPECT_FALSE(helper.LoadFile(dir.Path().string()));
    EXPECT_EQ(log.m_log, "");
    EXPECT_EQ(helper.GetFile(), nullptr);
    EXPECT_FALSE(helper.ValidateFile());
    EXPECT_EQ(log.m_log, "");
}

TEST(ZVPTFileHelper, SavingIntoAMissingFolderWritesNothing) {
    TempDir dir;
    StrokeBuilder builder(1);
    ZVPTFileHelper helper(&builder);
    // The folder is not created, so a save does not make missing folders. An empty path fails as
    // well.
    EXPECT_FALSE(helper.SaveFile((dir / "no-folder" / "a.zvpt").string()));
    EXPECT_FALSE(helper.SaveFile(""));
    EXPECT_FALSE(std::filesystem::exists(dir / "no-folder"));
}

TEST(ZVPTFileHelper, WriteFailuresAtEveryByteAreReported) {
    StrokeBuilder builder(2);
    ZVPTFileHelper helper(&builder);
    ASSERT_TRUE(helper.BuildFile());
    auto full = MemoryStream();
    ASSERT_TRUE(helper.WriteFile(*full));
    const std::size_t size = full->GetData().size();
    // Two strokes with the pen text come to 16 + 72 + 18 + 8 + 2 × (36 + 2400) bytes. A stream
    // that fails after any shorter count must make WriteFile fail.
    ASSERT_EQ(size, 16u + 72 + 18 + 8 + 2 * (36 + 2400));
    for (std::size_t limit = 0; limit < size; ++limit) {
        test::StreamPtr<test::FailingStream> stream(new test::FailingStream(limit));
        EXPECT_FALSE(helper.WriteFile(*stream)) << "fails after " << limit << " bytes";
    }
    // Room for every byte but a failing flush still fails the write. With room and a working
    // flush, the write succeeds.
    test::StreamPtr<test::FailingStream> flushFails(new test::FailingStream(size, true));
    EXPECT_FALSE(helper.WriteFile(*flushFails));
    test::StreamPtr<test::FailingStream> enough(new test::FailingStream(size));
    EXPECT_TRUE(helper.WriteFile(*enough));
}

TEST(ZVPTFileHelper, AFailedSaveLeavesThePreviousFileIntact) {
    TempDir dir;
    const auto path = dir / "drawing.zvpt";
    StrokeBuilder small(1);
    ZVPTFileHelper first(&small);
    ASSERT_TRUE(first.SaveFile(path.string()));
    const Bytes previous = test::ReadBytes(path);

    // The device runs out of room after 64 KiB: every write past it fails.
    struct sigaction ignore {};
    // SIGXFSZ is ignored so that a write past RLIMIT_FSIZE fails with an error instead of ending
    // the process. The old handler and limit are restored right after the save.
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small64k = limit;
    small64k.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small64k), 0);

    // 100 strokes × 2436 bytes, far past the 64 KiB limit.
    StrokeBuilder large(100);  // about 240 KB
    ZVPTFileHelper second(&large);
    bool saved = second.SaveFile(path.string());

    setrlimit(RLIMIT_FSIZE, &limit);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(saved);
    EXPECT_EQ(test::ReadBytes(path), previous);
    // Only the one file is in the folder, so no partial or temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    // With room again the save replaces the file.
    ASSERT_TRUE(second.SaveFile(path.string()));
    EXPECT_GT(std::filesystem::file_size(path), 200000u);
}

TEST(ZVPTFileHelper, ASaveKeepsPermissionsAndFollowsLinks) {
    TempDir dir;
    const auto real = dir / "real.zvpt";
    const auto link = dir / "link.zvpt";
    test::WriteBytes(real, Bytes{1, 2, 3});
    chmod(real.c_str(), 0640);
    std::filesystem::create_symlink(real, link);

    StrokeBuilder builder(1);
    ZVPTFileHelper helper(&builder);
    ASSERT_TRUE(helper.SaveFile(link.string()));
    // The link stays a link. The file it points to gets the new drawing of 16 + 72 + 18 + 8 + 36 +
    // 2400 bytes and keeps its 0640 mode.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::file_size(real), 16u + 72 + 18 + 8 + 36 + 2400);
    struct stat info {};
    stat(real.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The bytes a save writes for the drawing of StrokeBuilder(strokes).
Bytes SavedBytes(int strokes) {
    StrokeBuilder builder(strokes);
    ZVPTFileHelper helper(&builder);
    auto memory = MemoryStream();
    // A failed build or write gives empty bytes, which no saved file can equal.
    if (!helper.BuildFile() || !helper.WriteFile(*memory)) return {};
    return memory->GetData();
}

bool Save(const std::filesystem::path& path, int strokes = 1) {
    StrokeBuilder builder(strokes);
    ZVPTFileHelper helper(&builder);
    return helper.SaveFile(path.string());
}

struct stat StatOf(const std::filesystem::path& path) {
    struct stat info {};
    // Uses lstat, so a link is described itself and not the file it points to.
    lstat(path.c_str(), &info);
    return info;
}

std::vector<std::string> NamesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// What a rename would replace by another file is written in place, and never
// waits: the pipe or device stays what it is, every name of a file sees the new
// bytes, and a link that points nowhere yet leads to the new file.
TEST(ZVPTFileHelper, SavingKeepsWhatIsNotAPlainFile) {
    TempDir dir;
    const Bytes expected = SavedBytes(1);

    const auto pipe = dir / "pipe.zvpt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Without a reader the save fails at once; with one, the pipe takes the
    // bytes (fewer than its buffer holds) and the test reads them afterwards.
    EXPECT_FALSE(Save(pipe));
    // O_NONBLOCK lets the reader open with no writer waiting. The read asks for one byte more than
    // expected, to show that nothing extra came.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(Save(pipe));
    Bytes fromPipe(expected.size() + 1);
    EXPECT_EQ(read(reader, fromPipe.data(), fromPipe.size()), static_cast<ssize_t>(expected.size()));
    close(reader);
    fromPipe.resize(expected.size());
    EXPECT_EQ(fromPipe, expected);
    EXPECT_TRUE(S_ISFIFO(StatOf(pipe).st_mode));

    const auto device = dir / "null.zvpt";
    std::filesystem::create_symlink("/dev/null", device);
    // A link to /dev/null, and /dev/null itself, both take the save. The device stays a character
    // device and the link stays a link.
    EXPECT_TRUE(Save(device));
    EXPECT_TRUE(Save("/dev/null"));
    EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));
    EXPECT_TRUE(std::filesystem::is_symlink(device));

    const auto first = dir / "first.zvpt";
    const auto second = dir / "second.zvpt";
    // A 100,000-byte file with a second hard link. Saving through the second name rewrites the one
    // inode in place, so the first name sees exactly the new, shorter drawing.
    test::WriteBytes(first, Bytes(100000, 7));
    std::filesystem::create_hard_link(first, second);
    const ino_t inode = StatOf(first).st_ino;
    EXPECT_TRUE(Save(second));
    EXPECT_EQ(test::ReadBytes(first), expected);
    EXPECT_EQ(StatOf(first).st_ino, inode);
    EXPECT_EQ(StatOf(second).st_ino, inode);

    const auto dangling = dir / "dangling.zvpt";
    // The link's target does not exist yet. The save creates later.zvpt and keeps the link.
    std::filesystem::create_symlink("later.zvpt", dangling);
    EXPECT_TRUE(Save(dangling));
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(test::ReadBytes(dir / "later.zvpt"), expected);

    const auto loop = dir / "loop.zvpt";
    // A link to itself cannot be resolved, so the save fails and the link stays. A folder cannot
    // be saved over either.
    std::filesystem::create_symlink("loop.zvpt", loop);
    EXPECT_FALSE(Save(loop));
    EXPECT_TRUE(std::filesystem::is_symlink(loop));

    const auto folder = dir / "folder.zvpt";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(Save(folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // The names show that no temporary file was left beside any of them.
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"dangling.zvpt", "first.zvpt", "folder.zvpt",
                                                             "later.zvpt", "loop.zvpt", "null.zvpt", "pipe.zvpt",
                                                             "second.zvpt"}));
}

// A plain file is replaced by a new one that keeps its owner and mode; names as
// long as names can be work, new and replaced.
TEST(ZVPTFileHelper, AReplacedFileKeepsOwnerModeAndName) {
    TempDir dir;
    const Bytes expected = SavedBytes(1);
    // A 255-character name is saved first with two strokes, then replaced by a one-stroke drawing.
    // The content must equal the one-stroke save exactly, with no tail left from the longer file.
    const auto longName = dir / std::string(255, 'n');
    EXPECT_TRUE(Save(longName, 2));
    EXPECT_TRUE(Save(longName));
    EXPECT_EQ(test::ReadBytes(longName), expected);

    const auto path = dir / "owned.zvpt";
    test::WriteBytes(path, Bytes{1, 2, 3});
    // Only root can change a file's owner, so owner and group are set and checked only when
    // running as root.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
    }
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    const ino_t before = StatOf(path).st_ino;
    EXPECT_TRUE(Save(path));
    const struct stat after = StatOf(path);
    EXPECT_NE(after.st_ino, before);  // replaced, not rewritten
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    if (root) {
        EXPECT_EQ(after.st_uid, 1234u);
        EXPECT_EQ(after.st_gid, 5678u);
    }
    EXPECT_EQ(test::ReadBytes(path), expected);
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{std::string(255, 'n'), "owned.zvpt"}));
}

// A writable file in a folder that takes no new files is written in place; a
// user who may write neither gets false and the file as it was. Run as an
// unprivileged user, since permissions do not apply to root.
TEST(ZVPTFileHelper, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
    TempDir dir;
    const auto folder = dir / "read-only";
    std::filesystem::create_directory(folder);
    const auto writable = folder / "writable.zvpt";
    const auto locked = folder / "locked.zvpt";
    test::WriteBytes(writable, Bytes{1, 2, 3});
    test::WriteBytes(locked, Bytes{4, 5, 6});
    const unsigned user = test::UnprivilegedUid();
    // writable.zvpt is given to the unprivileged user id the child saves run as, so that user may
    // write it. It may not write the 0444 locked.zvpt, nor add files to the 0555 folder.
    ASSERT_EQ(chown(writable.c_str(), user, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(writable.c_str(), 0644), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    // The outer folder is made searchable by all, so the child can reach the inner folder.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

    // A child result of 0 means the save returned true; 1 means it returned false.
    EXPECT_EQ(test::RunInChild([&] { return Save(writable) ? 0 : 1; }, true), 0);
    EXPECT_EQ(test::RunInChild([&] { return Save(locked) ? 0 : 1; }, true), 1);
    // Gives write permission back before the results are read and the names listed.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(test::ReadBytes(writable), SavedBytes(1));
    EXPECT_EQ(test::ReadBytes(locked), (Bytes{4, 5, 6}));
    EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"locked.zvpt", "writable.zvpt"}));
}

// Two hosts save one drawing with two names at once: the one with 400
// strokes runs whole while the one with 40 has the file open. The file is
// then the 40-stroke drawing alone, with nothing of the other after it.
TEST(ZVPTFileHelper, TwoSavesOfAHardLinkedDrawingAtOnceLeaveOneWholeDrawing) {
    TempDir dir;
    const auto first = dir / "first.zvpt";
    const auto second = dir / "second.zvpt";
    ASSERT_TRUE(Save(first, 1));
    std::filesystem::create_hard_link(first, second);
    bool overlapped = false;
    int other = -1;
    io::seam::InPlaceHooks hooks;
    // The first time the in-place save reaches Opened, a child saves 400 strokes through the
    // second name. overlapped is set before the child starts, so the hook acts only once.
    hooks.onStage = [&](io::seam::InPlaceStage stage) {
        if (stage != io::seam::InPlaceStage::Opened || overlapped) return;
        overlapped = true;
        other = test::RunInChild([&] { return Save(second, 400) ? 0 : 1; });
    };
    io::seam::SetInPlaceHooks(hooks);
    // first is hard-linked, so this save writes in place and passes through the hook.
    const bool saved = Save(first, 40);
    io::seam::SetInPlaceHooks({});
    EXPECT_TRUE(overlapped);
    EXPECT_EQ(other, 0);
    EXPECT_TRUE(saved);
    const Bytes bytes = test::ReadBytes(second);
    // The file must equal the 40-stroke save byte for byte. Any tail of the longer 400-stroke
    // drawing left after it would change the size.
    EXPECT_EQ(bytes.size(), SavedBytes(40).size());
    EXPECT_TRUE(bytes == SavedBytes(40));
}

// A save past the file-size limit fails before it writes, so the limit's
// signal never ends the process: the previous file stays, and no temporary one.
TEST(ZVPTFileHelper, ASavePastTheFileSizeLimitFailsAndLeavesNothingBehind) {
    TempDir dir;
    const auto path = dir / "drawing.zvpt";
    ASSERT_TRUE(Save(path));
    const Bytes previous = test::ReadBytes(path);
    // The child puts back SIGXFSZ's default action, which ends a process that writes past the
    // limit, and limits files to 64 KiB. A result of 1 means Save returned false, so the process
    // was not ended by the signal.
    const int outcome = test::RunInChild([&] {
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
        return Save(path, 100) ? 0 : 1;
    });
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(test::ReadBytes(path), previous);
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"drawing.zvpt"});
}

TEST(ZVPTFileHelper, AFileStaysReadableWhileItsAtomsReferToIt) {
    TempDir dir;
    const auto path = dir / "unknown.zvpt";
    // The junk atom is 11 bytes, 8 of head and 3 of data, and it ends the file.
    Bytes bytes = ByteWriter().Raw(Ftyp()).Raw(Header(1)).Raw(EmptyContent()).Atom("junk", {9, 8, 7}).Take();
    test::WriteBytes(path, bytes);
    ZVPTFileHelper helper;
    ASSERT_TRUE(helper.LoadFile(path.string()));
    // The file is replaced meanwhile; the loaded atoms still read the old bytes.
    StrokeBuilder builder(0);
    ZVPTFileHelper saver(&builder);
    // The path is replaced by an empty drawing while the first helper still holds its loaded file.
    // Writing the junk atom must still give the old last 11 bytes.
    ASSERT_TRUE(saver.SaveFile(path.string()));
    auto copy = MemoryStream();
    ASSERT_EQ(helper.GetFile()->GetChild(ZVPT_FourCC("junk"), 0)->Write(*copy), ZVPT_SUCCESS);
    EXPECT_EQ(copy->GetData(), Bytes(bytes.end() - 11, bytes.end()));
}

// A background image of more than 64 MiB is not read into memory: the atom
// stays in the file as an unknown one, and the drawing loads without an image.
// The files are sparse, so the test writes almost nothing.
TEST(ZVPTFileHelper, BackgroundImagesBeyondTheCapStayUnread) {
    TempDir dir;
    const std::uint64_t cap = ZVPT_ImageAtom::kMaxImageBytes;
    for (std::uint64_t n : {cap, cap + 1, std::uint64_t{2} << 30}) {
        SCOPED_TRACE(n);
        const auto path = dir / "image.zvpt";
        // The image atom is 20 bytes of head (size, type, a 32-bit word and the 64-bit length)
        // plus n bytes of data. The header around it adds 72 bytes.
        const std::uint64_t imageAtom = 20 + n;
        Bytes head = ByteWriter()
                         .Raw(Ftyp())
                         .U32(static_cast<std::uint32_t>(72 + imageAtom)).Type("zvph").U32(0x01000000)
                         .Raw(Bytes(60))
                         .U32(static_cast<std::uint32_t>(imageAtom)).Type("zvpi").U32(0x01000000).U64(n)
                         .Take();
        test::WriteBytes(path, head);
        // resize_file extends the file with zeros from a hole, so the n image bytes take almost no
        // disk space. The empty content is appended after them.
        std::filesystem::resize_file(path, head.size() + n);
        {
            std::FILE* file = std::fopen(path.c_str(), "ab");
            ASSERT_NE(file, nullptr);
            const Bytes content = EmptyContent();
            std::fwrite(content.data(), 1, content.size(), file);
            std::fclose(file);
        }
        LoadLog log;
        ZVPTFileHelper helper(nullptr, &log);
        ASSERT_TRUE(helper.LoadFile(path.string()));
        EXPECT_EQ(log.m_log, "begin header content(0) end");
        ZVPT_ImageAtom* image = log.m_header->GetImageAtom();
        // An image exactly at the cap is read. One byte more leaves the atom unread, so it is the
        // header's only child.
        if (n <= cap) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetData().GetDataSize(), n);
        } else {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(log.m_header->GetChildCount(), 1u);
        }
    }
    ZVPT_ImageAtom atom;
    const Bytes tooMany(cap + 1);
    // SetData refuses more than the cap with ZVPT_ERROR_OUT_OF_RANGE and leaves the atom's data
    // empty.
    EXPECT_EQ(atom.SetData(tooMany.data(), tooMany.size()), ZVPT_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(atom.GetData().GetDataSize(), 0u);
}

// A file read from the disk, through the stream's own buffer, gives the tree its
// bytes give from memory: the fixtures, and a file larger than the buffer whose
// unknown atom straddles it and is copied back from the file.
TEST(ZVPTFileHelper, FilesLoadAsTheirBytesDo) {
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const char* name : {"rich.zvpt", "count-huge.zvpt", "nan-values.zvpt", "short-atoms.zvpt", "reread-640.zvpt",
                             "size0-12.zvpt", "size1-12.zvpt", "other-brand.zvpt", "short-header-71.zvpt"}) {
        inputs.emplace_back(name, test::ReadBytes(test::DataPath(name)));
    }
    ByteWriter large;
    large.Raw(Ftyp()).Raw(Header(1));
    ByteWriter content;
    // Forty 1000-point strokes of 36 + 24,000 bytes each, with a 700,000-byte unknown atom after
    // the 21st stroke. Written back, the whole file must equal its own bytes.
    for (int s = 0; s < 40; ++s) {
        content.U32(36 + 24 * 1000).Type("zvpk").U32(0x01000000).U64(std::uint64_t(s)).U64(0).U32(1).U32(1000);
        for (int p = 0; p < 1000; ++p) content.F32(float(p)).F32(float(s)).F32(0.5f).F32(0).F32(0).F32(float(p));
        if (s == 20) content.Atom("junk", Bytes(700000, 0x5A));
    }
    large.U32(static_cast<std::uint32_t>(8 + content.Get().size())).Type("zvpc").Raw(content.Get());
    Bytes largeBytes = large.Take();
    inputs.emplace_back("large", largeBytes);
    // The 21 strokes before the unknown atom end near byte 504,852, so a cut at 800,001 bytes ends
    // inside that atom.
    inputs.emplace_back("large, cut", Bytes(largeBytes.begin(), largeBytes.begin() + 800001));

    TempDir dir;
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(bytes.empty());
        test::WriteBytes(dir / "f", bytes);
        ZVPTFileHelper fromFile;
        ZVPTFileHelper fromMemory;
        auto stream = MemoryStream(bytes);
        const bool loaded = fromMemory.LoadStream(*stream);
        // Loading from disk must succeed or fail as loading from memory does. Both must then write
        // back the same bytes with the same result.
        EXPECT_EQ(fromFile.LoadFile((dir / "f").string()), loaded);
        ASSERT_NE(fromFile.GetFile(), nullptr);
        auto a = MemoryStream();
        auto b = MemoryStream();
        EXPECT_EQ(fromFile.GetFile()->WriteAtoms(*a), fromMemory.GetFile()->WriteAtoms(*b));
        EXPECT_TRUE(a->GetData() == b->GetData());
        if (name == "large") {
            EXPECT_TRUE(a->GetData() == bytes);
        }
    }
}

TEST(ZVPTFileHelper, ABuilderThatCannotFillTheContentFailsTheSave) {
    TempDir dir;
    const auto path = dir / "kept.zvpt";
    test::WriteBytes(path, Bytes{4, 5, 6});
    StrokeBuilder builder(2);
    builder.m_failContent = true;
    ZVPTFileHelper helper(&builder);
    EXPECT_FALSE(helper.SaveFile(path.string()));
    // The log has no "end", so OnBuildEnd is not called after the content fails. The old file
    // keeps its bytes, and the helper is left with no file.
    EXPECT_EQ(builder.m_log, "begin header content ");
    EXPECT_EQ(test::ReadBytes(path), (Bytes{4, 5, 6}));
    EXPECT_EQ(helper.GetFile(), nullptr);
}

// Points a standard descriptor at a file for the lifetime of the object.
class RedirectedDescriptor {
public:
    // dup keeps a copy of the original descriptor, and dup2 puts the opened file in its place. The
    // destructor restores the original and closes the copy.
    RedirectedDescriptor(int fd, const std::filesystem::path& path, int flags) : m_fd(fd), m_saved(dup(fd)) {
        int file = open(path.c_str(), flags, 0644);
        dup2(file, fd);
        close(file);
    }
    ~RedirectedDescriptor() {
        dup2(m_saved, m_fd);
        close(m_saved);
    }

private:
    int m_fd;
    int m_saved;
};

TEST(ZVPTFileHelper, SavesToStandardOutputAndLoadsFromStandardInput) {
    TempDir dir;
    const auto path = dir / "piped.zvpt";
    StrokeBuilder builder(2);
    ZVPTFileHelper saver(&builder);
    {
        // Flushes stdout before the swap, so text buffered earlier does not land in the file.
        std::fflush(stdout);
        RedirectedDescriptor out(STDOUT_FILENO, path, O_WRONLY | O_CREAT | O_TRUNC);
        // The names "-stdout" and "-stdin" stand for the standard streams, not for files of those
        // names.
        ASSERT_TRUE(saver.SaveFile("-stdout"));
    }
    // Two strokes with the pen text: 16 + 72 + 18 + 8 + 2 × 2436 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 16u + 72 + 18 + 8 + 2 * 2436);
    {
        RedirectedDescriptor in(STDIN_FILENO, path, O_RDONLY);
        // Clears end-of-file and error flags that stdin may carry from earlier use.
        std::clearerr(stdin);
        LoadLog log;
        ZVPTFileHelper loader(nullptr, &log);
        EXPECT_TRUE(loader.LoadFile("-stdin"));
        EXPECT_EQ(log.m_log, "begin header content(2) end");
    }
}

TEST(ZVPTFileHelper, ABuiltFileIsFileTypeHeaderContent) {
    StrokeBuilder builder(3);
    ZVPTFileHelper helper(&builder);
    ASSERT_TRUE(helper.BuildFile());
    ZVPT_File* file = helper.GetFile();
    // The built file holds exactly the file type, the header and the content, in that order.
    ASSERT_EQ(file->GetChildCount(), 3u);
    auto* item = file->GetChildren().GetFirstItem();
    EXPECT_EQ(item->m_value->GetType(), ZVPT_ATOM_TYPE_FTYP);
    EXPECT_EQ(item->m_next->m_value, file->GetDataHeader());
    EXPECT_EQ(item->m_next->m_next->m_value, file->GetContent());
    // The content is its 8-byte head plus 3 strokes of 2436 bytes each.
    EXPECT_EQ(file->GetContent()->GetSize(), 8u + 3 * 2436);
    // A second build starts afresh.
    ASSERT_TRUE(helper.BuildFile());
    EXPECT_EQ(helper.GetFile()->GetChildCount(), 3u);
}

}  // namespace
}  // namespace kelm
