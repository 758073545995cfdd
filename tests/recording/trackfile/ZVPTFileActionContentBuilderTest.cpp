// Saving histories through the content builder and loading them back as a view
// would: what survives a round trip, and what is lost by design.
#include "recording/trackfile/ZVPTFileActionContentBuilder.h"

#include <random>

#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"
#include "recording/ActionChangePen.h"
#include "recording/ActionDrawImage.h"
#include "recording/ActionFillColor.h"
#include "recording/ActionMove.h"
#include "recording/ActionSetPen.h"
#include "recording/ActionStroke.h"
#include "recording/ActionZoom.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/trackfile/Utf16Text.h"
#include "recording/trackfile/ZVPTFileBuilderListener.h"
#include "recording/trackfile/ZVPTFileHelper.h"
#include "recording/trackfile/ZVPTFileLoaderListener.h"
#include "recording/trackfile/ZVPT_Convert.h"
#include "recording/trackfile/ZVPT_DataAtom.h"
#include "recording/trackfile/ZVPT_DataHeaderAtom.h"
#include "recording/trackfile/ZVPT_File.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "recording/trackfile/ZVPT_ZvpcAtom.h"
#include "tests/recording/trackfile/TrackFileTestSupport.h"

namespace kelm {
namespace {

// Saves one history and loads into another, as the writing view does.
class ViewLikeListener : public ZVPTFileBuilderListener, public ZVPTFileLoaderListener {
public:
    // Holds both histories by pointer only, so the caller keeps them alive for the whole save and
    // load, as SaveAndLoad does with its locals.
    ViewLikeListener(StrokeActionHistroy* saved, StrokeActionHistroy* loaded) : m_saved(saved), m_loaded(loaded) {}

    bool OnBuildBegin() override { return true; }
    // Sets the header fields to fixed values and adds no pen properties atom. The bytes before the
    // content are therefore those of an empty save, which ZVPTFileHelperTest measures at 96.
    bool OnBuildHeader(ZVPT_DataHeaderAtom* header) override {
        header->GetFields().constant = 1;
        header->GetFields().zoom = 1.0f;
        return true;
    }
    // Replays the saved history up to its current action into the content container. A false from
    // the replay makes the whole build fail.
    bool OnBuildContent(ZVPT_ZvpcAtom* content) override {
        ZVPTFileActionContentBuilderListener listener(content);
        ZVPTFileActionContentBuilder builder(m_saved, &listener);
        bool replayed = builder.ReplayToCurrent();
        builder.SetListener(nullptr);
        return replayed;
    }
    bool OnBuildEnd() override { return true; }

