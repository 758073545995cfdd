#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "pens/ChineseFillPen.h"
#include "pens/ChineseTrackPen.h"
#include "pens/ChinesePenPointNP.h"
#include "pens/KELMPenProperties.h"
#include "pens/PenFactory.h"
#include "pens/PenType.h"
#include "platform/gfx/Compositor.h"
#include "platform/gfx/Graphics.h"
#include "strokes/StrokeSmoothedSpeed.h"
#include "view/RecordingCanvas.h"

namespace kelm {
namespace {

// Pins the bytes every pen paints for a few fixed strokes, so that work done
// to make the pens faster is seen to leave the ink as it was. The hashes were
// recorded from the pens as first built; set KELM_PRINT_INK_HASHES=1 to print
// the current ones.

struct Sample {
    float x, y, pressure;
    double timeMs;
};

class Hash {
public:
    void Add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) m_value = (m_value ^ bytes[i]) * 0x100000001B3ull;
    }
    void Add(std::int64_t v) { Add(&v, sizeof v); }
    std::uint64_t Value() const { return m_value; }

private:
    std::uint64_t m_value = 0xCBF29CE484222325ull;
};

void AddBitmap(Hash& hash, const gfx::Bitmap& bitmap) {
    hash.Add(bitmap.GetWidth());
    hash.Add(bitmap.GetHeight());
    hash.Add(bitmap.Scan0(), static_cast<std::size_t>(bitmap.Stride()) * static_cast<std::size_t>(bitmap.GetHeight()));
}

void AddCanvas(Hash& hash, RecordingCanvas& canvas) {
    AddBitmap(hash, canvas.Layer()->GetBitmap());
    hash.Add(static_cast<std::int64_t>(canvas.Invalidated().size()));
    for (const gfx::Rect& r : canvas.Invalidated()) {
        hash.Add(r.X);
        hash.Add(r.Y);
        hash.Add(r.Width);
        hash.Add(r.Height);
    }
}

// Rounds of an ellipse, 500 samples a round, about 3 pixels apart at 240 Hz,
// the pressure swelling and fading twice a round.
std::vector<Sample> Loop(int samples, float cx, float cy, float rx, float ry) {
    std::vector<Sample> s;
    for (int i = 0; i < samples; ++i) {
        const double a = 2.0 * std::numbers::pi * (i % 500) / 500.0;
        s.push_back({static_cast<float>(cx + rx * std::cos(a) + 9.0 * std::cos(7.0 * a)),
                     static_cast<float>(cy + ry * std::sin(a) + 9.0 * std::sin(7.0 * a)),
                     static_cast<float>(0.55 + 0.35 * std::sin(2.0 * a)), i * (1000.0 / 240.0)});
    }
    return s;
}

// A zigzag whose speed changes from a crawl to a dash, running off the
// canvas's right edge and back.
std::vector<Sample> Zigzag(int samples) {
    std::vector<Sample> s;
    float x = 40.0f, y = 100.0f;
    for (int i = 0; i < samples; ++i) {
        const float speed = 0.5f + 14.0f * static_cast<float>((i * 37) % 100) / 100.0f;
        x += speed * ((i / 60) % 2 == 0 ? 1.0f : -0.7f);
        y += speed * 0.4f * std::sin(static_cast<float>(i) * 0.21f);
        s.push_back({x, y, static_cast<float>(0.15 + 0.8 * ((i * 13) % 50) / 50.0), 1000.0 + i * 5.0});
    }
    return s;
}

void Stroke(KELMPen& pen, RecordingCanvas& canvas, const std::vector<Sample>& samples, bool devicePressure) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& p = samples[i];
        const float pressure = devicePressure ? p.pressure : -1.0f;
        if (i == 0) {
            pen.PenDown(&canvas, p.x, p.y, pressure, 0, 0, p.timeMs, nullptr);
        } else if (i + 1 == samples.size()) {
            pen.PenUp(&canvas, p.x, p.y, pressure, 0, 0, p.timeMs, nullptr);
        } else {
            pen.PenMove(&canvas, p.x, p.y, pressure, 0, 0, p.timeMs, nullptr);
        }
    }
}

std::unique_ptr<gfx::Bitmap> BarTemplate(int width, int height) {
    auto image = gfx::Bitmap::Create(width, height);
    auto graphics = gfx::Graphics::FromImage(image.get());
    graphics->Clear(0xFFFFFFFFu);
    const gfx::SolidBrush black(0xFF000000u);
    const gfx::SolidBrush grey(0x80303030u);
    for (int x = 0; x < width; x += 70) graphics->FillRectangle(black, x, 0, 35, height);
    for (int y = 0; y < height; y += 90) graphics->FillRectangle(grey, 0, y, width, 30);
    return image;
}

