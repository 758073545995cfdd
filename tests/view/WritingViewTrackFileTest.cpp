#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pens/KELMPen.h"
#include "pens/PenType.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/PictureLimits.h"
#include "recording/ActionSetPen.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/trackfile/ZVPT_ImageAtom.h"
#include "tests/platform/gfx/HostileImages.h"
#include "tests/platform/gfx/PeakMemory.h"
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
constexpr std::size_t kCanvasWidth = kFields + 36;
constexpr std::size_t kMoveX = kFields + 44;

// A file the system wrote, with the canvas size its header stores rewritten,
// as a corrupted or hand-edited file has it.
Bytes WithStoredCanvas(Bytes file, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t stored[] = {width, height};
    for (int i = 0; i < 2; ++i) {
        for (int b = 0; b < 4; ++b) file[kCanvasWidth + 4 * i + b] = static_cast<std::uint8_t>(stored[i] >> (24 - 8 * b));
    }
    return file;
}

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
          savedMoveY(view.GetSavedMoveY()),
          canvasWidth(view.GetCanvasWidth()),
          canvasHeight(view.GetCanvasHeight()),
          imageOffsetX(view.GetImageOffsetX()),
          imageOffsetY(view.GetImageOffsetY()),
          canUndo(view.GetRecorder()->CanUndo()),
          canRedo(view.GetRecorder()->CanRedo()),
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
    float savedMoveY;
    int canvasWidth;
    int canvasHeight;
    int imageOffsetX;
    int imageOffsetY;
    bool canUndo;
    bool canRedo;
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

