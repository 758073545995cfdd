#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pens/KELMPen.h"
#include "pens/PenType.h"
#include "platform/gfx/ImageCodec.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "tests/platform/gfx/HostileImages.h"
#include "tests/platform/io/PathKinds.h"
#include "tests/view/ViewTestHelpers.h"
#include "view/testing/ViewTestRig.h"

namespace kelm {
namespace {

using Bytes = std::vector<std::uint8_t>;

using io::test::ReadBytes;
using io::test::WriteBytes;

std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

std::uint64_t Be64(const Bytes& b, std::size_t at) { return (std::uint64_t{Be32(b, at)} << 32) | Be32(b, at + 4); }

void Put32(Bytes* b, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) b->push_back(static_cast<std::uint8_t>(v >> shift));
}

void Put64(Bytes* b, std::uint64_t v) {
    Put32(b, static_cast<std::uint32_t>(v >> 32));
    Put32(b, static_cast<std::uint32_t>(v));
}

void PutType(Bytes* b, const char* type) { b->insert(b->end(), type, type + 4); }

// The header's field offsets in a file written by the system: 'ftyp' (16
// bytes), then 'zvph' whose fields start 12 bytes in.
constexpr std::size_t kFields = 16 + 12;
constexpr std::size_t kFirstSave = kFields + 0;
constexpr std::size_t kSaveTime = kFields + 8;
constexpr std::size_t kMoveX = kFields + 44;

// A file by hand: 'ftyp' of the brand, a 'zvph' with the fields and the
// children's bytes, and a 'zvpc' with the content's bytes.
struct HandFile {
    std::string brand = "kelm";
    std::uint32_t canvasWidth = 0;
    std::uint32_t canvasHeight = 0;
    std::int32_t moveX = 0;
    std::int32_t moveY = 0;
    std::uint32_t zoomBits = 0x3F800000;  // 1.0
    std::uint32_t background = 0xFFFFFFFF;
    Bytes headerChildren;
    Bytes content;
    bool withContent = true;

    Bytes Build() const {
        Bytes b;
        Put32(&b, 16);
        PutType(&b, "ftyp");
        PutType(&b, brand.c_str());
        Put32(&b, 1);
        Put32(&b, static_cast<std::uint32_t>(72 + headerChildren.size()));
        PutType(&b, "zvph");
        Put32(&b, 0x01000000);
        Put64(&b, 11);
        Put64(&b, 12);
        Put32(&b, 1);
        Put64(&b, 0);
        Put32(&b, 400);
        Put32(&b, 300);
        Put32(&b, canvasWidth);
        Put32(&b, canvasHeight);
        Put32(&b, static_cast<std::uint32_t>(moveX));
        Put32(&b, static_cast<std::uint32_t>(moveY));
        Put32(&b, zoomBits);
        Put32(&b, background);
        b.insert(b.end(), headerChildren.begin(), headerChildren.end());
        if (withContent) {
            Put32(&b, static_cast<std::uint32_t>(8 + content.size()));
            PutType(&b, "zvpc");
            b.insert(b.end(), content.begin(), content.end());
        }
        return b;
    }
};

// A 'zvpi' with the bytes as its image and an empty text.
Bytes ImageAtom(const Bytes& image) {
    Bytes b;
    Put32(&b, static_cast<std::uint32_t>(20 + image.size()));
    PutType(&b, "zvpi");
    Put32(&b, 0x01000000);
    Put64(&b, image.size());
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

std::unique_ptr<gfx::Bitmap> Gradient(int w, int h) {
    auto image = gfx::Bitmap::Create(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image->Row(y)[x] = gfx::MakeARGB(255, static_cast<std::uint8_t>(2 * x), static_cast<std::uint8_t>(3 * y),
                                             static_cast<std::uint8_t>(x + y));
        }
    }
    return image;
}

Bytes Pixels(const gfx::Bitmap& bitmap) {
    const std::uint8_t* p = bitmap.Scan0();
    return Bytes(p, p + static_cast<std::size_t>(bitmap.Stride()) * static_cast<std::size_t>(bitmap.GetHeight()));
}

// Everything of a drawing that a failed load must leave alone.
struct Snapshot {
    explicit Snapshot(WritingView& view)
        : canvas(Pixels(view.GetCanvasLayer()->GetBitmap())),
          strokes(view.ListStrokeIdsText()),
          background(view.GetBackgroundImage()),
          backgroundColor(view.GetBackgroundColor()),
          firstSave(view.GetFirstSaveTime()),
          savedZoom(view.GetSavedZoom()),
          savedMoveX(view.GetSavedMoveX()),
          canvasWidth(view.GetCanvasWidth()),
          penText(view.GetSelectedPen()->GetProperties()->ToString()),
          currentPenText(view.GetCurrentPenText()) {}
    bool operator==(const Snapshot&) const = default;
    Bytes canvas;
    std::string strokes;
    const gfx::Image* background;
    gfx::ARGB backgroundColor;
    std::uint64_t firstSave;
    float savedZoom;
    float savedMoveX;
    int canvasWidth;
    std::string penText;
    std::string currentPenText;
};

class WritingViewTrackFile : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // A drawing with a pen change, three strokes, a background image with its
    // source text and a background colour; saves happen at `now`.
    void Draw(ViewTestRig& rig) {
        rig.view.SetWallClock([this] { return now; });
        rig.view.SelectPen(kPenTypeChinese);
        rig.view.SetBackgroundColor(0xFFF8F0E0);
        ASSERT_TRUE(rig.view.SetBackgroundImage(Gradient(120, 80)));
        rig.view.SetBackgroundSourceText("pictures/\xE5\xB1\xB1.png");
        rig.Line(50, 50, 300, 80, 20, 0.7f);
        rig.Line(60, 200, 320, 150, 20, 0.4f, 2);
        rig.Line(100, 100, 110, 250, 10, 0.9f);
    }

