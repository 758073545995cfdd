// Redraws against the canvas kept live: a seeded session of strokes with
// every pen and paint tool, pen and settings changes, a pressure curve, pans,
// zooms, fills and images, interleaved with undo and redo; and random
// undo/redo walks, redrawn from checkpoints, against full replays.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pens/KELMPen.h"
#include "pens/PenType.h"
#include "platform/gfx/Bitmap.h"
#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/playback/PenTrackPlayer.h"
#include "view/PenCarryOver.h"
#include "view/RedrawCheckpoints.h"
#include "view/testing/ViewTestRig.h"

namespace kelm {
namespace {

constexpr int kPens[] = {kPenTypeChinese,     kPenTypeChineseFill, kPenTypeChineseTrack, kPenTypeSpeed,
                         kPenTypeGlint,       kPenTypeHardPen,     kPenTypePencil,       kPenTypeBrush,
                         kPenTypePastel,      kPenTypeCalligraphy, kPenTypeModelling,    kPenTypeKnife,
                         kPenTypeBeamlight,   kPenTypeWaterColor,  kPenTypeEraser};

using Pixels = std::vector<std::uint8_t>;

Pixels Snapshot(WritingView& view) {
    const gfx::Bitmap& bitmap = view.GetCanvasLayer()->GetBitmap();
    const std::uint8_t* data = bitmap.Scan0();
    return Pixels(data, data + static_cast<std::size_t>(bitmap.GetWidth()) * bitmap.GetHeight() * 4);
}

std::size_t DifferingPixels(const Pixels& a, const Pixels& b) {
    if (a.size() != b.size()) {
        return SIZE_MAX;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        n += std::memcmp(&a[i], &b[i], 4) != 0 ? 1 : 0;
    }
    return n;
}

// A session driven as the control and the input driver drive the view.
class Session {
public:
    explicit Session(unsigned seed, int width = 320, int height = 240) : rig(width, height), random(seed) {
        rig.window.SetKeeping(false);
        blank = Snapshot(rig.view);
    }

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); }

    // Sample times with fractions of a millisecond, as tablets report them.
    void Stroke() {
        const int samples = 2 + Pick(18);
        const bool devicePressure = Pick(4) != 0;
        float x = Uniform(20, 300);
        float y = Uniform(20, 220);
        const int cursor = 1 + Pick(2);
        for (int i = 0; i < samples; ++i) {
            const float pressure = devicePressure ? Uniform(0.05f, 1.0f) : -1.0f;
            if (i == 0) {
                rig.view.OnTouchDown(cursor, x, y, pressure, 0, 0, rig.timeMs, nullptr);
            } else {
                rig.view.OnTouchMove(cursor, x, y, pressure, 0, 0, rig.timeMs, nullptr);
            }
            if (i + 1 == samples) {
                rig.view.OnTouchUp(cursor, x, y, pressure, 0, 0, rig.timeMs, nullptr);
            }
            x += Uniform(-14, 14);
            y += Uniform(-14, 14);
            rig.timeMs += Uniform(3.0f, 12.0f);
        }
    }
    void ChangePen() { rig.view.SelectPen(kPens[Pick(static_cast<int>(std::size(kPens)))]); }
    void ChangeSettings() {
        KELMPen* pen = rig.view.GetSelectedPen();
        if (pen == nullptr) {
            return;
        }
        if (Pick(2) == 0) {
            pen->GetProperties()->SetColor(0xFF000000u | static_cast<std::uint32_t>(random() & 0xFFFFFF));
        } else {
            pen->GetProperties()->SetWidth(Uniform(0.1f, 0.9f));
        }
        rig.view.GetPenHolder().SyncPenProperties();
    }
    void ChangeCurve() {
        PressureCurveTable& curve = rig.view.GetPressureCurve();
        curve.count = 3;
        curve.x[0] = 0.0f, curve.y[0] = Uniform(0.0f, 0.3f);
        curve.x[1] = 0.5f, curve.y[1] = Uniform(0.2f, 0.9f);
        curve.x[2] = 1.0f, curve.y[2] = Uniform(0.7f, 1.0f);
    }
    void Pan() { rig.view.MoveCanvas(Uniform(-30, 30), Uniform(-30, 30)); }
    void Zoom() {
        const float zoom = Uniform(0.5f, 2.5f);
        rig.view.SetZoom(zoom);
        rig.view.SetSavedZoom(rig.view.GetZoom());
        rig.view.SetViewChanged();
        rig.view.RecordZoom();
    }
    void Fill() {
        const int x = Pick(300);
        const int y = Pick(220);
        const std::uint32_t argb = 0xFF000000u | static_cast<std::uint32_t>(random() & 0xFFFFFF);
        rig.view.FillColor(x, y, argb);
        rig.view.GetRecorder()->RecordFillColor(x, y, argb);
    }
    void Image() {
        auto image = gfx::Bitmap::Create(12 + Pick(20), 12 + Pick(20));
        for (int y = 0; y < image->GetHeight(); ++y) {
            for (int x = 0; x < image->GetWidth(); ++x) {
                image->Row(y)[x] = 0x80000000u | static_cast<std::uint32_t>(x * 9 + y * 700);
            }
        }
        std::unique_ptr<gfx::Image> owned = std::move(image);
        rig.view.DrawImage(std::move(owned), 0, 0, 40, 40, Pick(280), Pick(200));
    }