// Ink already on the canvas, of other colours and partial alpha, so that the
// pens blend over it and the eraser has something to take away.
void PaintUnderlay(RecordingCanvas& canvas, bool ownCoverage = true) {
    gfx::Graphics* graphics = canvas.GetGraphics();
    // Through the general path, as when the hashes were first recorded, so
    // that only the pens' own ink moves them.
    graphics->SetPathFastPath(false);
    const gfx::SolidBrush red(0x90E02010u);
    const gfx::SolidBrush green(0xFF10A040u);
    const gfx::SolidBrush clear(0x2000A0E0u);
    for (int x = 0; x < 800; x += 160) graphics->FillRectangle(red, x, 0, 60, 600);
    for (int y = 0; y < 600; y += 150) graphics->FillRectangle(green, 0, y, 800, 40);
    graphics->FillEllipse(clear, 250.0f, 150.0f, 300.0f, 300.0f);
    graphics->SetPathFastPath(ownCoverage);
}

// One pen's strokes: the loop, then the zigzag on the same canvas; the fill
// pen over a template that covers part of the canvas, with either flag.
std::uint64_t InkOf(int type, bool devicePressure, bool whiteFont, RecordingCanvas* into = nullptr,
                    bool ownCoverage = true) {
    ChinesePenPointNP::ResetSmoothedSpeed();
    ResetStrokeSmoothedSpeed();
    RecordingCanvas own(800, 600);
    RecordingCanvas& canvas = into != nullptr ? *into : own;
    PaintUnderlay(canvas, ownCoverage);
    std::unique_ptr<KELMPen> pen = CreatePenByType(type);
    pen->GetProperties()->SetWidth(0.4f);
    pen->GetProperties()->SetColor(0xE0204080u);
    std::unique_ptr<gfx::Bitmap> image = BarTemplate(500, 400);
    auto* fill = dynamic_cast<ChineseFillPen*>(pen.get());
    Hash hash;
    const std::vector<std::vector<Sample>> strokes = {Loop(3000, 400.0f, 300.0f, 260.0f, 130.0f), Zigzag(400),
                                                      Loop(600, 300.0f, 250.0f, 120.0f, 90.0f)};
    for (const std::vector<Sample>& stroke : strokes) {
        if (fill != nullptr) {
            fill->SetTemplate(image.get(), whiteFont);
            fill->SetTemplateRect({150, 60, 500, 400});
        }
        Stroke(*pen, canvas, stroke, devicePressure);
        AddCanvas(hash, canvas);
        canvas.ResetRecord();
    }
    return hash.Value();
}

// The track pen's trace while the pen is down, and the redrawn strokes.
std::uint64_t TrackPenInk(int set) {
    ResetStrokeSmoothedSpeed();
    RecordingCanvas canvas(800, 600);
    PaintUnderlay(canvas);
    ChineseTrackPen pen;
    pen.GetProperties()->FromString("CS=" + std::to_string(set) + ";");
    Hash hash;
    const std::vector<std::vector<Sample>> strokes = {Loop(900, 400.0f, 300.0f, 200.0f, 100.0f), Zigzag(200)};
    for (const std::vector<Sample>& stroke : strokes) {
        std::vector<Sample> down(stroke.begin(), stroke.end() - 1);
        for (std::size_t i = 0; i < down.size(); ++i) {
            const Sample& p = down[i];
            if (i == 0) {
                pen.PenDown(&canvas, p.x, p.y, -1, 0, 0, p.timeMs, nullptr);
            } else {
                pen.PenMove(&canvas, p.x, p.y, -1, 0, 0, p.timeMs, nullptr);
            }
        }
        if (pen.TraceBitmap() != nullptr) AddBitmap(hash, *pen.TraceBitmap());
        const Sample& last = stroke.back();
        pen.PenUp(&canvas, last.x, last.y, -1, 0, 0, last.timeMs, nullptr);
        AddCanvas(hash, canvas);
        canvas.ResetRecord();
    }
    return hash.Value();
}

struct InkCase {
    const char* name;
    int type;
    bool devicePressure;
    bool whiteFont;
    std::uint64_t hash;
};

bool Printing() { return std::getenv("KELM_PRINT_INK_HASHES") != nullptr; }