    io::test::TempDir dir;
    std::uint64_t now = 1700000000;
};

TEST_F(WritingViewTrackFile, SaveThenOpenInANewViewGivesTheSameDrawing) {
    ViewTestRig a;
    Draw(a);
    ASSERT_TRUE(a.view.SaveFile(Path("a.kelm")));

    // The file keeps pen settings, not pen types: the host picks the pen.
    ViewTestRig b;
    b.view.SetWallClock([this] { return now; });
    b.view.SelectPen(kPenTypeChinese);
    ASSERT_TRUE(b.view.OpenFile(Path("a.kelm")));

    // The loaded history is redrawn: the picture of the saving view's redraw.
    const Bytes loadedCanvas = Pixels(b.view.GetCanvasLayer()->GetBitmap());
    a.view.RedrawFromHistory();
    EXPECT_TRUE(loadedCanvas == Pixels(a.view.GetCanvasLayer()->GetBitmap()));
    const std::vector<StrokeId> ids = a.view.ListStrokeIds(), loaded = b.view.ListStrokeIds();
    ASSERT_EQ(loaded.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(loaded[i].cursorId, ids[i].cursorId);
        EXPECT_EQ(b.view.GetStrokeTrackText(-1, loaded[i].actionId), a.view.GetStrokeTrackText(-1, ids[i].actionId));
    }
    EXPECT_EQ(b.view.GetBackgroundColor(), 0xFFF8F0E0u);
    EXPECT_EQ(b.view.GetBackgroundSourceText(), a.view.GetBackgroundSourceText());
    EXPECT_EQ(b.view.GetCurrentPenText(), a.view.GetCurrentPenText());
    EXPECT_EQ(b.view.GetSelectedPen()->GetProperties()->ToString(), a.view.GetCurrentPenText());
    ASSERT_NE(b.view.GetBackgroundImage(), nullptr);
    EXPECT_EQ(b.view.GetImageOffsetX(), a.view.GetImageOffsetX());
    EXPECT_FALSE(b.view.GetRecorder()->CanRedo());  // the file's last action is current

    // Saved again, the file is the same to the byte: the image's JPEG too.
    ASSERT_TRUE(b.view.SaveFile(Path("b.kelm")));
    const Bytes aBytes = ReadBytes(Path("a.kelm")), bBytes = ReadBytes(Path("b.kelm"));
    ASSERT_EQ(bBytes.size(), aBytes.size());
    for (std::size_t i = 0; i < aBytes.size(); ++i) ASSERT_EQ(bBytes[i], aBytes[i]) << "at " << i << " of " << aBytes.size();
    // And once more after a round through a third view.
    ViewTestRig c;
    c.view.SetWallClock([this] { return now; });
    c.view.SelectPen(kPenTypeChinese);
    ASSERT_TRUE(c.view.OpenFile(Path("b.kelm")));
    ASSERT_TRUE(c.view.SaveFile(Path("c.kelm")));
    EXPECT_EQ(ReadBytes(Path("c.kelm")), ReadBytes(Path("a.kelm")));
    // The background is the file's image as decoded.
    const Bytes file = ReadBytes(Path("c.kelm"));
    EXPECT_EQ(Pixels(*c.view.GetBackgroundImage()), Pixels(*b.view.GetBackgroundImage()));
    ASSERT_GT(file.size(), 100u);
}

