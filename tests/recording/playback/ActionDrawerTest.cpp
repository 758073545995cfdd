/*
 * Tests how ActionDrawer turns recorded actions into calls on a player canvas, using PlayerLog
 * from the player test rig, which writes each call as a short token. It covers the point sequence
 * of a stroke, one call for each other kind of action, null inputs that produce no calls, and a
 * stroke that carries a replay state.
 */
#include <gtest/gtest.h>

#include "recording/ActionChangePen.h"
#include "recording/ActionDrawImage.h"
#include "recording/ActionFillColor.h"
#include "recording/ActionMove.h"
#include "recording/ActionSetPen.h"
#include "recording/ActionStroke.h"
#include "recording/ActionZoom.h"
#include "recording/playback/ActionDrawer.h"
#include "tests/recording/playback/PlayerTestRig.h"

namespace kelm {
namespace {

std::unique_ptr<ActionStroke> MakeStroke(int points) {
    // Cursor id 1, start 100, and point i carries time 100+i, which is the number shown in each
    // token.
    auto stroke = std::make_unique<ActionStroke>(1, 100, 0);
    for (int i = 0; i < points; ++i) {
        stroke->AddPoint({0, 0, 1, 0, 0, static_cast<std::uint64_t>(100 + i)});
    }
    return stroke;
}

TEST(ActionDrawer, SendsAStrokesPointsAsBeginMovesAndEnd) {
    // The first point gives Begin, the last gives End and any points in between give Move. A
    // single point gives Begin and End at the same time, and no points give no calls.
    const struct {
        int points;
        const char* calls;
    } cases[] = {
        {0, ""},
        {1, "B100 E100"},
        {2, "B100 E101"},
        {5, "B100 M101 M102 M103 E104"},
    };
    ActionDrawer drawer;
    for (const auto& c : cases) {
        PlayerLog log;
        drawer.DrawAction(&log, MakeStroke(c.points).get());
        EXPECT_EQ(log.Take(), c.calls) << c.points << " points";
    }
}

TEST(ActionDrawer, PerformsEachKindOfActionWithItsData) {
    PlayerLog log;
    ActionDrawer drawer;
    ActionMove move(0, 0, -3, 7);
    ActionZoom zoom(0, 0, 1.5f);
    ActionChangePen change(0, 0, 12);
    ActionSetPen setPen(0, 0, "W=5;");
    ActionFillColor fill(0, 0, 4, 5, 0xFF00FF00u);
    ActionDrawImage image(0, 0, gfx::Bitmap::Create(2, 2), 8, 9, 0, 0, 2, 2);
    // One action of each kind, drawn in this order.
    for (const IAction* action : std::initializer_list<const IAction*>{&move, &zoom, &change, &setPen, &fill, &image}) {
        drawer.DrawAction(&log, action);
    }
    // The fill colour 0xFF00FF00 is logged in decimal as 4278255360.
    EXPECT_EQ(log.Take(), "move(-3,7) zoom1.5 pen12 set:W=5; fill(4,5,4278255360) image(8,9)");
    // A null canvas, action or stroke produces no call.
    drawer.DrawAction(nullptr, &move);
    drawer.DrawAction(&log, nullptr);
    drawer.DrawStroke(&log, nullptr);
    EXPECT_EQ(log.Take(), "");
}

// Keeps the pressure of every stroke call.
class PressureLog : public PlayerLog {
public:
    void StrokeBegin(std::int32_t, float, float, float pressure, float, float, double, const TouchContact*) override {
        pressures.push_back(pressure);
    }
    void StrokeMove(std::int32_t, float, float, float pressure, float, float, double, const TouchContact*) override {
        pressures.push_back(pressure);
    }
    void StrokeEnd(std::int32_t, float, float, float pressure, float, float, double, const TouchContact*) override {
        pressures.push_back(pressure);
    }
    std::vector<float> pressures;
};

TEST(ActionDrawer, AStrokeThatRemembersItsPenStateSendsItFirstAndTheirPressuresThePenGot) {
    auto stroke = MakeStroke(3);
    // Only point 1 gets pressure 0.25, and the other points keep 1.0.
    stroke->SetPenPressure(1, 0.25f);
    stroke->SetReplayState(std::make_shared<StrokeReplayState>());
    PressureLog log;
    ActionDrawer drawer;
    drawer.DrawStroke(&log, stroke.get());
    // Only "memo1" is logged, because PressureLog's overrides record pressures instead of the
    // stroke tokens.
    EXPECT_EQ(log.Take(), "memo1");
    EXPECT_EQ(log.pressures, (std::vector<float>{1.0f, 0.25f, 1.0f}));
    // Points after the first never send it again.
    drawer.DrawStrokePoint(&log, *stroke, 1);
    EXPECT_EQ(log.Take(), "");
}

}  // namespace
}  // namespace kelm