    // One step of the session; returns false for undo and redo.
    bool Step() {
        const int what = Pick(20);
        if (what < 9) {
            Stroke();
        } else if (what < 11) {
            ChangePen();
        } else if (what < 12) {
            ChangeSettings();
        } else if (what < 13) {
            ChangeCurve();
        } else if (what < 14) {
            Pan();
        } else if (what < 15) {
            Zoom();
        } else if (what < 16) {
            Pick(2) == 0 ? Fill() : Image();
        } else if (what < 18) {
            rig.view.Undo();
            return false;
        } else {
            rig.view.Redo();
            return false;
        }
        return true;
    }

    // The canvas of a redraw that starts from nothing.
    Pixels FullReplay() {
        PenTrackPlayer* player = rig.view.GetPlayer();
        PlayerCheckpointSource* source = player->GetCheckpointSource();
        player->SetCheckpointSource(nullptr);
        rig.view.RedrawFromHistory();
        player->SetCheckpointSource(source);
        return Snapshot(rig.view);
    }
    Pixels CheckpointReplay() {
        rig.view.RedrawFromHistory();
        return Snapshot(rig.view);
    }

    // The canvas as it was live while the history's current action was current.
    const Pixels& LiveFor(const IAction* current) {
        if (current == nullptr) {
            return blank;
        }
        return live.at(current->GetId());
    }
    // After a live step: of the actions it recorded, the current one holds
    // the canvas after it, the others the canvas from before it.
    void NoteLive(const Pixels& before) {
        const Pixels after = Snapshot(rig.view);
        StrokeActionHistroy& history = rig.view.GetHistory();
        for (std::size_t i = 0; i < history.GetCount(); ++i) {
            const IAction* action = history.GetAction(i);
            if (!live.contains(action->GetId())) {
                live[action->GetId()] = action == history.GetCurrent() ? after : before;
            }
        }
    }

    ViewTestRig rig;
    std::mt19937 random;
    Pixels blank;
    std::map<std::int32_t, Pixels> live;
};

// A seeded session: after every step the redraw (from checkpoints) equals the
// canvas kept live, after undo and redo the canvas as it was live then, and
// so does a replay from nothing.
class ExactRedrawSession : public testing::TestWithParam<unsigned> {};