TEST_F(WritingViewTrackFile, SavingOrOpeningAfterDrawStrokeShowsTheWholePicture) {
    ViewTestRig a;
    Draw(a);
    a.view.RedrawFromHistory();
    const Bytes whole = Pixels(a.view.GetCanvasLayer()->GetBitmap());
    const StrokeId first = a.view.ListStrokeIds().front();

    ASSERT_EQ(a.view.DrawStroke(-1, first.actionId), 0);
    ASSERT_FALSE(Pixels(a.view.GetCanvasLayer()->GetBitmap()) == whole);
    ASSERT_TRUE(a.view.SaveFile(Path("a.kelm")));
    EXPECT_TRUE(Pixels(a.view.GetCanvasLayer()->GetBitmap()) == whole);

    // A view showing one stroke of its own opens the file's whole picture.
    ViewTestRig b;
    Draw(b);
    ASSERT_EQ(b.view.DrawStroke(-1, b.view.ListStrokeIds().back().actionId), 0);
    ASSERT_TRUE(b.view.OpenFile(Path("a.kelm")));
    EXPECT_TRUE(Pixels(b.view.GetCanvasLayer()->GetBitmap()) == whole);
}

TEST_F(WritingViewTrackFile, TheFirstSaveTimeIsKeptAcrossSavesAndLoads) {
    ViewTestRig a;
    a.view.SetWallClock([this] { return now; });
    EXPECT_EQ(a.view.GetFirstSaveTime(), 0u);
    ASSERT_TRUE(a.view.SaveFile(Path("1.kelm")));
    now += 60;
    ASSERT_TRUE(a.view.SaveFile(Path("2.kelm")));
    const Bytes first = ReadBytes(Path("1.kelm")), second = ReadBytes(Path("2.kelm"));
    EXPECT_EQ(Be64(first, kFirstSave), 1700000000u);
    EXPECT_EQ(Be64(first, kSaveTime), 1700000000u);
    EXPECT_EQ(Be64(second, kFirstSave), 1700000000u);
    EXPECT_EQ(Be64(second, kSaveTime), 1700000060u);

    ViewTestRig b;
    b.view.SetWallClock([this] { return now; });
    ASSERT_TRUE(b.view.OpenFile(Path("2.kelm")));
    EXPECT_EQ(b.view.GetFirstSaveTime(), 1700000000u);
    now += 60;
    ASSERT_TRUE(b.view.SaveFile(Path("3.kelm")));
    EXPECT_EQ(Be64(ReadBytes(Path("3.kelm")), kFirstSave), 1700000000u);
}

TEST_F(WritingViewTrackFile, ASavedMoveIsTruncatedTowardZero) {
    ViewTestRig a;
    ASSERT_TRUE(a.view.SetSavedMove(-150.7f, 20.9f));
    ASSERT_TRUE(a.view.SaveFile(Path("m.kelm")));
    const Bytes file = ReadBytes(Path("m.kelm"));
    EXPECT_EQ(static_cast<std::int32_t>(Be32(file, kMoveX)), -150);
    EXPECT_EQ(static_cast<std::int32_t>(Be32(file, kMoveX + 4)), 20);
    ViewTestRig b;
    ASSERT_TRUE(b.view.OpenFile(Path("m.kelm")));
    EXPECT_EQ(b.view.GetSavedMoveX(), -150.0f);
    EXPECT_EQ(b.view.GetMoveX(), -150.0f);  // the redraw restores the saved state
}