TEST(PenInk, EveryPenPaintsTheBytesRecordedForItsStrokes) {
    const InkCase cases[] = {
        {"chinese-device", kPenTypeChinese, true, false, 0x06e72becbb33241cull},
        {"chinese-simulated", kPenTypeChinese, false, false, 0x2dbde67eabfcb2a4ull},
        {"fill-dark-glyph", kPenTypeChineseFill, true, false, 0xd0471f1238d4c174ull},
        {"fill-white-glyph", kPenTypeChineseFill, true, true, 0x75e7f9e0be507a48ull},
        {"fill-no-pressure", kPenTypeChineseFill, false, false, 0xffcf44f235c5c5aeull},
        {"speed", kPenTypeSpeed, true, false, 0xd6da346cb22434e5ull},
        {"pen", kPenTypeHardPen, true, false, 0xd1a9856f87366fe5ull},
        {"pencil", kPenTypePencil, true, false, 0x3b2d77679cf79774ull},
        {"brush", kPenTypeBrush, true, false, 0x5f3933c06e98f25aull},
        {"pastel", kPenTypePastel, true, false, 0xddcd6299dfa211cbull},
        {"calligraphy", kPenTypeCalligraphy, true, false, 0x9c7aaff448030afaull},
        {"modelling", kPenTypeModelling, true, false, 0x4e51df28dc0ef220ull},
        {"knife", kPenTypeKnife, true, false, 0x92c26cbfe5c5aaedull},
        {"beamlight", kPenTypeBeamlight, true, false, 0x7ab5633204d4443eull},
        {"watercolor", kPenTypeWaterColor, true, false, 0x412125e7917c10fbull},
        {"eraser", kPenTypeEraser, true, false, 0xd7c979902f83f225ull},
    };
    for (const InkCase& c : cases) {
        const std::uint64_t hash = InkOf(c.type, c.devicePressure, c.whiteFont);
        if (Printing()) {
            std::printf("{\"%s\", 0x%016llxull},\n", c.name, static_cast<unsigned long long>(hash));
        } else {
            EXPECT_EQ(hash, c.hash) << c.name;
        }
    }
}

TEST(PenInk, TrackPenTraceAndRedrawAreTheBytesRecorded) {
    const std::uint64_t expected[] = {0xf70ce51d916ed127ull, 0x68193e8e1394ac60ull};
    for (int set : {3, 4}) {
        const std::uint64_t hash = TrackPenInk(set);
        if (Printing()) {
            std::printf("set %d: 0x%016llxull\n", set, static_cast<unsigned long long>(hash));
        } else {
            EXPECT_EQ(hash, expected[set - 3]) << set;
        }
    }
}

// The pens that fill tips and dabs as paths have them filled by the graphics
// layer's own exact coverage; against the general path's coverage (which
// they were painted with before) their ink differs only at edges, by little
// and seldom, within the bounds the track pen's own-coverage dabs keep.
TEST(PenInk, OwnCoverageInkDiffersFromThePathFillsOnlyAtEdges) {
    const InkCase cases[] = {{"chinese-device", kPenTypeChinese, true, false, 0},
                             {"chinese-simulated", kPenTypeChinese, false, false, 0},
                             {"speed", kPenTypeSpeed, true, false, 0}};
    for (const InkCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas own(800, 600), general(800, 600), underlay(800, 600);
        PaintUnderlay(underlay);
        InkOf(c.type, c.devicePressure, false, &own, true);
        InkOf(c.type, c.devicePressure, false, &general, false);
        EXPECT_EQ(own.Invalidated(), general.Invalidated());
        int inked = 0, differing = 0, farOff = 0, worst = 0;
        double inkOwn = 0.0, inkGeneral = 0.0;
        for (int y = 0; y < 600; ++y) {
            const gfx::ARGB* a = own.Layer()->GetBitmap().Row(y);
            const gfx::ARGB* b = general.Layer()->GetBitmap().Row(y);
            const gfx::ARGB* u = underlay.Layer()->GetBitmap().Row(y);
            for (int x = 0; x < 800; ++x) {
                // Premultiplied: the colour of a pixel of no alpha does not show.
                const std::uint32_t pa = gfx::Premultiply(a[x]), pb = gfx::Premultiply(b[x]);
                int d = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    d = std::max(d, std::abs(static_cast<int>((pa >> shift) & 0xFF) - static_cast<int>((pb >> shift) & 0xFF)));
                }
                inked += a[x] != u[x] || b[x] != u[x];
                differing += d > 16;
                farOff += d > 32;
                worst = std::max(worst, d);
                // The ink the strokes added.
                inkOwn += gfx::AlphaOf(a[x]) - gfx::AlphaOf(u[x]);
                inkGeneral += gfx::AlphaOf(b[x]) - gfx::AlphaOf(u[x]);
            }
        }
        // Edge pixels move by a few levels; a few more where a thin stroke's
        // edge runs along a row, as many translucent tips each cover a sliver
        // of such a pixel differently.
        EXPECT_GT(inked, 30000);
        EXPECT_LE(worst, 64);
        EXPECT_LT(differing, inked * 6 / 100);
        EXPECT_LT(farOff, inked / 100);
        EXPECT_NEAR(inkOwn, inkGeneral, inkGeneral * 0.02);
    }
}

}  // namespace
}  // namespace kelm