    void OnLoadBegin() override {}
    void OnLoadHeader(ZVPT_DataHeaderAtom*) override {}
    // Clears the loaded history first, then turns each known atom back into one recorder call, in
    // file order. Atoms of other types are skipped. Durations pass through ZVPT_SaturateToUI32, so
    // a stored duration above the 32-bit range becomes its maximum.
    void OnLoadContent(ZVPT_ZvpcAtom* content) override {
        StrokeActionHistroyHelper helper(m_loaded);
        helper.Clear();
        for (auto* item = content->GetChildren().GetFirstItem(); item != nullptr; item = item->m_next) {
            ZVPT_Atom* atom = item->m_value;
            if (auto* move = dynamic_cast<ZVPT_MoveDataAtom*>(atom)) {
                helper.AddMove(move->GetStartTime(), ZVPT_SaturateToUI32(move->GetDuration()), move->GetX(),
                               move->GetY());
            } else if (auto* zoom = dynamic_cast<ZVPT_ZoomDataAtom*>(atom)) {
                helper.AddZoom(zoom->GetStartTime(), ZVPT_SaturateToUI32(zoom->GetDuration()), zoom->GetZoom());
            } else if (auto* setPen = dynamic_cast<ZVPT_SetPenDataAtom*>(atom)) {
                // The set-pen text is stored as UTF-16 in the atom and converted back to UTF-8 for
                // the history.
                helper.AddSetPen(setPen->GetStartTime(), ZVPT_SaturateToUI32(setPen->GetDuration()),
                                 Utf16ToUtf8(setPen->GetText()));
            } else if (auto* stroke = dynamic_cast<ZVPT_StrokeDataAtom*>(atom)) {
                // Each stroke is opened, filled point by point and ended under its own cursor id.
                // Point times are stored as floats and are turned back into whole milliseconds
                // through ZVPT_FloatToUI64.
                const auto cursor = static_cast<std::int32_t>(stroke->GetCursorId());
                helper.AddStroke(cursor, static_cast<std::uint32_t>(stroke->GetStartTime()),
                                 ZVPT_SaturateToUI32(stroke->GetDuration()));
                for (std::uint64_t i = 0; i < stroke->GetEntries().GetItemCount(); ++i) {
                    const ZVPT_StrokeDataEntry& e = stroke->GetEntries()[i];
                    helper.AddStrokePoint(cursor, e.x, e.y, e.pressure, e.tiltX, e.tiltY, ZVPT_FloatToUI64(e.timeMs));
                }
                helper.EndStroke(cursor);
            }
        }
    }
    void OnLoadEnd() override {}

private:
    StrokeActionHistroy* m_saved;
    StrokeActionHistroy* m_loaded;
};

// Builds the file, writes it to a memory stream, optionally copies the written bytes out, then
// rewinds and loads the same stream. The result is false from the first step that fails. The
// loading helper is given only the loader side of view.
bool SaveAndLoad(StrokeActionHistroy& saved, StrokeActionHistroy& loaded, test::Bytes* bytes = nullptr) {
    ViewLikeListener view(&saved, &loaded);
    ZVPTFileHelper saver(&view);
    if (!saver.BuildFile()) return false;
    auto stream = test::MemoryStream();
    if (!saver.WriteFile(*stream)) return false;
    if (bytes != nullptr) *bytes = stream->GetData();
    // Without the rewind, the load would start at the end of the bytes just written.
    stream->Seek(0);
    ZVPTFileHelper loader(nullptr, &view);
    return loader.LoadStream(*stream);
}

// One line per action, with every field a file keeps.
std::string Describe(const IAction* action) {
    // The %a format prints each value in exact hexadecimal, so two descriptions match only if
    // every stored bit came back. Actions of other kinds are described by type, start and duration
    // alone.
    std::string out = std::to_string(action->GetType()) + " @" + std::to_string(action->GetStart()) + "+" +
                      std::to_string(action->GetDuration());
    if (const auto* move = ActionAs<ActionMove>(action)) {
        out += " move " + std::to_string(move->GetX()) + "," + std::to_string(move->GetY());
    } else if (const auto* zoom = ActionAs<ActionZoom>(action)) {
        out += " zoom " + std::to_string(zoom->GetZoom());
    } else if (const auto* setPen = ActionAs<ActionSetPen>(action)) {
        out += " pen " + setPen->GetText();
    } else if (const auto* stroke = ActionAs<ActionStroke>(action)) {
        out += " stroke " + std::to_string(stroke->GetCursorId()) + ":";
        for (std::size_t i = 0; i < stroke->GetPointCount(); ++i) {
            const StrokePoint* p = stroke->GetPoint(i);
            char buffer[160];
            std::snprintf(buffer, sizeof buffer, " (%a %a %a %a %a %llu)", p->x, p->y, p->pressure, p->tiltX, p->tiltY,
                          static_cast<unsigned long long>(p->time));
            out += buffer;
        }
    }
    return out;
}

// Lists the actions from the first up to the current one, so undone actions after the current one
// are left out. A history with no current index gives an empty list. With storedKindsOnly set, pen
// changes, fills and drawn images are skipped, because a save does not write them.
std::vector<std::string> DescribeToCurrent(const StrokeActionHistroy& history, bool storedKindsOnly) {
    std::vector<std::string> out;
    if (history.GetCurrentIndex() == std::nullopt) return out;
    for (std::size_t i = 0; i <= *history.GetCurrentIndex(); ++i) {
        const IAction* action = history.GetAction(i);
        int type = action->GetType();
        if (storedKindsOnly && (type == kActionTypeChangePen || type == kActionTypeFillColor ||
                                type == kActionTypeDrawImage)) {
            continue;
        }
        out.push_back(Describe(action));
    }
    return out;
}

// Records a stroke, a pen change, a fill and a zoom, then one undo makes the fill current. The
// zoom lies past the current action, and pen changes and fills are not stored kinds, so only the
// stroke is written.
TEST(ZVPTFileActionContentBuilder, OnlyMovesZoomsPenSettingsAndStrokesUpToTheCurrentAction) {
    StrokeActionHistroy history;
    StrokeActionHistroySupport support(&history);
    ActionStroke* stroke = support.AddStroke(2, 100, 0);
    stroke->AddPoint({1, 2, 0.5f, 0, 0, 100});
    support.AddChangePen(110, 0, 12);
    support.AddFillColor(120, 0, 5, 5, 0xFF00FF00);
    support.AddZoom(130, 0, 2.0f);
    support.Undo(false);  // current: the fill

    ZVPT_ZvpcAtom content;
    ZVPTFileActionContentBuilderListener listener(&content);
    ZVPTFileActionContentBuilder builder(&history, &listener);
    ASSERT_TRUE(builder.ReplayToCurrent());
    ASSERT_EQ(content.GetChildCount(), 1u);
    auto* atom = dynamic_cast<ZVPT_StrokeDataAtom*>(content.GetChildren().GetFirstItem()->m_value);
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(atom->GetCursorId(), 2u);
    EXPECT_EQ(atom->GetStartTime(), 100u);
    EXPECT_EQ(atom->GetEntries().GetItemCount(), 1u);
    // 8 bytes of container head, 36 of stroke atom head, and 24 for the single point.
    EXPECT_EQ(content.GetSize(), 8u + 36 + 24);

    // An empty history gives an empty container, and a missing target or action is ignored.
    StrokeActionHistroy empty;
    ZVPT_ZvpcAtom emptyContent;
    ZVPTFileActionContentBuilderListener emptyListener(&emptyContent);
    ZVPTFileActionContentBuilder emptyBuilder(&empty, &emptyListener);
    EXPECT_TRUE(emptyBuilder.ReplayToCurrent());
    EXPECT_EQ(emptyContent.GetChildCount(), 0u);
    // A listener with no container, and a replay of no action, both report success and add
    // nothing.
    ZVPTFileActionContentBuilderListener noTarget(nullptr);
    EXPECT_TRUE(noTarget.OnReplay(history.GetFirst()));
    EXPECT_TRUE(emptyListener.OnReplay(nullptr));
}

// The listener's shift {10, -20, -100, 100} adds its first pair to stroke points and its second
// pair to move offsets. So the move becomes 5 - 100 = -95 and -7 + 100 = 93, and the first point
// becomes 1.5 + 10 = 11.5 and -2.25 - 20 = -22.25. Zoom, pressure, tilt and time pass through
// unchanged.
TEST(ZVPTFileActionContentBuilder, AShiftMovesStrokePointsAndMoveOffsetsOnly) {
    StrokeActionHistroy history;
    StrokeActionHistroySupport support(&history);
    support.AddMove(100, 0, 5, -7);
    support.AddZoom(120, 0, 2.0f);
    ActionStroke* stroke = support.AddStroke(1, 130, 0);
    stroke->AddPoint({1.5f, -2.25f, 0.5f, 0.25f, -0.25f, 130});
    stroke->AddPoint({-40.0f, 300.0f, -1.0f, 0, 0, 140});

    ZVPT_ZvpcAtom content;
    ZVPTFileActionContentBuilderListener listener(&content, {10, -20, -100, 100});
    ZVPTFileActionContentBuilder builder(&history, &listener);
    ASSERT_TRUE(builder.ReplayToCurrent());
    ASSERT_EQ(content.GetChildCount(), 3u);
    auto* item = content.GetChildren().GetFirstItem();
    auto* move = dynamic_cast<ZVPT_MoveDataAtom*>(item->m_value);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->GetX(), -95);
    EXPECT_EQ(move->GetY(), 93);
    auto* zoom = dynamic_cast<ZVPT_ZoomDataAtom*>(item->m_next->m_value);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->GetZoom(), 2.0f);
    auto* strokeAtom = dynamic_cast<ZVPT_StrokeDataAtom*>(item->m_next->m_next->m_value);
    ASSERT_NE(strokeAtom, nullptr);
    ASSERT_EQ(strokeAtom->GetEntries().GetItemCount(), 2u);
    const ZVPT_StrokeDataEntry& first = strokeAtom->GetEntries()[0];
    const ZVPT_StrokeDataEntry& second = strokeAtom->GetEntries()[1];
    EXPECT_EQ(first.x, 11.5f);
    EXPECT_EQ(first.y, -22.25f);
    EXPECT_EQ(first.pressure, 0.5f);
    EXPECT_EQ(first.tiltX, 0.25f);
    EXPECT_EQ(first.tiltY, -0.25f);
    EXPECT_EQ(first.timeMs, 130.0f);
    // The second point: -40 + 10 = -30 and 300 - 20 = 280.
    EXPECT_EQ(second.x, -30.0f);
    EXPECT_EQ(second.y, 280.0f);