TEST_F(WritingViewTrackFile, AStrokeUndoneBeforeSavingIsNotInTheFile) {
    ViewTestRig a;
    Draw(a);
    a.view.SetDataFlag(a.view.GetDataFlag() & ~kDataFlagGroupUndo);
    a.view.Undo();
    ASSERT_EQ(a.view.ListStrokeIds().size(), 2u);
    ASSERT_TRUE(a.view.SaveFile(Path("u.kelm")));
    ViewTestRig b;
    b.view.SelectPen(kPenTypeChinese);
    ASSERT_TRUE(b.view.OpenFile(Path("u.kelm")));
    EXPECT_EQ(b.view.ListStrokeIds().size(), 2u);
    EXPECT_TRUE(Pixels(b.view.GetCanvasLayer()->GetBitmap()) == Pixels(a.view.GetCanvasLayer()->GetBitmap()));
}

TEST_F(WritingViewTrackFile, AFileWithoutPenTextOrImageKeepsThePenAndTheBackground) {
    ViewTestRig rig;
    rig.view.SelectPen(kPenTypeChinese);
    rig.view.GetSelectedPen()->GetProperties()->SetValue("W", "33");  // told to the view
    const std::string pen = rig.view.GetSelectedPen()->GetProperties()->ToString();
    ASSERT_TRUE(rig.view.SetBackgroundImage(Gradient(50, 50)));
    const gfx::Image* background = rig.view.GetBackgroundImage();
    HandFile file;
    file.background = 0xFF102030;
    WriteBytes(Path("plain.kelm"), file.Build());
    ASSERT_TRUE(rig.view.OpenFile(Path("plain.kelm")));
    EXPECT_EQ(rig.view.GetSelectedPen()->GetProperties()->ToString(), pen);
    EXPECT_EQ(rig.view.GetBackgroundImage(), background);
    EXPECT_EQ(rig.view.GetBackgroundColor(), 0xFF102030u);
    EXPECT_TRUE(rig.view.ListStrokeIds().empty());
}

TEST_F(WritingViewTrackFile, BothAreRefusedInPlaybackMode) {
    ViewTestRig a;
    Draw(a);
    ASSERT_TRUE(a.view.SaveFile(Path("a.kelm")));
    ViewTestRig rig;
    rig.Line(20, 20, 200, 200);
    rig.view.OnStatusChanged(1);
    const Snapshot before(rig.view);
    EXPECT_FALSE(rig.view.OpenFile(Path("a.kelm")));
    EXPECT_FALSE(rig.view.SaveFile(Path("p.kelm")));
    EXPECT_FALSE(std::filesystem::exists(Path("p.kelm")));
    EXPECT_TRUE(Snapshot(rig.view) == before);
}

TEST_F(WritingViewTrackFile, TruncatedFilesFailWithoutChangingTheDrawing) {
    ViewTestRig a;
    Draw(a);
    ASSERT_TRUE(a.view.SaveFile(Path("a.kelm")));
    const Bytes whole = ReadBytes(Path("a.kelm"));
    const std::size_t header = 16 + Be32(whole, 16);
    ViewTestRig rig;
    rig.view.SetBackgroundColor(0xFF203040);
    rig.Line(20, 20, 200, 200);
    const Snapshot before(rig.view);
    for (std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{16}, std::size_t{40}, std::size_t{87},
                            header - 1, header, header + 4, header + 7, (header + whole.size()) / 2,
                            whole.size() - 1}) {
        WriteBytes(Path("cut.kelm"), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_FALSE(rig.view.OpenFile(Path("cut.kelm"))) << cut;
        EXPECT_TRUE(Snapshot(rig.view) == before) << cut;
    }
    EXPECT_FALSE(rig.view.OpenFile(Path("missing.kelm")));
    EXPECT_TRUE(Snapshot(rig.view) == before);
}

// A file opened in a larger control puts the image where it lay under the
// file's strokes.
TEST_F(WritingViewTrackFile, TheImageLiesUnderTheFilesInkInALargerView) {
    ViewTestRig small(400, 300);
    ASSERT_TRUE(small.view.SetBackgroundImage(Gradient(200, 100)));
    small.view.SelectPen(kPenTypeChinese);
    small.Line(120, 140, 280, 160);
    ASSERT_TRUE(small.view.SaveFile(Path("small.kelm")));
    const gfx::Rect ink = InkBounds(small.view);
    const int overX = ink.X - small.view.GetImageOffsetX();
    const int overY = ink.Y - small.view.GetImageOffsetY();

    for (const auto& [width, height] : {std::pair{800, 600}, std::pair{300, 200}}) {
        ViewTestRig other(width, height);
        other.view.SelectPen(kPenTypeChinese);  // the file keeps no pen kind
        ASSERT_TRUE(other.view.OpenFile(Path("small.kelm")));
        const gfx::Rect opened = InkBounds(other.view);
        ASSERT_GT(opened.Width, 100) << width;
        EXPECT_EQ(opened.Width, ink.Width) << width;
        EXPECT_EQ(opened.X - other.view.GetImageOffsetX(), overX) << width;
        EXPECT_EQ(opened.Y - other.view.GetImageOffsetY(), overY) << width;
    }
}

