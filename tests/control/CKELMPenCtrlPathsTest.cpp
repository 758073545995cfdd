// Every kind of path a page's script can name, through the control's
// automation: what SaveFile, SaveImage and OpenFile answer, and what they leave
// behind. Each call runs in a child process of its own that a blocked call
// could not hold for ever (it ends by SIGALRM, which fails the case).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/SafeArray.h"
#include "platform/gfx/ImageCodec.h"
#include "tests/control/ControlHost.h"
#include "tests/platform/io/PathKinds.h"
#include "tests/platform/gfx/PeakMemory.h"

namespace kelm {
namespace {

using namespace testing;
namespace id = dispid;
namespace fst = io::test;
using fst::Bytes;
using fst::PathKind;
using fst::PathUnderTest;

// How many strokes the control's drawing holds.
int StrokeCount(ControlHost& host) { return std::stoi(AsText(host.Call(id::ListStrokeId))); }

// A control with a drawing of two strokes in an activated window.
struct DrawnControl {
    DrawnControl() {
        host.Activate(300, 200);
        DrawLine(host, 40, 60, 200, 60);
        DrawLine(host, 40, 120, 200, 140);
        EXPECT_EQ(StrokeCount(host), 2);
    }
    ControlHost host;
};

bool SaveFile(ControlHost& host, const std::string& path) {
    return host.Call(id::SaveFile, {Variant(path)}).boolVal == VARIANT_TRUE;
}
bool OpenFile(ControlHost& host, const std::string& path) {
    return host.Call(id::OpenFile, {Variant(path)}).boolVal == VARIANT_TRUE;
}
bool SaveImage(ControlHost& host, const std::string& path, LONG width = 0, LONG height = 0) {
    return host.Call(id::SaveImage, {Variant(LONG{0}), Variant(LONG{0}), Variant(width), Variant(height),
                                     Variant(SHORT{1}), Variant(LONG{0}), Variant(path)})
               .boolVal == VARIANT_TRUE;
}

// The track file and the PNG the drawing saves as, made once.
struct GoodFiles {
    Bytes trackFile;
    Bytes png;
};
const GoodFiles& Good() {
    static const GoodFiles files = [] {
        fst::TempDir dir;
        DrawnControl control;
        EXPECT_TRUE(SaveFile(control.host, (dir / "good.zvpt").string()));
        EXPECT_TRUE(SaveImage(control.host, (dir / "good.png").string()));
        return GoodFiles{fst::ReadBytes((dir / "good.zvpt").string()), fst::ReadBytes((dir / "good.png").string())};
    }();
    return files;
}

// Two saves of the same drawing differ only in their times (of saving, of the
// strokes): the same size, and a track file's type.
bool SameTrackFile(const Bytes& a, const Bytes& b) {
    static const std::string kType = "ftypkelm";
    return a.size() == b.size() && a.size() > 12 && std::equal(kType.begin(), kType.end(), a.begin() + 4);
}

// Old content that a failed save must leave: a file of the other kind, so a
// success is told from a failure by the bytes.
struct Operation {
    const char* name;
    bool writes;
    std::function<bool(ControlHost&, const std::string&)> run;
    // True when the bytes now at the path are what the operation writes.
    std::function<bool(const Bytes&)> wrote;
};

const std::vector<Operation>& Operations() {
    static const std::vector<Operation> operations = {
        {"SaveFile", true, SaveFile, [](const Bytes& b) { return SameTrackFile(b, Good().trackFile); }},
        {"SaveImage", true, [](ControlHost& h, const std::string& p) { return SaveImage(h, p); },
         [](const Bytes& b) { return b == Good().png; }},
        {"OpenFile", false, OpenFile, nullptr},
    };
    return operations;
}

// Runs the operation on a fresh control in a child; 1 for TRUE, 0 for FALSE,
// else how the child ended.
int RunOperation(const Operation& op, const PathUnderTest& made, const std::filesystem::path& workingDir) {
    return fst::RunInChild(
        [&] {
            if (::chdir(workingDir.c_str()) != 0) return 97;
            DrawnControl control;
            return op.run(control.host, made.path) ? 1 : 0;
        },
        made.unprivileged, 30);
}

// What every kind of path gives each operation. A save that succeeds leaves
// the node what it was (a link stays a link, two names stay one file) with
// exactly the new bytes where the old ones lay; everything that fails leaves
// the node and its bytes as they were. Standard-stream names are refused for
// the track file (a page must not block the window on the host's input) and
// are plain relative names for an image.
TEST(CKELMPenCtrlPaths, EveryKindOfPathForEveryOperation) {
    ASSERT_FALSE(Good().trackFile.empty());
    ASSERT_FALSE(Good().png.empty());
    struct Expected {
        PathKind kind;
        bool saves;  // SaveFile and SaveImage
        bool opens;  // OpenFile
    };
    const Expected table[] = {
        {PathKind::Plain, true, true},
        {PathKind::Symlink, true, true},
        {PathKind::DanglingSymlink, true, false},
        {PathKind::HardLink, true, true},
        {PathKind::ReadOnlyFolder, true, true},
        {PathKind::FifoWithoutReader, false, false},
        {PathKind::DeviceNode, false, false},
        {PathKind::Folder, false, false},
        {PathKind::StandardStream, false, false},
        {PathKind::Missing, true, false},
    };
    for (const Operation& op : Operations()) {
        for (const Expected& e : table) {
            SCOPED_TRACE(std::string(op.name) + " of " + fst::NameOf(e.kind));
            fst::TempDir dir;
            // Saves replace a file of the other kind; OpenFile reads a good track file.
            const Bytes& before = !op.writes ? Good().trackFile : op.wrote(Good().png) ? Good().trackFile : Good().png;
            const PathUnderTest made = fst::MakePath(e.kind, dir.Path(), before, op.writes);
            const std::string snapshot = fst::Snapshot(made);
            bool expected = op.writes ? e.saves : e.opens;
            if (e.kind == PathKind::StandardStream && std::string(op.name) == "SaveImage") expected = true;
            EXPECT_EQ(RunOperation(op, made, dir.Path()), expected ? 1 : 0);
            if (!op.writes || !expected) {
                EXPECT_EQ(fst::Snapshot(made), snapshot);
                continue;
            }
            const std::string written = e.kind == PathKind::StandardStream ? (dir / made.path).string() : made.contentPath;
            EXPECT_TRUE(op.wrote(fst::ReadBytes(written)));
            if (made.path != made.contentPath && e.kind != PathKind::StandardStream) {
                EXPECT_EQ(fst::Describe(made.path).substr(0, 4), snapshot.substr(0, 4));
                EXPECT_TRUE(op.wrote(fst::ReadBytes(made.path)));
            }
        }
    }
}

// Devices that could answer a read for ever are refused at once, and the
// standard-stream name does not read the host's standard input.
TEST(CKELMPenCtrlPaths, OpenFileReadsNoDeviceAndNoStandardInput) {
    fst::TempDir dir;
    const int code = fst::RunInChild([&] {
        int fds[2];
        if (::pipe(fds) != 0) return 90;
        ::dup2(fds[0], STDIN_FILENO);  // a standard input that never ends
        DrawnControl control;
        for (const char* path : {"/dev/urandom", "/dev/zero", "-stdin", "/dev/stdin"}) {
            if (OpenFile(control.host, path)) return 1;
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
}

// On a full device (a small tmpfs) neither a PNG nor a track file that is
// written over loses a byte, be it replaced or, having two names, written in
// place; nothing is left behind.
TEST(CKELMPenCtrlPaths, AFullDeviceKeepsThePreviousFiles) {
    const Bytes png = Good().png;
    const Bytes track = Good().trackFile;
    const int code = fst::RunOnSmallTmpfs(200 * 1024, [&](const std::filesystem::path& root) {
        const PathUnderTest image = fst::MakePath(PathKind::Plain, root, png, true);
        const PathUnderTest linked = fst::MakePath(PathKind::HardLink, root, track, true);
        fst::FillDevice(root);
        ControlHost host;
        host.Activate(600, 400);
        for (int i = 0; i < 40; ++i) DrawLine(host, 10.0f + i * 12, 20, 30.0f + i * 12, 380, 30);
        EXPECT_EQ(StrokeCount(host), 40);
        int failures = 0;
        failures += SaveImage(host, image.path) ? 1 : 0;
        failures += SaveFile(host, linked.path) ? 1 : 0;
        failures += fst::ReadBytes(image.path) == png ? 0 : 1;
        failures += fst::ReadBytes(linked.path) == track && fst::ReadBytes(linked.contentPath) == track ? 0 : 1;
        int names = 0;
        for (const auto& entry : std::filesystem::directory_iterator(root)) names += entry.path().empty() ? 0 : 1;
        failures += names == 4 ? 0 : 1;  // filler, plain, first, second
        return failures;
    });
    if (code == fst::kCannotMount) GTEST_SKIP() << "this machine cannot mount a small tmpfs in a private namespace";
    EXPECT_EQ(code, 0);
}

// Past the process's file-size limit a save answers FALSE and the process goes
// on (it is not ended by the limit's signal); the previous files keep their bytes.
TEST(CKELMPenCtrlPaths, TheFileSizeLimitFailsTheSaveAndKeepsThePreviousFiles) {
    fst::TempDir dir;
    const PathUnderTest image = fst::MakePath(PathKind::Plain, dir.Path(), Good().png, true);
    const PathUnderTest linked = fst::MakePath(PathKind::HardLink, dir.Path(), Good().trackFile, true);
    const int code = fst::RunInChild([&] {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        DrawnControl control;
        return (SaveImage(control.host, image.path) ? 1 : 0) + (SaveFile(control.host, linked.path) ? 2 : 0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fst::ReadBytes(image.path), Good().png);
    EXPECT_EQ(fst::ReadBytes(linked.path), Good().trackFile);
    EXPECT_EQ(fst::ReadBytes(linked.contentPath), Good().trackFile);
}

Variant ByteArray(const Bytes& bytes) {
    Variant v;
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(v.parray, &data);
    std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(v.parray);
    return v;
}

// A canvas or an exported region past the picture limits (32767 a side, 256
// Mpixel) is refused, and the drawing stays as it was; a size within them is
// taken.
TEST(CKELMPenCtrlPaths, CanvasesAndRegionsPastThePictureLimitsAreRefused) {
    DrawnControl control;
    ControlHost& host = control.host;
    const LONG width = AsLong(host.Get(id::CanvasWidth));
    const LONG height = AsLong(host.Get(id::CanvasHeight));
    fst::TempDir dir;
    ASSERT_TRUE(SaveImage(host, (dir / "before.png").string()));
    for (auto [w, h] : {std::pair<LONG, LONG>{32768, 32768}, {32768, 64}, {64, 32768}, {32767, 8193}, {8193, 32767}}) {
        host.Call(id::SetCanvasSize, {Variant(w), Variant(h)});
        EXPECT_EQ(AsLong(host.Get(id::CanvasWidth)), width) << w << "x" << h;
        EXPECT_EQ(AsLong(host.Get(id::CanvasHeight)), height) << w << "x" << h;
    }
    ASSERT_TRUE(SaveImage(host, (dir / "after.png").string()));
    EXPECT_EQ(fst::ReadBytes((dir / "after.png").string()), fst::ReadBytes((dir / "before.png").string()));
    EXPECT_FALSE(SaveImage(host, (dir / "wide.png").string(), 32768, 10));
    EXPECT_EQ(fst::Describe((dir / "wide.png").string()), "missing");
    host.Call(id::SetCanvasSize, {Variant(LONG{1000}), Variant(LONG{700})});
    EXPECT_EQ(AsLong(host.Get(id::CanvasWidth)), 1000);
}

// A long scroll: a side may be as long as the graphics library's surfaces
// take, 32767 pixels, for the canvas, an image and an exported region.
TEST(CKELMPenCtrlPaths, LongStripsAreTaken) {
    DrawnControl control;
    ControlHost& host = control.host;
    for (auto [w, h] : {std::pair<LONG, LONG>{20000, 800}, {32767, 64}, {64, 32767}}) {
        host.Call(id::SetCanvasSize, {Variant(w), Variant(h)});
        EXPECT_EQ(AsLong(host.Get(id::CanvasWidth)), w) << w << "x" << h;
        EXPECT_EQ(AsLong(host.Get(id::CanvasHeight)), h) << w << "x" << h;
    }
    fst::TempDir dir;
    for (auto [w, h] : {std::pair<LONG, LONG>{32767, 10}, {10, 32767}}) {
        const std::string path = (dir / "strip.png").string();
        ASSERT_TRUE(SaveImage(host, path, w, h)) << w << "x" << h;
        const auto strip = gfx::LoadImageFromFile(path);
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->GetWidth(), w);
        EXPECT_EQ(strip->GetHeight(), h);
    }
    // A strip as background image grows the canvas to its length.
    auto picture = gfx::Bitmap::Create(32767, 64);
    Bytes png;
    for (const gfx::ImageCodecInfo& info : gfx::GetImageEncoders()) {
        if (info.MimeType == "image/png") gfx::SaveImageToBytes(*picture, info.ClassId, nullptr, &png);
    }
    host.Call(id::SetCanvasSize, {Variant(LONG{300}), Variant(LONG{200})});
    EXPECT_EQ(host.Call(id::LoadPicture, {ByteArray(png)}).boolVal, VARIANT_TRUE);
    EXPECT_EQ(AsLong(host.Get(id::CanvasWidth)), 32767);
    EXPECT_EQ(AsLong(host.Get(id::CanvasHeight)), 200);
}

// The resident memory a LoadPicture of the bytes adds in a fresh control, the
// host's array included. In playback mode the view refuses the decoded image,
// so what is measured is the array and the decode alone.
long LoadPicturePeakKiB(const Bytes& bytes) {
    return gfx::test::ChildPeakKiB([&] {
        ControlHost host;
        host.Activate(300, 200);
        host.Call(id::FillColor, {Variant(LONG{10}), Variant(LONG{10}), Variant(ULONG{0xFF0000FF})});
        host.Put(id::WritingMode, Variant(SHORT{3}));
        Variant array = ByteArray(bytes);
        // By reference, so that the test's own argument list copies no bytes.
        Variant byRef;
        byRef.vt = VT_VARIANT | VT_BYREF;
        byRef.pvarVal = &array;
        const bool refused = host.Call(id::LoadPicture, {byRef}).boolVal == VARIANT_FALSE;
        byRef.vt = VT_EMPTY;
        host.Call(id::TrackStop);
        win::PumpMessages();
        // A setup that failed in the child measures nothing.
        return refused && !::testing::Test::HasFailure();
    });
}

// LoadPicture decodes the host's array where it lies. The same picture as an
// uncompressed BMP and as a small PNG costs the same but for the array itself:
// a copy of the array would show as twice its size.
TEST(CKELMPenCtrlPaths, LoadPictureReadsTheHostsArrayInPlace) {
    if (!gfx::test::kResidentSizesMeanSomething) GTEST_SKIP() << "resident sizes mean nothing under a sanitizer";
    constexpr int kSide = 2048;
    auto picture = gfx::Bitmap::Create(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) picture->Row(y)[x] = 0xFF000000u | std::uint32_t((x / 64) * 131 + (y / 64) * 7);
    }
    Bytes bmp;
    Bytes png;
    for (const gfx::ImageCodecInfo& info : gfx::GetImageEncoders()) {
        if (info.MimeType == "image/bmp") gfx::SaveImageToBytes(*picture, info.ClassId, nullptr, &bmp);
        if (info.MimeType == "image/png") gfx::SaveImageToBytes(*picture, info.ClassId, nullptr, &png);
    }
    picture.reset();
    ASSERT_GT(bmp.size(), std::size_t{kSide} * kSide * 4);
    ASSERT_LT(png.size(), bmp.size() / 20);
    const long fromBmp = LoadPicturePeakKiB(bmp);
    const long fromPng = LoadPicturePeakKiB(png);
    ASSERT_GT(fromBmp, 0);
    ASSERT_GT(fromPng, 0);
    const double arrayKiB = double(bmp.size() - png.size()) / 1024;
    EXPECT_LE(double(fromBmp - fromPng), 1.25 * arrayKiB)
        << fromBmp << " KiB from the BMP, " << fromPng << " KiB from the PNG, " << arrayKiB << " KiB more array";
}

}  // namespace
}  // namespace kelm