    // Offsets that would leave their field saturate.
    ZVPT_ZvpcAtom saturated;
    // Replays only the first action, the move at 5, -7. The sums 5 + 2147483647 and -7 -
    // 2147483648 both fall outside the 32-bit range, so each offset stops at the matching end of
    // that range.
    ZVPTFileActionContentBuilderListener far(&saturated, {0, 0, 2147483647, -2147483647 - 1});
    ASSERT_TRUE(far.OnReplay(history.GetFirst()));
    move = dynamic_cast<ZVPT_MoveDataAtom*>(saturated.GetChildren().GetFirstItem()->m_value);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->GetX(), 2147483647);
    EXPECT_EQ(move->GetY(), -2147483647 - 1);
}

// Builds random histories of every action kind and undoes some actions. After a save and load, the
// loaded history must equal the saved one up to its current action, minus pen changes, fills and
// drawn images. The fixed seed makes every round repeatable.
TEST(ZVPTFileActionContentBuilder, GeneratedHistoriesRoundTripWithTheExpectedLosses) {
    std::mt19937 random(20260101);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto real = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    const std::string texts[] = {"", "W=5;C=-16777216", "version 2\nradius_logarithmic 1.2", "\xE7\x94\xBB\xE7\xAC\x94=1"};

    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        StrokeActionHistroy history;
        StrokeActionHistroySupport support(&history);
        // Times below 2^24 ms, which floats hold exactly.
        std::uint64_t timeMs = static_cast<std::uint64_t>(uniform(0, 1000000));
        const int actions = uniform(0, 30);
        for (int a = 0; a < actions; ++a) {
            timeMs += static_cast<std::uint64_t>(uniform(1, 5000));
            // Durations are 0, 1000, 2000 or 3000 ms.
            const std::uint32_t duration = static_cast<std::uint32_t>(uniform(0, 3)) * 1000u;
            // The draws 1 to 7 are compared with the action type constants named in the cases. Any
            // draw that none of them matches falls to the drawn image under default.
            switch (uniform(1, 7)) {
                case kActionTypeMove: support.AddMove(timeMs, duration, uniform(-100000, 100000), uniform(-9, 9)); break;
                case kActionTypeZoom: support.AddZoom(timeMs, duration, real(0.1f, 100.0f)); break;
                case kActionTypeChangePen: support.AddChangePen(timeMs, duration, uniform(1, 32)); break;
                case kActionTypeSetPen: support.AddSetPen(timeMs, duration, texts[uniform(0, 3)]); break;
                case kActionTypeStroke: {
                    ActionStroke* stroke = support.AddStroke(uniform(0, 3), timeMs, duration);
                    const int points = uniform(0, 40);
                    for (int p = 0; p < points; ++p) {
                        // One pressure in five is -1. Point times step by 8 ms from the stroke's
                        // start, and the running time then skips past the last point, so the next
                        // action starts after it.
                        stroke->AddPoint({real(-50, 2000), real(-50, 2000), uniform(0, 4) == 0 ? -1.0f : real(0, 1),
                                          real(-1, 1), real(-1, 1), timeMs + static_cast<std::uint64_t>(8 * p)});
                    }
                    timeMs += static_cast<std::uint64_t>(8 * points);
                    break;
                }
                case kActionTypeFillColor: support.AddFillColor(timeMs, duration, uniform(0, 99), uniform(0, 99), 0xFF123456); break;
                default: support.AddDrawImage(timeMs, duration, gfx::Bitmap::Create(2, 2), 0, 0, 0, 0, 2, 2); break;
            }
        }
        // Up to three undos move the current action back. None of the undone actions may appear in
        // the loaded history.
        const int undone = uniform(0, 3);
        for (int u = 0; u < undone; ++u) support.Undo(false);

        StrokeActionHistroy loaded;
        ASSERT_TRUE(SaveAndLoad(history, loaded));
        EXPECT_EQ(DescribeToCurrent(loaded, false), DescribeToCurrent(history, true));
        // Only actions up to the current one are written, so the loaded history has nothing undone
        // and its current action is its last.
        EXPECT_EQ(loaded.GetCurrent(), loaded.GetLast());
    }
}