TEST_F(WritingViewTrackFile, HostileHeadersAreHeldToSoundValues) {
    ViewTestRig rig;
    ASSERT_TRUE(rig.view.SetBackgroundImage(Gradient(50, 50)));
    const gfx::Image* background = rig.view.GetBackgroundImage();
    // The kept image lies centred in the stored canvas, where the file's
    // strokes were drawn over it; without a sound stored size, in the canvas.
    struct Case {
        const char* name;
        std::function<void(HandFile&)> make;
        int canvasWidth;
        int imageOffsetX;
    } cases[] = {
        {"huge canvas", [](HandFile& f) { f.canvasWidth = f.canvasHeight = 0xFFFFFFFF; }, 400, 175},
        {"canvas above the pixel limit", [](HandFile& f) { f.canvasWidth = f.canvasHeight = 70000; }, 400, 175},
        {"canvas a side past the limit", [](HandFile& f) { f.canvasWidth = 32768, f.canvasHeight = 100; }, 400, 175},
        {"canvas over the pixel budget", [](HandFile& f) { f.canvasWidth = 32767, f.canvasHeight = 8193; }, 400, 175},
        {"larger canvas", [](HandFile& f) { f.canvasWidth = 640, f.canvasHeight = 480; }, 640, 295},
        {"smaller canvas", [](HandFile& f) { f.canvasWidth = f.canvasHeight = 100; }, 640, 25},
        {"not a number zoom", [](HandFile& f) { f.zoomBits = 0x7FC00000; }, 640, 295},
        {"extreme move",
         [](HandFile& f) {
             f.moveX = std::numeric_limits<std::int32_t>::min();
             f.moveY = std::numeric_limits<std::int32_t>::max();
         },
         640, 295},
        {"undecodable image", [](HandFile& f) { f.headerChildren = ImageAtom({0xFF, 0xD8, 0xFF, 0x00, 0x01}); }, 640,
         295},
        {"an image of a flood of scans",
         [](HandFile& f) { f.headerChildren = ImageAtom(gfx::test::MakeJpegScanFlood(64, 64, false, 1000)); }, 640, 295},
        {"a long strip", [](HandFile& f) { f.canvasWidth = 32767, f.canvasHeight = 64; }, 32767, 16358},
    };
    for (const Case& c : cases) {
        HandFile file;
        c.make(file);
        WriteBytes(Path("h.kelm"), file.Build());
        EXPECT_TRUE(rig.view.OpenFile(Path("h.kelm"))) << c.name;
        EXPECT_EQ(rig.view.GetCanvasWidth(), c.canvasWidth) << c.name;
        EXPECT_EQ(rig.view.GetBackgroundImage(), background) << c.name;
        EXPECT_TRUE(std::isfinite(rig.view.GetZoom())) << c.name;
        EXPECT_EQ(rig.view.GetImageOffsetX(), c.imageOffsetX) << c.name;
    }
}

TEST_F(WritingViewTrackFile, AnotherBrandFailsWithoutChangingTheDrawing) {
    ViewTestRig rig;
    rig.Line(20, 20, 200, 200);
    const Snapshot before(rig.view);
    HandFile file;
    file.brand = "mp42";
    file.background = 0xFF000000;
    WriteBytes(Path("brand.kelm"), file.Build());
    EXPECT_FALSE(rig.view.OpenFile(Path("brand.kelm")));
    HandFile noContent;
    noContent.withContent = false;
    noContent.canvasWidth = 800;
    noContent.canvasHeight = 800;
    noContent.background = 0xFF000000;
    WriteBytes(Path("nocontent.kelm"), noContent.Build());
    EXPECT_FALSE(rig.view.OpenFile(Path("nocontent.kelm")));
    EXPECT_TRUE(Snapshot(rig.view) == before);
}

}  // namespace
}  // namespace kelm