TEST_P(ExactRedrawSession, RedrawsAsLiveAfterEveryStep) {
    const unsigned seed = GetParam();
    Session s(seed);
    s.rig.view.GetCheckpoints().SetInterval(60);  // many checkpoints in a short session
    for (int step = 0; step < 150; ++step) {
        const Pixels before = Snapshot(s.rig.view);
        StrokeActionHistroy& history = s.rig.view.GetHistory();
        if (s.Step()) {
            s.NoteLive(before);
        }
        const Pixels& expected = s.LiveFor(history.GetCurrent());
        ASSERT_EQ(DifferingPixels(s.CheckpointReplay(), expected), 0u) << "seed " << seed << " step " << step;
        ASSERT_EQ(DifferingPixels(s.FullReplay(), expected), 0u) << "seed " << seed << " step " << step;
    }
    EXPECT_GT(s.rig.view.GetCheckpoints().GetCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ExactRedrawSession, testing::Values(1u, 2u, 3u));

TEST(ExactRedraw, RandomUndoRedoWalksFromCheckpointsEqualFullReplays) {
    Session s(7);
    s.rig.view.GetCheckpoints().SetInterval(80);
    for (int i = 0; i < 60; ++i) {
        const Pixels before = Snapshot(s.rig.view);
        if (i % 9 == 4) {
            s.ChangePen();
        }
        if (i % 7 == 3) {
            s.ChangeSettings();
        }
        s.Stroke();
        s.NoteLive(before);
    }
    ASSERT_GT(s.rig.view.GetCheckpoints().GetCount(), 3u);
    for (int step = 0; step < 80; ++step) {
        const int jumps = 1 + s.Pick(6);
        for (int j = 0; j < jumps; ++j) {
            s.Pick(5) < 3 ? s.rig.view.Undo() : s.rig.view.Redo();
        }
        const Pixels fromCheckpoint = s.CheckpointReplay();
        ASSERT_EQ(DifferingPixels(fromCheckpoint, s.FullReplay()), 0u) << "step " << step;
        ASSERT_EQ(DifferingPixels(fromCheckpoint, s.LiveFor(s.rig.view.GetHistory().GetCurrent())), 0u)
            << "step " << step;
    }
}

TEST(ExactRedraw, ReplayedStrokeGetsThePressuresAndTimesThePenGotLive) {
    Session s(11);
    s.ChangeCurve();
    s.rig.view.SelectPen(kPenTypeChinese);
    s.Stroke();
    const auto* stroke = ActionAs<ActionStroke>(s.rig.view.GetHistory().GetCurrent());
    ASSERT_NE(stroke, nullptr);
    ASSERT_NE(stroke->GetReplayState(), nullptr);
    EXPECT_TRUE(stroke->HasPenPressures());
    for (std::size_t i = 0; i < stroke->GetPointCount(); ++i) {
        const float raw = stroke->GetPoint(i)->pressure;
        EXPECT_EQ(stroke->GetPenPressure(i), s.rig.view.GetPressureCurve().Map(raw));
    }
}

TEST(ExactRedraw, CheckpointsStayWithinTheirBudgetAndKeepTheNewest) {
    Session s(5);
    RedrawCheckpoints& checkpoints = s.rig.view.GetCheckpoints();
    checkpoints.SetInterval(1);
    s.rig.view.SelectPen(kPenTypeChinese);
    const std::uint64_t budget = 6 * 64 * 64 * 4;  // six tiles
    checkpoints.SetBudget(budget);
    for (int i = 0; i < 40; ++i) {
        s.Stroke();
        EXPECT_LE(checkpoints.GetBytes(), budget);
    }
    if (checkpoints.GetCount() > 0) {
        EXPECT_EQ(checkpoints.Entries().back()->index, *s.rig.view.GetHistory().GetCurrentIndex());
    }
    checkpoints.SetBudget(0);
    EXPECT_EQ(checkpoints.GetCount(), 0u);
    EXPECT_EQ(checkpoints.GetBytes(), 0u);
}

// Strokes without memo (loaded from a file) replay from whatever the replay
// starts with; a checkpoint of theirs serves only a replay that starts the same.
TEST(ExactRedraw, StrokesWithoutMemoReplayFromWhatTheReplayStartsWith) {
    Session s(3);
    s.rig.view.GetCheckpoints().SetInterval(40);
    s.rig.view.SelectPen(kPenTypeChinese);
    for (int i = 0; i < 12; ++i) {
        s.Stroke();
    }
    StrokeActionHistroy& history = s.rig.view.GetHistory();
    for (std::size_t i = 0; i < history.GetCount(); ++i) {
        if (auto* stroke = ActionAs<ActionStroke>(history.GetAction(i))) {
            stroke->SetReplayState(nullptr);
        }
    }
    RedrawCheckpoints& checkpoints = s.rig.view.GetCheckpoints();
    checkpoints.Clear();  // as after loading: none yet
    const CarriedSpeeds start{30.0f, 0.0f, 0.0f};
    WriteCarriedSpeeds(start);
    const Pixels first = s.CheckpointReplay();  // takes checkpoints on the way
    ASSERT_GT(checkpoints.GetCount(), 0u);
    WriteCarriedSpeeds(start);
    EXPECT_EQ(DifferingPixels(s.CheckpointReplay(), first), 0u);
    WriteCarriedSpeeds(start);
    EXPECT_EQ(DifferingPixels(s.FullReplay(), first), 0u);
    const CarriedSpeeds other{70.0f, 0.0f, 0.0f};
    WriteCarriedSpeeds(other);
    const Pixels fromOther = s.CheckpointReplay();
    WriteCarriedSpeeds(other);
    EXPECT_EQ(DifferingPixels(fromOther, s.FullReplay()), 0u);
}

}  // namespace
}  // namespace kelm