TEST(ZVPTFileActionContentBuilder, PointTimesBeyondFloatPrecisionLoseTheirLowBits) {
    StrokeActionHistroy history;
    StrokeActionHistroySupport support(&history);
    const std::uint64_t start = 16777217;  // 2^24 + 1: the nearest float is 2^24
    ActionStroke* stroke = support.AddStroke(1, start, 0);
    // Four points at 2^24 + 1 to 2^24 + 4 ms, each beyond the integers a float holds exactly.
    for (std::uint64_t offset : {0u, 1u, 2u, 3u}) stroke->AddPoint({1, 1, 1, 0, 0, start + offset});

    test::Bytes bytes;
    StrokeActionHistroy loaded;
    ASSERT_TRUE(SaveAndLoad(history, loaded, &bytes));
    // The first point's time as written: the float 16,777,216.
    EXPECT_EQ(test::Hex(std::span<const std::uint8_t>(bytes).subspan(96 + 36 + 20, 4)), "4B 80 00 00");
    const auto* back = ActionAs<ActionStroke>(loaded.GetFirst());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetPointCount(), 4u);
    // The nearest floats of 2^24 + 1 .. 2^24 + 4 are 2^24, 2^24 + 2, 2^24 + 4 and
    // 2^24 + 4 (ties go to the even one). Loading puts the first point at the
    // stroke's start and keeps the steps between the stored times.
    const std::uint64_t expected[] = {start, start + 2, start + 4, start + 4};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(back->GetPoint(i)->time, expected[i]) << i;
}

// A builder given no history makes ReplayToCurrent return false. That false, returned from
// OnBuildContent, makes BuildFile fail.
TEST(ZVPTFileActionContentBuilder, AReplayWithoutAHistoryFailsTheSave) {
    class NoHistory : public ZVPTFileBuilderListener {
    public:
        bool OnBuildBegin() override { return true; }
        bool OnBuildHeader(ZVPT_DataHeaderAtom*) override { return true; }
        bool OnBuildContent(ZVPT_ZvpcAtom* content) override {
            ZVPTFileActionContentBuilderListener listener(content);
            ZVPTFileActionContentBuilder builder(nullptr, &listener);
            return builder.ReplayToCurrent();
        }
        bool OnBuildEnd() override { return true; }
    } builder;
    ZVPTFileHelper helper(&builder);
    EXPECT_FALSE(helper.BuildFile());
}

}  // namespace
}  // namespace kelm
