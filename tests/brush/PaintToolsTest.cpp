/*
 * Tests for CreatePaintTool and the tools it returns, all driven as HardPen objects. Script builds
 * a timed list of samples and Play feeds it to PenDown, PenMove and PenUp. The tests replay it on
 * a FakeCanvas or RecordingCanvas with a blue patch and compare pixels, invalidations and the pen
 * outline. They check that each tool carries its preset unchanged, that replays repeat exactly
 * even after another stroke, that both canvases agree, that smudging tools drag the patch colour,
 * and that the eraser only lowers alpha.
 */
#include "brush/PaintTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pens/PenType.h"
#include "resources/brushes/BrushPresets.h"
#include "tests/brush/FakeCanvas.h"
#include "view/RecordingCanvas.h"

namespace kelm {
namespace {

using testing::FakeCanvas;

// These are the ten types CreatePaintTool must build; the other values tried below must give null.
constexpr int kPaintTools[] = {kPenTypeHardPen,   kPenTypePencil,    kPenTypeBrush, kPenTypePastel,
                               kPenTypeCalligraphy, kPenTypeModelling, kPenTypeKnife, kPenTypeBeamlight,
                               kPenTypeWaterColor, kPenTypeEraser};

struct Sample {
    float x, y, pressure;
    // The time is in milliseconds: Script adds 9.0 per spiral step and 6000.0 for the 6 s pause.
    double timeMs;
    enum Kind { kDown, kMove, kUp } kind;
};

// A stroke with a pressure ramp and turns, excursions past every edge of a
// 160 x 120 canvas, a lift to pressure 0 and a touch 0.3 s later, and a pause
// of 6 s; then a second stroke.
std::vector<Sample> Script() {
    std::vector<Sample> s;
    double t = 1000.0;
    s.push_back({20, 60, 0.1f, t, Sample::kDown});
    for (int i = 1; i <= 60; ++i) {
        // The angle grows by 0.21 rad and the radius from 41.6 to 136, so x reaches 216 and y
        // swings 109 either side of 60. Pressure reaches 1 at i = 45.
        const float a = static_cast<float>(i) * 0.21f;
        const float r = 40.0f + static_cast<float>(i) * 1.6f;
        t += 9.0;
        s.push_back({80.0f + r * std::cos(a), 60.0f + r * 0.8f * std::sin(a), std::min(1.0f, 0.1f + i * 0.02f), t,
                     Sample::kMove});
    }
    t += 9.0;
    s.push_back({60, 50, 0.0f, t, Sample::kMove});
    t += 300.0;
    s.push_back({70, 55, 0.7f, t, Sample::kMove});
    t += 8.0;
    s.push_back({90, 70, 0.8f, t, Sample::kMove});
    t += 6000.0;
    s.push_back({40, 90, 0.9f, t, Sample::kMove});
    for (int i = 1; i <= 20; ++i) {
        t += 7.0;
        s.push_back({40.0f + i * 6.0f, 90.0f - i * 2.0f, 0.9f - i * 0.03f, t, Sample::kMove});
    }
    t += 7.0;
    s.push_back({170, 40, 0.4f, t, Sample::kUp});
    t += 500.0;
    s.push_back({150, 10, 0.6f, t, Sample::kDown});
    for (int i = 1; i <= 25; ++i) {
        t += 10.0;
        // The second stroke runs from (150, 10) to (-25, 135), leaving the canvas at the left and
        // the bottom, and its 25th sample is the pen-up.
        s.push_back({150.0f - i * 7.0f, 10.0f + i * 5.0f, 0.6f, t, i == 25 ? Sample::kUp : Sample::kMove});
    }
    return s;
}

void Play(HardPen& pen, PaintCanvas& canvas, const std::vector<Sample>& script) {
    for (const Sample& s : script) {
        switch (s.kind) {
            case Sample::kDown: pen.PenDown(&canvas, s.x, s.y, s.pressure, 0, 0, s.timeMs, nullptr); break;
            case Sample::kMove: pen.PenMove(&canvas, s.x, s.y, s.pressure, 0, 0, s.timeMs, nullptr); break;
            case Sample::kUp: pen.PenUp(&canvas, s.x, s.y, s.pressure, 0, 0, s.timeMs, nullptr); break;
        }
    }
}

// A canvas with a coloured patch, so smudge, eraser and watercolour act on something.
FakeCanvas PatchedCanvas() {
    FakeCanvas canvas(160, 120);
    for (int y = 30; y < 90; ++y) {
        // This is opaque ARGB 0xFF2A80D0 on columns 40 to 119 and rows 30 to 89.
        for (int x = 40; x < 120; ++x) canvas.SetPixelArgb(x, y, 0xFF2A80D0u);
    }
    return canvas;
}

TEST(PaintTools, EachKindAnswersItsTypeAndCarriesItsPreset) {
    for (int type : kPaintTools) {
        std::unique_ptr<HardPen> pen = CreatePaintTool(type);
        ASSERT_NE(pen, nullptr) << type;
        EXPECT_EQ(pen->GetType(), type);
        // Every tool reports its own pen type, but its properties are of the hard-pen kind.
        EXPECT_EQ(pen->GetProperties()->GetType(), kPropertiesTypeHardPen);
        auto expected = HardPenProperties::CreateDetached();
        expected->ResetAndParseBrushText(BrushPresetText(type));
        // Serialised properties must equal those parsed from the preset text, and ToChangedString
        // must be empty.
        EXPECT_EQ(pen->GetProperties()->ToString(), expected->ToString()) << type;
        EXPECT_TRUE(pen->GetProperties()->ToChangedString().empty());
    }
    for (int type : {0, 1, 12, 14, 21, 24, 25, 33, 100, 102, -1}) EXPECT_EQ(CreatePaintTool(type), nullptr) << type;
}

TEST(PaintTools, ReplayPaintsTheSamePixelsAndInvalidations) {
    const std::vector<Sample> script = Script();
    for (int type : kPaintTools) {
        FakeCanvas first = PatchedCanvas();
        FakeCanvas second = PatchedCanvas();
        FakeCanvas reused = PatchedCanvas();
        auto pen1 = CreatePaintTool(type);
        auto pen2 = CreatePaintTool(type);
        Play(*pen1, first, script);
        Play(*pen2, second, script);
        EXPECT_EQ(first.Pixels(), second.Pixels()) << type;
        EXPECT_EQ(first.invalidated, second.invalidated) << type;
        // Two fresh pens on identical canvases must match byte for byte and give more than 50
        // invalidations.
        EXPECT_GT(first.invalidated.size(), 50u) << type;
        EXPECT_NE(first.Pixels(), PatchedCanvas().Pixels()) << type;

        // A pen that has painted another stroke starts afresh at its pen-down.
        FakeCanvas scratch(50, 50);
        // Pen1 first draws an unrelated stroke on a 50 × 50 canvas, and its replay on reused must
        // still equal first.
        Play(*pen1, scratch, {{5, 5, 0.3f, 0, Sample::kDown}, {45, 30, 0.9f, 30, Sample::kMove},
                              {10, 40, 0.5f, 60, Sample::kUp}});
        Play(*pen1, reused, script);
        EXPECT_EQ(reused.Pixels(), first.Pixels()) << type;
        EXPECT_EQ(reused.invalidated, first.invalidated) << type;
    }
}

std::vector<std::uint32_t> LayerPixels(RecordingCanvas& canvas) {
    const gfx::Bitmap& bitmap = canvas.Layer()->GetBitmap();
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        // Rows are appended top to bottom, so the result can be compared with FakeCanvas::Pixels.
        pixels.insert(pixels.end(), bitmap.Row(y), bitmap.Row(y) + bitmap.GetWidth());
    }
    return pixels;
}

void PaintPatch(RecordingCanvas& canvas) {
    for (int y = 30; y < 90; ++y) {
        // This is the same colour as PatchedCanvas, given as separate r, g, b, a bytes.
        for (int x = 40; x < 120; ++x) canvas.SetPixel(x, y, 0x2A, 0x80, 0xD0, 0xFF);
    }
}

// The same on the canvas layer the view paints on. Without colour sampling
// the test canvas above receives the very same pixels; the layer's sampling
// sums in its own order, so the smudging tools are compared with themselves only.
TEST(PaintTools, CanvasLayerAndTestCanvasReceiveTheSameStrokes) {
    const std::vector<Sample> script = Script();
    for (int type : kPaintTools) {
        RecordingCanvas first(160, 120), second(160, 120);
        PaintPatch(first);
        PaintPatch(second);
        FakeCanvas fake = PatchedCanvas();
        auto pen1 = CreatePaintTool(type);
        auto pen2 = CreatePaintTool(type);
        auto pen3 = CreatePaintTool(type);
        Play(*pen1, first, script);
        Play(*pen2, second, script);
        Play(*pen3, fake, script);
        EXPECT_EQ(LayerPixels(first), LayerPixels(second)) << type;
        EXPECT_EQ(first.Invalidated(), second.Invalidated()) << type;
        // Only tools that never sampled colour on the test canvas are compared pixel for pixel
        // with the layer.
        if (fake.samples == 0) {
            EXPECT_EQ(LayerPixels(first), fake.Pixels()) << type;
            EXPECT_EQ(first.Invalidated(), fake.invalidated) << type;
        }
        ASSERT_TRUE(first.PenShapePath().has_value()) << type;
        gfx::RectF bounds;
        first.PenShapePath()->GetBounds(&bounds);
        // The recorded outline path must have the bounds the test canvas received as
        // penShapeBounds.
        EXPECT_EQ(bounds, fake.penShapeBounds) << type;
    }
}

TEST(PaintTools, SmudgingToolsCarryThePatchColourOut) {
    // A stroke from inside the blue patch out over the empty canvas.
    std::vector<Sample> out;
    for (int i = 0; i <= 30; ++i) {
        // There are 31 samples at y = 60 from x = 60 to 150, 10 ms apart, with no pen-up; the
        // patch's last column is 119.
        out.push_back({60.0f + i * 3.0f, 60.0f, 0.5f, i * 10.0, i == 0 ? Sample::kDown : Sample::kMove});
    }
    auto blueAt = [&](int type, const char* extra, int x) {
        RecordingCanvas canvas(160, 120);
        PaintPatch(canvas);
        auto pen = CreatePaintTool(type);
        // The paint is opaque red, so any blue at the probed pixel came from the patch. FromString
        // applies the extra text on top of the preset.
        pen->GetProperties()->SetColor(0xFFFF0000);
        pen->GetProperties()->FromString(extra);
        Play(*pen, canvas, out);
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        EXPECT_TRUE(canvas.GetPixel(x, 60, &r, &g, &b, &a));
        EXPECT_GT(a, 0) << type << " " << x;
        return static_cast<int>(b);
    };
    for (int type : {kPenTypeWaterColor, kPenTypeModelling}) {
        // Just past the patch the red paint carries the patch's blue, fading
        // with distance; without smudging it is plain red there.
        EXPECT_GT(blueAt(type, "", 121), 10) << type;
        EXPECT_LT(blueAt(type, "", 140), blueAt(type, "", 121)) << type;
        EXPECT_EQ(blueAt(type, "smudge 0", 121), 0) << type;
    }
}

TEST(PaintTools, EraserOnlyLowersTheAlpha) {
    FakeCanvas canvas = PatchedCanvas();
    const std::vector<std::uint32_t> before = canvas.Pixels();
    auto eraser = CreatePaintTool(kPenTypeEraser);
    Play(*eraser, canvas, Script());
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Every pixel keeps its colour bytes and never gains alpha, and more than 1000 pixels must
        // change.
        ASSERT_EQ(canvas.Pixels()[i] & 0x00FFFFFFu, before[i] & 0x00FFFFFFu) << i;
        ASSERT_LE(canvas.Pixels()[i] >> 24, before[i] >> 24) << i;
        if (canvas.Pixels()[i] != before[i]) ++changed;
    }
    EXPECT_GT(changed, 1000);
}

}  // namespace
}  // namespace kelm