namespace kelm {
namespace {

std::unique_ptr<gfx::Image> Stripes(int period) {
    auto image = gfx::Bitmap::Create(320, 240);
    for (int y = 0; y < image->GetHeight(); ++y) {
        for (int x = 0; x < image->GetWidth(); ++x) {
            image->Row(y)[x] = (x / period) % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu;
        }
    }
    return image;
}

TEST(ExactRedraw, AFillPenStrokeKeepsTheTemplateItWasCutBy) {
    Session s(13);
    ASSERT_TRUE(s.rig.view.SetBackgroundImage(Stripes(8)));
    s.rig.view.SelectPen(kPenTypeChineseFill);
    for (int i = 0; i < 4; ++i) {  // inside the canvas, so a larger one shows no more of them
        const float y = 60.0f + 35.0f * static_cast<float>(i);
        s.rig.Line(60.0f, y, 260.0f, y + 20.0f, 16, i % 2 == 0 ? 0.8f : -1.0f);
    }
    const Pixels live = Snapshot(s.rig.view);
    ASSERT_TRUE(s.rig.view.SetBackgroundImage(Stripes(20)));  // another template from now on
    EXPECT_EQ(DifferingPixels(s.FullReplay(), live), 0u);
    // A larger canvas moves the ink, the strokes and their templates alike.
    ASSERT_TRUE(s.rig.view.ResizeCanvas(400, 300));
    const Pixels moved = Snapshot(s.rig.view);
    EXPECT_EQ(DifferingPixels(s.FullReplay(), moved), 0u);
}

// A fill is filled over the background colour of its replay; checkpoints
// that hold one serve only replays over the same colour.
TEST(ExactRedraw, CheckpointsOfFillsHoldForTheirBackgroundColourOnly) {
    Session s(17);
    s.rig.view.GetCheckpoints().SetInterval(1);
    s.rig.view.SelectPen(kPenTypeChinese);
    s.Stroke();
    s.Fill();
    s.Stroke();
    ASSERT_GT(s.rig.view.GetCheckpoints().GetCount(), 0u);
    s.rig.view.SetBackgroundColor(0xFF336699);
    EXPECT_FALSE(s.rig.view.CanvasShowsHistory());
    EXPECT_EQ(DifferingPixels(s.CheckpointReplay(), s.FullReplay()), 0u);
    s.rig.view.SetBackgroundColor(0xFFFFFFFF);
    EXPECT_EQ(DifferingPixels(s.CheckpointReplay(), s.FullReplay()), 0u);
}

}  // namespace
}  // namespace kelm

namespace kelm {
namespace {

// Fill-pen strokes without memo are cut by the view's background image of the
// moment: a checkpoint of theirs must not outlive the image it was cut by.
TEST(ExactRedraw, CheckpointsOfStrokesWithoutMemoHoldForTheirBackgroundImageOnly) {
    Session s(19);
    s.rig.view.GetCheckpoints().SetInterval(1);
    ASSERT_TRUE(s.rig.view.SetBackgroundImage(Stripes(8)));
    s.rig.view.SelectPen(kPenTypeChineseFill);
    for (int i = 0; i < 3; ++i) {
        const float y = 60.0f + 50.0f * static_cast<float>(i);
        s.rig.Line(40.0f, y, 280.0f, y + 20.0f, 16, 0.8f);
    }
    StrokeActionHistroy& history = s.rig.view.GetHistory();
    for (std::size_t i = 0; i < history.GetCount(); ++i) {
        if (auto* stroke = ActionAs<ActionStroke>(history.GetAction(i))) {
            stroke->SetReplayState(nullptr);
        }
    }
    s.rig.view.GetCheckpoints().Clear();
    (void)s.CheckpointReplay();  // takes checkpoints cut by the first image
    ASSERT_GT(s.rig.view.GetCheckpoints().GetCount(), 0u);
    ASSERT_TRUE(s.rig.view.SetBackgroundImage(Stripes(20)));
    const Pixels fromCheckpoint = s.CheckpointReplay();
    EXPECT_EQ(DifferingPixels(fromCheckpoint, s.FullReplay()), 0u);
}

}  // namespace
}  // namespace kelm