TEST_F(WritingViewTrackFile, TruncatedFilesFailAndKeepTheDrawing) {
    ViewTestRig a;
    Draw(a);
    a.view.SetBackgroundColor(0xFF10A040);
    ASSERT_TRUE(a.view.SaveFile(Path("a.kelm")));
    const Bytes whole = ReadBytes(Path("a.kelm"));
    const std::size_t header = 16 + Be32(whole, 16);
    // Cut before the header's end, a file changes nothing.
    ViewTestRig rig;
    rig.view.SetBackgroundColor(0xFF203040);
    rig.Line(20, 20, 200, 200);
    const Snapshot before(rig.view);
    for (std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{16}, std::size_t{40}, std::size_t{87},
                            header - 1}) {
        WriteBytes(Path("cut.kelm"), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_FALSE(rig.view.OpenFile(Path("cut.kelm"))) << cut;
        EXPECT_TRUE(Snapshot(rig.view) == before) << cut;
    }
    EXPECT_FALSE(rig.view.OpenFile(Path("missing.kelm")));
    EXPECT_TRUE(Snapshot(rig.view) == before);

    // Cut after it, the content is lost: the header is applied over the
    // drawing the view has, which stays.
    for (std::size_t cut : {header, header + 4, header + 7, (header + whole.size()) / 2, whole.size() - 1}) {
        ViewTestRig other;
        other.Line(20, 20, 200, 200);
        const std::string strokes = other.view.ListStrokeIdsText();
        const Bytes canvas = Pixels(other.view.GetCanvasLayer()->GetBitmap());
        WriteBytes(Path("cut.kelm"), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_FALSE(other.view.OpenFile(Path("cut.kelm"))) << cut;
        EXPECT_EQ(other.view.GetBackgroundColor(), 0xFF10A040u) << cut;
        EXPECT_EQ(other.view.ListStrokeIdsText(), strokes) << cut;
        EXPECT_TRUE(Pixels(other.view.GetCanvasLayer()->GetBitmap()) == canvas) << cut;
    }
}

// A file with a header but no content has its header applied: the image, the
// selected pen's settings, the first-save time, the saved move and zoom and
// the background colour. The history, and the ink drawn from it, stay.
TEST_F(WritingViewTrackFile, AHeaderWithoutContentIsAppliedOverTheHistory) {
    ViewTestRig a;
    Draw(a);
    a.view.SetBackgroundColor(0xFF10A040);
    a.view.GetSelectedPen()->GetProperties()->SetValue("hardness", "0.25");  // told to the view
    const std::string penText = a.view.GetCurrentPenText();
    ASSERT_NE(penText.find("H=0.250"), std::string::npos);
    ASSERT_TRUE(a.view.SetSavedMove(-20.0f, 30.0f));
    ASSERT_TRUE(a.view.SetSavedZoom(2.0f));
    ASSERT_TRUE(a.view.SaveFile(Path("a.kelm")));
    const Bytes whole = ReadBytes(Path("a.kelm"));
    const std::size_t header = 16 + Be32(whole, 16);
    WriteBytes(Path("header.kelm"), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(header)));

    ViewTestRig b;
    b.view.SelectPen(kPenTypeChinese);
    b.Line(20, 20, 200, 200);
    b.Line(40, 220, 300, 60);
    const std::string strokes = b.view.ListStrokeIdsText();
    const std::string track = b.view.GetStrokeTrackText(-1, b.view.ListStrokeIds().back().actionId);
    const Bytes canvas = Pixels(b.view.GetCanvasLayer()->GetBitmap());
    const int canvasWidth = b.view.GetCanvasWidth();

    EXPECT_FALSE(b.view.OpenFile(Path("header.kelm")));
    EXPECT_EQ(b.view.GetBackgroundColor(), 0xFF10A040u);
    ASSERT_NE(b.view.GetBackgroundImage(), nullptr);
    EXPECT_EQ(b.view.GetBackgroundImage()->GetWidth(), 120);
    EXPECT_EQ(b.view.GetBackgroundSourceText(), a.view.GetBackgroundSourceText());
    EXPECT_EQ(b.view.GetSelectedPen()->GetProperties()->ToString(), penText);
    EXPECT_EQ(b.view.GetFirstSaveTime(), now);
    EXPECT_EQ(b.view.GetSavedMoveX(), -20.0f);
    EXPECT_EQ(b.view.GetSavedMoveY(), 30.0f);
    EXPECT_EQ(b.view.GetSavedZoom(), 2.0f);
    EXPECT_EQ(b.view.GetZoom(), 2.0f);
    // The history as it was, and no redraw of it.
    EXPECT_EQ(b.view.ListStrokeIdsText(), strokes);
    EXPECT_EQ(b.view.GetStrokeTrackText(-1, b.view.ListStrokeIds().back().actionId), track);
    EXPECT_EQ(b.view.GetCanvasWidth(), canvasWidth);
    EXPECT_TRUE(Pixels(b.view.GetCanvasLayer()->GetBitmap()) == canvas);
    EXPECT_TRUE(b.view.GetRecorder()->CanUndo());

    // A header without children keeps the pen and the image.
    const gfx::Image* image = b.view.GetBackgroundImage();
    HandFile bare;
    bare.withContent = false;
    bare.background = 0xFF000000;
    WriteBytes(Path("bare.kelm"), bare.Build());
    EXPECT_FALSE(b.view.OpenFile(Path("bare.kelm")));
    EXPECT_EQ(b.view.GetBackgroundColor(), 0xFF000000u);
    EXPECT_EQ(b.view.GetBackgroundImage(), image);
    EXPECT_EQ(b.view.GetSelectedPen()->GetProperties()->ToString(), penText);
    EXPECT_EQ(b.view.GetFirstSaveTime(), 11u);
    EXPECT_EQ(b.view.ListStrokeIdsText(), strokes);

    // The view shows the header's view state, and the next stroke records the
    // file's pen settings before it, as after any view or pen change.
    EXPECT_EQ(b.view.GetZoom(), 1.0f);
    EXPECT_EQ(b.view.GetMoveX(), 0.0f);
    b.Line(60, 60, 120, 90);
    StrokeActionHistroy& history = b.view.GetHistory();
    ASSERT_GE(history.GetCount(), 2u);
    const auto* setPen = ActionAs<ActionSetPen>(history.GetAction(history.GetCount() - 2));
    ASSERT_NE(setPen, nullptr);
    EXPECT_EQ(setPen->GetText(), penText);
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

// Every stroke's points in canvas pixels.
std::vector<std::vector<float>> Tracks(const WritingView& view) {
    std::vector<std::vector<float>> tracks;
    for (const StrokeId& id : view.ListStrokeIds()) tracks.push_back(view.GetStrokeTrack(id.cursorId, id.actionId));
    return tracks;
}

// Every stroke's points, as offsets from the background image's corner.
std::vector<std::vector<float>> TracksOnImage(const WritingView& view) {
    std::vector<std::vector<float>> tracks;
    for (const StrokeId& id : view.ListStrokeIds()) {
        std::vector<float> track = view.GetStrokeTrack(id.cursorId, id.actionId);
        for (std::size_t i = 0; i + 1 < track.size(); i += 2) {
            track[i] -= static_cast<float>(view.GetImageOffsetX());
            track[i + 1] -= static_cast<float>(view.GetImageOffsetY());
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

// What the live view reports of its drawing, which saving must leave alone.
std::string Geometry(const WritingView& view) {
    std::string out;
    for (const StrokeId& id : view.ListStrokeIds()) out += view.GetStrokeTrackText(id.cursorId, id.actionId) + "\n";
    for (int value : {view.GetCanvasX(), view.GetCanvasY(), view.GetCanvasWidth(), view.GetCanvasHeight(),
                      view.GetImageOffsetX(), view.GetImageOffsetY()}) {
        out += std::to_string(value) + " ";
    }
    return out + std::to_string(view.GetSavedMoveX()) + " " + std::to_string(view.GetSavedMoveY());
}

// However the window, the canvas origin and the canvas size moved the canvas
// under a drawing over an image, with undo and redo between, the saved
// drawing opens in a fresh view of the final size with every stroke where it
// lay on its image.
TEST_F(WritingViewTrackFile, StrokesKeepTheirPlaceOnTheImageThroughResizesSaveAndOpen) {
    using Step = std::function<void(ViewTestRig&)>;
    const auto window = [](int w, int h) -> Step { return [=](ViewTestRig& r) { r.view.OnSize(w, h); }; };
    const auto origin = [](int x, int y) -> Step { return [=](ViewTestRig& r) { r.view.SetCanvasOrigin(x, y); }; };
    const auto canvas = [](int w, int h) -> Step {
        return [=](ViewTestRig& r) { ASSERT_TRUE(r.view.ResizeCanvas(w, h)); };
    };
    const Step undo = [](ViewTestRig& r) { r.view.Undo(); };
    const Step redo = [](ViewTestRig& r) { r.view.Redo(); };
    const Step stroke = [](ViewTestRig& r) { r.Line(350, 300, 450, 320, 10, 0.6f); };
    const Step pan = [](ViewTestRig& r) {
        r.view.SetDataFlag(r.view.GetDataFlag() | kDataFlagRecordView);
        r.view.MoveCanvas(30, -20);  // recorded
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // The live canvas holds every stroke, so its redrawn ink can be compared.
        bool inkOnCanvas;
        // The canvas origin is the one a view of this size gives its canvas:
        // the opened drawing then also sits where it was in the view.
        bool centredOrigin;
        // A file can hold it: no stored canvas within the picture limits holds
        // the live canvas with an image that lies far off it at its centre.
        bool saves = true;
    } cases[] = {
        {"window narrower then wider", {window(400, 300), window(900, 300)}, true, true},
        {"pan recorded, stroke, window narrower then wider", {pan, stroke, window(400, 300), window(900, 300)}, true,
         true},
        {"origin moved then window grown", {origin(-37, 15), window(1000, 700)}, true, true},
        {"canvas set larger, odd sides", {canvas(1201, 903)}, true, true},
        {"canvas set smaller", {canvas(501, 401)}, true, false},
        {"canvas larger then smaller, undo and redo between",
         {stroke, canvas(1300, 1000), undo, canvas(650, 450), redo}, true, false},
        {"window shrunk, stroke, origin moved, canvas set, window grown, undo, redo",
         {window(500, 400), stroke, origin(20, -30), canvas(900, 700), undo, window(1100, 800), redo}, true, true},
        {"canvas set below the image", {canvas(150, 80)}, false, false},
        {"origin moved out, then canvas set", {origin(-4000, 0), canvas(900, 600)}, false, true},
        {"origin moved far out, then canvas set", {origin(-40000, 0), canvas(900, 600)}, false, true, false},
    };

    ViewTestRig reference(800, 600);
    ASSERT_TRUE(reference.view.SetBackgroundImage(Gradient(200, 100)));
    reference.view.SelectPen(kPenTypeChinese);
    reference.Line(314, 276, 420, 330, 20, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewTestRig live(800, 600);
        live.view.SetWallClock([this] { return now; });
        ASSERT_TRUE(live.view.SetBackgroundImage(Gradient(200, 100)));
        live.view.SelectPen(kPenTypeChinese);
        live.Line(314, 276, 420, 330, 20, 0.5f);
        for (const Step& step : c.steps) step(live);
        live.view.RedrawFromHistory();
        const gfx::Rect liveInk = InkBounds(live.view);
        const auto liveTracks = TracksOnImage(live.view);
        const std::string geometry = Geometry(live.view);
        const Bytes before = {1, 2, 3};
        WriteBytes(Path("r.kelm"), before);
        ASSERT_EQ(live.view.SaveFile(Path("r.kelm")), c.saves);
        EXPECT_EQ(Geometry(live.view), geometry);
        if (!c.saves) {
            EXPECT_EQ(ReadBytes(Path("r.kelm")), before);
            continue;
        }

        ViewTestRig opened(live.view.GetViewWidth(), live.view.GetViewHeight());
        opened.view.SetWallClock([this] { return now; });
        opened.view.SelectPen(kPenTypeChinese);
        ASSERT_TRUE(opened.view.OpenFile(Path("r.kelm")));
        const auto openedTracks = TracksOnImage(opened.view);
        ASSERT_EQ(openedTracks.size(), liveTracks.size());
        for (std::size_t s = 0; s < liveTracks.size(); ++s) {
            ASSERT_EQ(openedTracks[s].size(), liveTracks[s].size());
            for (std::size_t i = 0; i < liveTracks[s].size(); ++i) {
                ASSERT_NEAR(openedTracks[s][i], liveTracks[s][i], 1e-3) << "stroke " << s << " value " << i;
            }
        }
        const gfx::Rect ink = InkBounds(opened.view);
        ASSERT_GT(ink.Width, 0);
        const int inkX = ink.X - opened.view.GetImageOffsetX(), inkY = ink.Y - opened.view.GetImageOffsetY();
        if (liveTracks.size() == 1) {
            // The one stroke lies on the image as it does where nothing moved.
            const gfx::Rect expected = InkBounds(reference.view);
            EXPECT_EQ(inkX, expected.X - reference.view.GetImageOffsetX());
            EXPECT_EQ(inkY, expected.Y - reference.view.GetImageOffsetY());
        }
        if (c.inkOnCanvas) {
            EXPECT_EQ(inkX, liveInk.X - live.view.GetImageOffsetX());
            EXPECT_EQ(inkY, liveInk.Y - live.view.GetImageOffsetY());
            EXPECT_EQ(ink.Width, liveInk.Width);
            EXPECT_EQ(ink.Height, liveInk.Height);
        }
        if (c.centredOrigin) {
            const StrokeId first = live.view.ListStrokeIds().front();
            const std::vector<float> a = live.view.GetStrokeTrack(first.cursorId, first.actionId);
            const std::vector<float> b =
                opened.view.GetStrokeTrack(first.cursorId, opened.view.ListStrokeIds().front().actionId);
            float liveX = a[0], liveY = a[1], openedX = b[0], openedY = b[1];
            live.view.MapCanvasToView(&liveX, &liveY);
            opened.view.MapCanvasToView(&openedX, &openedY);
            EXPECT_NEAR(openedX, liveX, 1e-3);
            EXPECT_NEAR(openedY, liveY, 1e-3);
        }
        // Where the opened canvas is the stored one, its image lies centred:
        // saved again, the file is the same.
        const Bytes file = ReadBytes(Path("r.kelm"));
        if (Be32(file, kCanvasWidth) == static_cast<std::uint32_t>(opened.view.GetCanvasWidth()) &&
            Be32(file, kCanvasWidth + 4) == static_cast<std::uint32_t>(opened.view.GetCanvasHeight())) {
            ASSERT_TRUE(opened.view.SaveFile(Path("again.kelm")));
            EXPECT_TRUE(ReadBytes(Path("again.kelm")) == file);
        }
    }
}

TEST_F(WritingViewTrackFile, HostileHeadersAreHeldToSoundValues) {
    ViewTestRig rig;
    ASSERT_TRUE(rig.view.SetBackgroundImage(Gradient(50, 50)));
    const gfx::Image* background = rig.view.GetBackgroundImage();
    // The kept image lies centred in the stored canvas, where the file's
    // strokes were drawn over it; without a sound stored size, in the canvas.
    // A stored canvas past the limits fails the open, and the drawing stays.
    struct Case {
        const char* name;
        std::function<void(HandFile&)> make;
        bool opens;
        int canvasWidth;
        int imageOffsetX;
    } cases[] = {
        {"huge canvas", [](HandFile& f) { f.canvasWidth = f.canvasHeight = 0xFFFFFFFF; }, false, 400, 175},
        {"canvas above the pixel limit", [](HandFile& f) { f.canvasWidth = f.canvasHeight = 70000; }, false, 400, 175},
        {"canvas a side past the limit", [](HandFile& f) { f.canvasWidth = 32768, f.canvasHeight = 100; }, false, 400,
         175},
        {"canvas over the pixel budget", [](HandFile& f) { f.canvasWidth = 32767, f.canvasHeight = 8193; }, false, 400,
         175},
        {"larger canvas", [](HandFile& f) { f.canvasWidth = 640, f.canvasHeight = 480; }, true, 640, 295},
        {"smaller canvas", [](HandFile& f) { f.canvasWidth = f.canvasHeight = 100; }, true, 640, 25},
        {"not a number zoom", [](HandFile& f) { f.zoomBits = 0x7FC00000; }, true, 640, 295},
        {"extreme move",
         [](HandFile& f) {
             f.moveX = std::numeric_limits<std::int32_t>::min();
             f.moveY = std::numeric_limits<std::int32_t>::max();
         },
         true, 640, 295},
        {"undecodable image", [](HandFile& f) { f.headerChildren = ImageAtom({0xFF, 0xD8, 0xFF, 0x00, 0x01}); }, true,
         640, 295},
        {"an image of a flood of scans",
         [](HandFile& f) { f.headerChildren = ImageAtom(gfx::test::MakeJpegScanFlood(64, 64, false, 1000)); }, true,
         640, 295},
        {"a long strip", [](HandFile& f) { f.canvasWidth = 32767, f.canvasHeight = 64; }, true, 32767, 16358},
    };
    for (const Case& c : cases) {
        HandFile file;
        c.make(file);
        WriteBytes(Path("h.kelm"), file.Build());
        const Snapshot before(rig.view);
        EXPECT_EQ(rig.view.OpenFile(Path("h.kelm")), c.opens) << c.name;
        if (!c.opens) {
            EXPECT_TRUE(Snapshot(rig.view) == before) << c.name;
        }
        EXPECT_EQ(rig.view.GetCanvasWidth(), c.canvasWidth) << c.name;
        EXPECT_EQ(rig.view.GetBackgroundImage(), background) << c.name;
        EXPECT_TRUE(std::isfinite(rig.view.GetZoom())) << c.name;
        EXPECT_EQ(rig.view.GetImageOffsetX(), c.imageOffsetX) << c.name;
        // A move past the coordinate range is not taken.
        EXPECT_LE(std::fabs(rig.view.GetSavedMoveX()), 16777216.0f) << c.name;
        EXPECT_LE(std::fabs(rig.view.GetSavedMoveY()), 16777216.0f) << c.name;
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
    EXPECT_TRUE(Snapshot(rig.view) == before);
}

// A random drawing session: window resizes, canvas sizes, canvas origins,
// moves and zooms (near and past the coordinate range's ends among them),
// images and strokes. Whenever its save answers true, the drawing opens in a
// fresh view with every stroke whole, where it lay on its image and on its
// canvas; whenever the save answers false, the old file is as it was.
TEST_F(WritingViewTrackFile, EverySavedDrawingOpensAsItWasAndEveryRefusedSaveKeepsTheOldFile) {
    constexpr int kEdge = 1 << 24;
    std::mt19937 random(20261215);
    const auto pick = [&](std::initializer_list<int> values) {
        return *(values.begin() + std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random));
    };
    const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // A coordinate of the host's: small, near the range's ends, or past them.
    const auto coordinate = [&] {
        switch (between(0, 4)) {
            case 0: return between(-3000, 3000);
            case 1: return pick({-kEdge, kEdge}) + between(-40000, 0) * (random() % 2 == 0 ? 1 : -1);
            case 2: return pick({-1, 1}) * (kEdge + between(1, 5000));
            case 3: return pick({-2000000000, 2000000000, -40000, 40000, 16000});
            default: return 0;
        }
    };
    // The other view each saved drawing opens in, from a stream of its own so
    // that the sessions stay as they are: mostly of a window's size, else
    // one side or (rarely, as its canvas takes 1 GiB) both past 8192, up to
    // the longest side a canvas may have.
    std::mt19937 viewSizes(41);
    const auto sideBetween = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(viewSizes);
    };
    const auto viewSize = [&]() -> std::pair<int, int> {
        const auto small = [&] { return sideBetween(200, 1400); };
        const auto large = [&] { return sideBetween(0, 1) == 0 ? 32767 : sideBetween(8193, 32766); };
        switch (sideBetween(0, 15)) {
            case 0: case 1: case 2: return {large(), small()};
            case 3: case 4: case 5: return {small(), large()};
            case 6: return {large(), large()};
            default: return {small(), small()};
        }
    };
    int saved = 0, refused = 0, opensPastTheLimits = 0;
    for (int session = 0; session < 48; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        std::string steps;
        ViewTestRig live(between(300, 1000), between(200, 800));
        live.view.SetWallClock([this] { return now; });
        live.view.SelectPen(kPenTypeChinese);
        const auto stroke = [&] {
            const float x = static_cast<float>(between(0, live.view.GetViewWidth()));
            const float y = static_cast<float>(between(0, live.view.GetViewHeight()));
            live.Line(x, y, x + static_cast<float>(between(-80, 80)), y + static_cast<float>(between(-80, 80)), 6);
            steps += "stroke ";
        };
        stroke();
        for (int step = 0; step < 12; ++step) {
            switch (between(0, 8)) {
                case 0: {
                    const int w = between(200, 1400), h = between(150, 1000);
                    live.view.OnSize(w, h);
                    steps += "window(" + std::to_string(w) + "," + std::to_string(h) + ") ";
                    break;
                }
                case 1: {
                    const bool strip = between(0, 3) == 0;
                    const int w = strip ? 32767 : between(64, 1600), h = strip ? between(64, 400) : between(64, 1200);
                    live.view.ResizeCanvas(w, h);
                    steps += "canvas(" + std::to_string(w) + "," + std::to_string(h) + ") ";
                    break;
                }
                case 2: {
                    const int x = coordinate(), y = between(0, 3) == 0 ? coordinate() : live.view.GetCanvasY();
                    live.view.SetCanvasOrigin(x, y);
                    steps += "origin(" + std::to_string(x) + "," + std::to_string(y) + ") ";
                    break;
                }
                case 3: {
                    // As the MoveX and MoveY properties set it.
                    const auto x = static_cast<float>(coordinate()), y = static_cast<float>(between(-500, 500));
                    if (live.view.SetMove(x, y)) live.view.SetSavedMove(x, y);
                    steps += "move(" + std::to_string(x) + "," + std::to_string(y) + ") ";
                    break;
                }
                case 4: {
                    const float zoom = static_cast<float>(pick({5, 50, 100, 200, 15000})) / 100.0f;
                    live.view.SetZoom(zoom);
                    live.view.SetSavedZoom(live.view.GetZoom());
                    steps += "zoom(" + std::to_string(zoom) + ") ";
                    break;
                }
                case 5: {
                    const int w = between(20, 500), h = between(20, 400);
                    ASSERT_TRUE(live.view.SetBackgroundImage(Gradient(w, h)));
                    steps += "image(" + std::to_string(w) + "," + std::to_string(h) + ") ";
                    break;
                }
                case 6:
                    live.view.MoveCanvas(static_cast<float>(between(-300, 300)), static_cast<float>(between(-300, 300)));
                    steps += "pan ";
                    break;
                default:
                    stroke();
                    break;
            }
        }
        SCOPED_TRACE(steps);
        live.view.RedrawFromHistory();
        const int canvasWidth = live.view.GetCanvasWidth(), canvasHeight = live.view.GetCanvasHeight();
        const bool withImage = live.view.GetBackgroundImage() != nullptr;
        const auto liveTracks = withImage ? TracksOnImage(live.view) : Tracks(live.view);
        const Bytes old = {'o', 'l', 'd'};
        WriteBytes(Path("p.kelm"), old);
        if (!live.view.SaveFile(Path("p.kelm"))) {
            ++refused;
            EXPECT_EQ(ReadBytes(Path("p.kelm")), old);
            continue;
        }
        ++saved;
        const auto originOfImage = [](const WritingView& view, bool image, int axis) {
            return image ? (axis == 0 ? view.GetImageOffsetX() : view.GetImageOffsetY()) : 0;
        };
        // The file opened in a fresh view holds every stroke whole, each point
        // where it was on the image (or the canvas), and a point that lay on
        // the live canvas lies on the opened one.
        const auto expectOpenedAsLive = [&](const WritingView& view) {
            ASSERT_EQ(view.GetBackgroundImage() != nullptr, withImage);
            const auto openedTracks = withImage ? TracksOnImage(view) : Tracks(view);
            ASSERT_EQ(openedTracks.size(), liveTracks.size());
            for (std::size_t s = 0; s < liveTracks.size(); ++s) {
                ASSERT_EQ(openedTracks[s].size(), liveTracks[s].size()) << "stroke " << s;
                for (std::size_t i = 0; i + 1 < liveTracks[s].size(); i += 2) {
                    ASSERT_NEAR(openedTracks[s][i], liveTracks[s][i], 1e-3) << "stroke " << s;
                    ASSERT_NEAR(openedTracks[s][i + 1], liveTracks[s][i + 1], 1e-3) << "stroke " << s;
                    const float liveX = liveTracks[s][i] + static_cast<float>(originOfImage(live.view, withImage, 0));
                    const float liveY =
                        liveTracks[s][i + 1] + static_cast<float>(originOfImage(live.view, withImage, 1));
                    if (liveX >= 0 && liveY >= 0 && liveX < static_cast<float>(canvasWidth) &&
                        liveY < static_cast<float>(canvasHeight)) {
                        const float x = openedTracks[s][i] + static_cast<float>(originOfImage(view, withImage, 0));
                        const float y = openedTracks[s][i + 1] + static_cast<float>(originOfImage(view, withImage, 1));
                        ASSERT_TRUE(x >= 0 && y >= 0 && x < static_cast<float>(view.GetCanvasWidth()) &&
                                    y < static_cast<float>(view.GetCanvasHeight()))
                            << "stroke " << s << " at " << x << ", " << y << " on a canvas of "
                            << view.GetCanvasWidth() << "x" << view.GetCanvasHeight();
                    }
                }
            }
        };
        ViewTestRig opened(live.view.GetViewWidth(), live.view.GetViewHeight());
        opened.view.SelectPen(kPenTypeChinese);
        ASSERT_TRUE(opened.view.OpenFile(Path("p.kelm")));
        expectOpenedAsLive(opened.view);
        ASSERT_FALSE(HasFatalFailure());
        // Where the live canvas lies where a fresh view puts it, the opened
        // view shows the same place under the same view point.
        const auto freshOrigin = [](int view, int canvas) { return (view - std::max(view, canvas)) / 2; };
        if (live.view.GetCanvasX() == freshOrigin(live.view.GetViewWidth(), canvasWidth) &&
            live.view.GetCanvasY() == freshOrigin(live.view.GetViewHeight(), canvasHeight)) {
            float liveX = 10, liveY = 10, openedX = 10, openedY = 10;
            live.view.MapViewToCanvas(&liveX, &liveY);
            opened.view.MapViewToCanvas(&openedX, &openedY);
            EXPECT_NEAR(openedX - static_cast<float>(originOfImage(opened.view, withImage, 0)),
                        liveX - static_cast<float>(originOfImage(live.view, withImage, 0)),
                        1.01f / live.view.GetZoom() + 1.0f);
            EXPECT_NEAR(openedY - static_cast<float>(originOfImage(opened.view, withImage, 1)),
                        liveY - static_cast<float>(originOfImage(live.view, withImage, 1)),
                        1.01f / live.view.GetZoom() + 1.0f);
        }
        // And in a view of another size, up to the longest side a canvas may
        // have: where the view and the stored canvas together pass the
        // picture limits, the canvas grows toward the view only as far as
        // they allow.
        const auto [otherWidth, otherHeight] = viewSize();
        SCOPED_TRACE("opened in " + std::to_string(otherWidth) + "x" + std::to_string(otherHeight));
        ViewTestRig other(otherWidth, otherHeight);
        other.view.SelectPen(kPenTypeChinese);
        ASSERT_TRUE(other.view.OpenFile(Path("p.kelm")));
        expectOpenedAsLive(other.view);
        ASSERT_FALSE(HasFatalFailure());
        const std::uint64_t wanted = static_cast<std::uint64_t>(std::max(otherWidth, canvasWidth)) *
                                     static_cast<std::uint64_t>(std::max(otherHeight, canvasHeight));
        if (wanted > gfx::kMaxPicturePixels) ++opensPastTheLimits;
    }
    // The sessions reach both outcomes, and views the canvas cannot follow.
    EXPECT_GT(saved, 10);
    EXPECT_GT(refused, 0);
    EXPECT_GT(opensPastTheLimits, 2);
}

// The properties that place the canvas and the view refuse a value that
// would carry a coordinate past 2^24 pixels, and the canvas keeps its origin
// where centring it would carry the drawing there.
TEST_F(WritingViewTrackFile, OriginsAndMovesStayWithinTheRangeAFileKeeps) {
    constexpr int kEdge = 1 << 24;
    ViewTestRig rig(800, 600);
    rig.view.SelectPen(kPenTypeChinese);
    ASSERT_TRUE(rig.view.SetBackgroundImage(Gradient(200, 150)));
    rig.Line(300, 250, 360, 280, 6);
    EXPECT_FALSE(rig.view.SetCanvasOrigin(-20000000, 0));
    EXPECT_FALSE(rig.view.SetCanvasOrigin(2000000000, 0));
    EXPECT_EQ(rig.view.GetCanvasX(), 0);
    EXPECT_FALSE(rig.view.SetMove(10000000.0f + kEdge, 0));
    EXPECT_EQ(rig.view.GetMoveX(), 0.0f);
    // Just past the end as given, which a float would round to the end.
    EXPECT_FALSE(rig.view.SetMove(kEdge + 1.0, 0));
    EXPECT_FALSE(rig.view.SetSavedMove(0, -kEdge - 0.5));
    rig.view.MoveCanvas(kEdge + 1.0, 0);
    EXPECT_EQ(rig.view.GetMoveX(), 0.0f);
    EXPECT_EQ(rig.view.GetSavedMoveX(), 0.0f);
    EXPECT_EQ(rig.view.GetSavedMoveY(), 0.0f);
    // A file's move just past the end is not taken either; the end is.
    for (const std::int32_t moveX : {kEdge + 1, kEdge}) {
        HandFile file;
        file.moveX = moveX;
        file.moveY = -kEdge;
        WriteBytes(Path("edge.kelm"), file.Build());
        ViewTestRig fresh;
        ASSERT_TRUE(fresh.view.OpenFile(Path("edge.kelm")));
        const bool taken = moveX == kEdge;
        EXPECT_EQ(fresh.view.GetSavedMoveX(), taken ? 16777216.0f : 0.0f) << moveX;
        EXPECT_EQ(fresh.view.GetSavedMoveY(), taken ? -16777216.0f : 0.0f) << moveX;
    }
    // The origin and the move are held together too.
    ASSERT_TRUE(rig.view.SetMove(-16000000.0f, 0));
    EXPECT_FALSE(rig.view.SetCanvasOrigin(-1000000, 0));
    ASSERT_TRUE(rig.view.SetMove(0, 0));
    // Out at the range's end, a resize cannot centre the canvas without
    // carrying the recorded stroke past it: the canvas grows where it is.
    ASSERT_TRUE(rig.view.SetCanvasOrigin(kEdge, 0));
    const std::string track = rig.view.GetStrokeTrackText(-1, rig.view.ListStrokeIds().front().actionId);
    ASSERT_TRUE(rig.view.ResizeCanvas(900, 700));
    EXPECT_EQ(rig.view.GetCanvasX(), kEdge);
    EXPECT_EQ(rig.view.GetStrokeTrackText(-1, rig.view.ListStrokeIds().front().actionId), track);
    // Nearer in, it is centred and the stroke keeps its place in the view.
    ASSERT_TRUE(rig.view.SetCanvasOrigin(kEdge - 20000, 0));
    ASSERT_TRUE(rig.view.ResizeCanvas(1000, 700));
    EXPECT_EQ(rig.view.GetCanvasX(), -100);
    const std::vector<float> moved = rig.view.GetStrokeTrack(-1, rig.view.ListStrokeIds().front().actionId);
    EXPECT_FLOAT_EQ(moved[0], 300.0f + static_cast<float>(kEdge - 20000 + 100));
    // Zoomed out as far as it goes, with the canvas's right edge at the
    // view's left one, a stroke there lands on the canvas and is recorded.
    ASSERT_TRUE(rig.view.SetCanvasOrigin(-100, 0));
    ASSERT_TRUE(rig.view.SetZoom(0.1f));
    ASSERT_TRUE(rig.view.SetMove(-4450.0f, 0));
    const std::size_t before = rig.view.ListStrokeIds().size();
    rig.Line(1, 250, 4, 280, 3);
    ASSERT_EQ(rig.view.ListStrokeIds().size(), before + 1);
    const std::vector<float> edge = rig.view.GetStrokeTrack(-1, rig.view.ListStrokeIds().back().actionId);
    EXPECT_GE(edge[0], 900.0f);
    EXPECT_LT(edge[0], 1000.0f);
}

// A save that cannot hold the drawing answers false and leaves the old file:
// an image the file cannot centre in a canvas within the picture limits
// together with the live canvas, or an image too detailed for its atom.
TEST_F(WritingViewTrackFile, DrawingsAFileCannotHoldAreNotSaved) {
    const Bytes old = {'o', 'l', 'd'};
    const auto session = [&](int originX, int canvasWidth, int moveX) {
        auto rig = std::make_unique<ViewTestRig>(800, 600);
        rig->view.SelectPen(kPenTypeChinese);
        EXPECT_TRUE(rig->view.SetBackgroundImage(Gradient(200, 150)));
        rig->Line(10, 10, 40, 40, 6);
        rig->Line(300, 250, 340, 270, 6);
        rig->Line(750, 560, 790, 590, 6);
        EXPECT_TRUE(rig->view.SetCanvasOrigin(originX, 0));
        EXPECT_TRUE(rig->view.ResizeCanvas(canvasWidth, 600));
        rig->Line(100, 100, 140, 130, 6);
        EXPECT_TRUE(rig->view.SetMove(static_cast<float>(moveX), 0));
        rig->Line(300, 200, 340, 230, 6);
        EXPECT_TRUE(rig->view.SetMove(0, 0));
        return rig;
    };
    // The image lies 40000 pixels right of a canvas of 801: no stored canvas
    // of a side within 32767 holds both.
    auto far = session(40000, 801, 0);
    WriteBytes(Path("far.kelm"), old);
    EXPECT_FALSE(far->view.SaveFile(Path("far.kelm")));
    EXPECT_EQ(ReadBytes(Path("far.kelm")), old);
    EXPECT_EQ(far->view.GetFirstSaveTime(), 0u);  // nothing was saved
    // A strip of 32767 with the image at its far end.
    auto strip = session(16000, 32767, 15000);
    WriteBytes(Path("strip.kelm"), old);
    EXPECT_FALSE(strip->view.SaveFile(Path("strip.kelm")));
    EXPECT_EQ(ReadBytes(Path("strip.kelm")), old);
    // Nearer in, the same drawing saves and opens whole.
    auto near = session(4000, 801, 0);
    ASSERT_TRUE(near->view.SaveFile(Path("near.kelm")));
    ViewTestRig opened(800, 600);
    opened.view.SelectPen(kPenTypeChinese);
    ASSERT_TRUE(opened.view.OpenFile(Path("near.kelm")));
    EXPECT_EQ(TracksOnImage(opened.view), TracksOnImage(near->view));

    // An image whose JPEG passes what an atom holds.
    ViewTestRig rig(400, 300);
    rig.view.SelectPen(kPenTypeChinese);
    ASSERT_TRUE(rig.view.SetBackgroundImage(Gradient(300, 200)));
    rig.Line(50, 50, 200, 120, 6);
    ZVPT_ImageAtom::SetMaxImageBytesForTesting(64);
    WriteBytes(Path("detailed.kelm"), old);
    const bool savedDetailed = rig.view.SaveFile(Path("detailed.kelm"));
    ZVPT_ImageAtom::SetMaxImageBytesForTesting(0);
    EXPECT_FALSE(savedDetailed);
    EXPECT_EQ(ReadBytes(Path("detailed.kelm")), old);
    EXPECT_EQ(rig.view.GetFirstSaveTime(), 0u);
    // Within the limit, the same drawing saves with its image.
    ASSERT_TRUE(rig.view.SaveFile(Path("detailed.kelm")));
    ViewTestRig reopened(400, 300);
    ASSERT_TRUE(reopened.view.OpenFile(Path("detailed.kelm")));
    EXPECT_NE(reopened.view.GetBackgroundImage(), nullptr);
}

// A view and a stored canvas that together pass the picture limits: the
// opened canvas takes the stored size and grows toward the view only as far
// as the limits allow, so every stroke lies inked on it, where it lay on its
// image; a window that then grows past what the limits let the canvas
// follow leaves the canvas and its ink as they are.
TEST_F(WritingViewTrackFile, AFileOpensWithEveryStrokeOnItsCanvasInAViewTheLimitsCannotFollow) {
    const struct {
        const char* name;
        int savedWidth, savedHeight;    // the saving view
        int canvasWidth, canvasHeight;  // as SetCanvasSize set it there
        bool image;
        float strokeX, strokeY;         // where the stroke starts in the view
        int openedWidth, openedHeight;  // the opening view
        const char* openedCanvas;
    } cases[] = {
        {"a tall canvas, 8193 wide", 8193, 600, 600, 32767, false, 4000, 100, 8193, 600, "8192x32767"},
        {"a tall canvas over an image, from 800 x 600", 800, 600, 600, 32767, true, 400, 300, 8193, 600,
         "8192x32767"},
        {"a long scroll, in 800 x 8200", 800, 600, 32767, 800, false, 300, 300, 800, 8200, "32767x8192"},
    };
    const auto canvasSize = [](const WritingView& view) {
        return std::to_string(view.GetCanvasWidth()) + "x" + std::to_string(view.GetCanvasHeight());
    };
    // Of each stroke's points, how many lie on the canvas with ink under them.
    const auto inkedPoints = [](WritingView& view) {
        int inked = 0;
        for (const std::vector<float>& track : Tracks(view)) {
            for (std::size_t i = 0; i + 1 < track.size(); i += 2) {
                inked += AlphaAt(view, static_cast<int>(track[i]), static_cast<int>(track[i + 1])) > 0 ? 1 : 0;
            }
        }
        return inked;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Where the points lie on the image, or on the canvas without one.
        const auto placed = [&c](const WritingView& view) { return c.image ? TracksOnImage(view) : Tracks(view); };
        std::vector<std::vector<float>> liveTracks;
        {
            ViewTestRig live(c.savedWidth, c.savedHeight);
            live.view.SelectPen(kPenTypeChinese);
            if (c.image) {
                ASSERT_TRUE(live.view.SetBackgroundImage(Gradient(300, 200)));
            }
            ASSERT_TRUE(live.view.ResizeCanvas(c.canvasWidth, c.canvasHeight));
            live.Line(c.strokeX, c.strokeY, c.strokeX + 60, c.strokeY + 30, 6);
            liveTracks = placed(live.view);
            ASSERT_EQ(liveTracks.size(), 1u);
            ASSERT_EQ(inkedPoints(live.view), static_cast<int>(liveTracks[0].size() / 2));
            ASSERT_TRUE(live.view.SaveFile(Path("t.kelm")));
        }
        ViewTestRig opened(c.openedWidth, c.openedHeight);
        opened.view.SelectPen(kPenTypeChinese);
        ASSERT_TRUE(opened.view.OpenFile(Path("t.kelm")));
        EXPECT_EQ(canvasSize(opened.view), c.openedCanvas);
        ASSERT_EQ(opened.view.GetBackgroundImage() != nullptr, c.image);
        const auto openedTracks = placed(opened.view);
        ASSERT_EQ(openedTracks.size(), 1u);
        for (std::size_t i = 0; i < liveTracks[0].size(); ++i) {
            ASSERT_NEAR(openedTracks[0][i], liveTracks[0][i], 1e-3) << "value " << i;
        }
        const int points = static_cast<int>(liveTracks[0].size() / 2);
        EXPECT_EQ(inkedPoints(opened.view), points);

        opened.view.OnSize(c.openedWidth + 1000, c.openedHeight + 1000);
        EXPECT_EQ(canvasSize(opened.view), c.openedCanvas);
        EXPECT_EQ(placed(opened.view), openedTracks);
        EXPECT_EQ(inkedPoints(opened.view), points);
    }
}

// Where memory runs out for the canvas a file's strokes need, the open
// answers false before anything has changed, rather than true with the
// strokes off the canvas.
TEST_F(WritingViewTrackFile, AFileWhoseCanvasCannotBeMadeFailsToOpenAndChangesNothing) {
    if (!gfx::test::kResidentSizesMeanSomething) {
        GTEST_SKIP() << "a sanitizer's shadow needs the address space the limit takes away";
    }
    {
        ViewTestRig live(800, 600);
        live.view.SelectPen(kPenTypeChinese);
        live.Line(300, 200, 360, 230, 6);
        ASSERT_TRUE(live.view.SaveFile(Path("wide.kelm")));
    }
    // The same drawing, stored in a canvas of 32767 x 8192 (1 GiB).
    WriteBytes(Path("wide.kelm"), WithStoredCanvas(ReadBytes(Path("wide.kelm")), 32767, 8192));

    ViewTestRig rig;
    Draw(rig);
    const Snapshot before(rig.view);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for the file, not for the canvas.
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
        const rlimit limit{room, room};
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        const bool opened = rig.view.OpenFile(Path("wide.kelm"));
        _exit(!opened && Snapshot(rig.view) == before && rig.view.GetCanvasWidth() == 400 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the open answered true or changed the drawing; 2: no limit";
    // With the memory, it opens whole.
    ASSERT_TRUE(rig.view.OpenFile(Path("wide.kelm")));
    EXPECT_EQ(rig.view.GetCanvasWidth(), 32767);
    EXPECT_EQ(rig.view.ListStrokeIds().size(), 1u);
}

// A stored canvas past the picture limits, as a corrupted or hand-edited
// header has it, cannot hold the file's strokes on a canvas the view can
// make: the open answers false before anything of the file is applied, and
// the drawing stays. Sizes at the limits open with every stroke inked on the
// canvas; a side of 0 is a side not stored, and the canvas keeps its size.
TEST_F(WritingViewTrackFile, AStoredCanvasPastTheLimitsFailsTheOpenAndTheDrawingStays) {
    struct Drawing {
        const char* file;
        int canvasWidth, canvasHeight;
        std::vector<float> strokeYs;  // each stroke's start, in canvas pixels
    };
    const Drawing tall{"tall.kelm", 600, 32767, {100, 16380, 32600}};
    const Drawing corner{"corner.kelm", 800, 600, {60, 300, 480}};
    // Of each stroke's points, how many lie on the canvas with ink under them.
    const auto inkedPoints = [](WritingView& view) {
        int inked = 0;
        for (const std::vector<float>& track : Tracks(view)) {
            for (std::size_t i = 0; i + 1 < track.size(); i += 2) {
                const float x = track[i], y = track[i + 1];
                const bool on = x >= 0 && y >= 0 && x < static_cast<float>(view.GetCanvasWidth()) &&
                                y < static_cast<float>(view.GetCanvasHeight());
                inked += on && AlphaAt(view, static_cast<int>(x), static_cast<int>(y)) > 0 ? 1 : 0;
            }
        }
        return inked;
    };
    const auto pointCount = [](const std::vector<std::vector<float>>& tracks) {
        std::size_t values = 0;
        for (const std::vector<float>& track : tracks) values += track.size();
        return static_cast<int>(values / 2);
    };
    std::map<const Drawing*, std::vector<std::vector<float>>> liveTracks;
    for (const Drawing* drawing : {&tall, &corner}) {
        ViewTestRig live(800, 600);
        live.view.SelectPen(kPenTypeChinese);
        ASSERT_TRUE(live.view.ResizeCanvas(drawing->canvasWidth, drawing->canvasHeight));
        for (const float y : drawing->strokeYs) {
            // The canvas is moved so the stroke's start lies in the view.
            ASSERT_TRUE(live.view.SetCanvasOrigin(100, 300 - static_cast<int>(y)));
            live.Line(300, 300, 360, 330, 6);
        }
        liveTracks[drawing] = Tracks(live.view);
        ASSERT_EQ(liveTracks[drawing].size(), drawing->strokeYs.size());
        ASSERT_EQ(inkedPoints(live.view), pointCount(liveTracks[drawing]));
        for (std::size_t i = 0; i < drawing->strokeYs.size(); ++i) {
            ASSERT_EQ(liveTracks[drawing][i][0], 200.0f);
            ASSERT_EQ(liveTracks[drawing][i][1], drawing->strokeYs[i]);
        }
        ASSERT_TRUE(live.view.SaveFile(Path(drawing->file)));
    }
    const struct {
        const char* name;
        const Drawing* drawing;
        std::uint32_t storedWidth, storedHeight;
        const char* openedCanvas;  // null: refused
    } cases[] = {
        {"as saved: a side at the limit", &tall, 600, 32767, "800x32767"},
        {"a side one past the limit", &tall, 600, 32768, nullptr},
        {"the width one past the limit", &tall, 32768, 600, nullptr},
        {"past the pixel budget, each side within", &tall, 16385, 16385, nullptr},
        {"the largest size a header holds", &tall, 4294967295u, 4294967295u, nullptr},
        {"a side past the limit beside a side not stored", &tall, 0, 32768, nullptr},
        {"the pixel budget exactly", &corner, 16384, 16384, "16384x16384"},
        {"one row past the pixel budget", &corner, 16384, 16385, nullptr},
        {"no size stored", &corner, 0, 0, "800x600"},
        {"a side not stored", &corner, 0, 600, "800x600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("edited.kelm"),
                   WithStoredCanvas(ReadBytes(Path(c.drawing->file)), c.storedWidth, c.storedHeight));
        // The view holds a drawing of its own.
        ViewTestRig rig(800, 600);
        rig.view.SelectPen(kPenTypeChinese);
        rig.Line(500, 400, 560, 450, 6);
        const Snapshot before(rig.view);
        if (c.openedCanvas == nullptr) {
            EXPECT_FALSE(rig.view.OpenFile(Path("edited.kelm")));
            EXPECT_TRUE(Snapshot(rig.view) == before);
            EXPECT_EQ(rig.view.ListStrokeIds().size(), 1u);
            continue;
        }
        ASSERT_TRUE(rig.view.OpenFile(Path("edited.kelm")));
        EXPECT_EQ(std::to_string(rig.view.GetCanvasWidth()) + "x" + std::to_string(rig.view.GetCanvasHeight()),
                  c.openedCanvas);
        EXPECT_EQ(Tracks(rig.view), liveTracks[c.drawing]);
        EXPECT_EQ(inkedPoints(rig.view), pointCount(liveTracks[c.drawing]));
    }
}

// Without an image, or with one centred, points are stored as they are: a
// -0 stays -0.
TEST_F(WritingViewTrackFile, UnshiftedPointsAreStoredBitForBit) {
    for (const bool centredImage : {false, true}) {
        ViewTestRig rig(400, 300);
        if (centredImage) {
            ASSERT_TRUE(rig.view.SetBackgroundImage(Gradient(100, 100)));
        }
        StrokeActionHistroyHelper& recorder = *rig.view.GetRecorder();
        recorder.AddStroke(1, 5, 10);
        recorder.AddStrokePoint(1, -0.0f, -0.0f, 0.5f, 0, 0, 5);
        recorder.AddStrokePoint(1, 20.25f, 30.5f, 0.5f, 0, 0, 9);
        recorder.EndStroke(1);
        ASSERT_TRUE(rig.view.SaveFile(Path("zero.kelm")));
        const Bytes file = ReadBytes(Path("zero.kelm"));
        const std::uint8_t stroke[] = {'z', 'v', 'p', 'k'};
        const auto at = std::search(file.begin(), file.end(), std::begin(stroke), std::end(stroke));
        ASSERT_NE(at, file.end());
        // x and y of the first entry, after the atom's 36 bytes of fields.
        const std::size_t entry = static_cast<std::size_t>(at - file.begin()) - 4 + 36;
        EXPECT_EQ(Be32(file, entry), 0x80000000u) << centredImage;
        EXPECT_EQ(Be32(file, entry + 4), 0x80000000u) << centredImage;
    }
}

}  // namespace
}  // namespace kelm
