// Rebuilding a history from a content container: the same history as adding
// every point through the recorder one by one.
#include "recording/trackfile/ZVPTFileActionContentLoader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording/ActionMove.h"
#include "recording/ActionSetPen.h"
#include "recording/ActionStroke.h"
#include "recording/ActionZoom.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/StrokeActionHistroyListener.h"
#include "recording/trackfile/Utf16Text.h"
#include "recording/trackfile/ZVPT_Convert.h"
#include "recording/trackfile/ZVPT_DataAtom.h"
#include "recording/trackfile/ZVPT_File.h"
#include "recording/trackfile/ZVPT_FileByteStream.h"
#include "recording/trackfile/ZVPT_FourCC.h"
#include "recording/trackfile/ZVPT_MemoryByteStream.h"
#include "recording/trackfile/ZVPT_Result.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "recording/trackfile/ZVPT_UnknownAtom.h"
#include "recording/trackfile/ZVPT_ZvpcAtom.h"
#include "tests/recording/trackfile/TrackFileTestSupport.h"

namespace kelm {
namespace {

// The rebuild as written out for the view: one recorder call per action and per point.
void RebuildPointByPoint(const ZVPT_ZvpcAtom& content, StrokeActionHistroyHelper& recorder) {
    // Clears the history first, so anything it held before is gone. It then makes one recorder
    // call per known atom and one per point, in file order. Unknown atoms are skipped, durations
    // saturate to 32 bits, set-pen text goes from UTF-16 to UTF-8, and point times go from float
    // to whole milliseconds.
    recorder.Clear();
    for (auto* item = content.GetChildren().GetFirstItem(); item != nullptr; item = item->m_next) {
        ZVPT_Atom* atom = item->m_value;
        if (auto* move = dynamic_cast<ZVPT_MoveDataAtom*>(atom)) {
            recorder.AddMove(move->GetStartTime(), ZVPT_SaturateToUI32(move->GetDuration()), move->GetX(),
                             move->GetY());
        } else if (auto* zoom = dynamic_cast<ZVPT_ZoomDataAtom*>(atom)) {
            recorder.AddZoom(zoom->GetStartTime(), ZVPT_SaturateToUI32(zoom->GetDuration()), zoom->GetZoom());
        } else if (auto* setPen = dynamic_cast<ZVPT_SetPenDataAtom*>(atom)) {
            recorder.AddSetPen(setPen->GetStartTime(), ZVPT_SaturateToUI32(setPen->GetDuration()),
                               Utf16ToUtf8(setPen->GetText()));
        } else if (auto* stroke = dynamic_cast<ZVPT_StrokeDataAtom*>(atom)) {
            const auto cursor = static_cast<std::int32_t>(stroke->GetCursorId());
            recorder.AddStroke(cursor, static_cast<std::uint32_t>(stroke->GetStartTime()),
                               ZVPT_SaturateToUI32(stroke->GetDuration()));
            for (std::uint64_t i = 0; i < stroke->GetEntries().GetItemCount(); ++i) {
                const ZVPT_StrokeDataEntry& e = stroke->GetEntries()[i];
                recorder.AddStrokePoint(cursor, e.x, e.y, e.pressure, e.tiltX, e.tiltY, ZVPT_FloatToUI64(e.timeMs));
            }
            recorder.EndStroke(cursor);
        }
    }
}

// Writes one line per action, with every field a file keeps and each value in exact hexadecimal
// through %a. A final line is added if the current action is not the last one. Two lists therefore
// match only for the same actions, the same bits and the same current position.
std::vector<std::string> Describe(const StrokeActionHistroy& history) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < history.GetCount(); ++i) {
        const IAction* action = history.GetAction(i);
        std::string line = std::to_string(action->GetType()) + " @" + std::to_string(action->GetStart()) + "+" +
                           std::to_string(action->GetDuration());
        if (const auto* move = ActionAs<ActionMove>(action)) {
            line.append(" ").append(std::to_string(move->GetX())).append(",").append(std::to_string(move->GetY()));
        } else if (const auto* zoom = ActionAs<ActionZoom>(action)) {
            line.append(" ").append(std::to_string(zoom->GetZoom()));
        } else if (const auto* setPen = ActionAs<ActionSetPen>(action)) {
            line.append(" ").append(setPen->GetText());
        } else if (const auto* stroke = ActionAs<ActionStroke>(action)) {
            line.append(" cursor ").append(std::to_string(stroke->GetCursorId()));
            for (std::size_t p = 0; p < stroke->GetPointCount(); ++p) {
                const StrokePoint* point = stroke->GetPoint(p);
                char text[160];
                std::snprintf(text, sizeof text, " (%a %a %a %a %a %llu)", point->x, point->y, point->pressure,
                              point->tiltX, point->tiltY, static_cast<unsigned long long>(point->time));
                line += text;
            }
        }
        out.push_back(line);
    }
    if (history.GetCurrent() != history.GetLast()) out.push_back("current is not the last");
    return out;
}

// A content of moves, zooms, pen settings, unknown atoms and strokes of up to
// 600 points (more than one batch), some points not drawable, times near a wrap.
void FillRandomContent(ZVPT_ZvpcAtom& content, std::mt19937& random) {
    // Values a point field may get instead of a normal one: NaN, infinity, and two magnitudes
    // above 2^24, beyond which floats no longer hold every integer.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e7f,
                         -16777218.0f};
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Times start between 4,294,967,000 and 4,294,967,999, around 2^32 = 4,294,967,296. They grow
    // by up to 2999 ms per action, so later times lie past the 32-bit range.
    std::uint64_t timeMs = 4294967000u + static_cast<std::uint64_t>(pick(1000));
    // pick(25) gives from 0 to 24 actions.
    for (int a = pick(25); a > 0; --a) {
        timeMs += static_cast<std::uint64_t>(pick(3000));
        std::unique_ptr<ZVPT_Atom> atom;
        switch (pick(6)) {
            // Move atoms take start, duration, x and y. Zoom atoms take the zoom first, then start
            // and duration.
            case 0: atom = std::make_unique<ZVPT_MoveDataAtom>(timeMs, 5, pick(100) - 50, pick(9)); break;
            case 1: atom = std::make_unique<ZVPT_ZoomDataAtom>(0.5f * float(1 + pick(8)), timeMs, 0); break;
            case 2:
                atom = std::make_unique<ZVPT_SetPenDataAtom>(timeMs, 0, u"W=" + Utf8ToUtf16(std::to_string(pick(9))));
                break;
            // An "abcd" child that no rebuild step knows, so every loader must skip it.
            case 3: atom = std::make_unique<ZVPT_UnknownAtom>(ZVPT_FourCC("abcd"), 8, 8, nullptr); break;
            default: {
                // Every stroke's duration is 2^33 ms, beyond 32 bits, so the saturating conversion
                // is always exercised.
                auto stroke = std::make_unique<ZVPT_StrokeDataAtom>(timeMs, std::uint64_t{1} << 33);
                stroke->SetCursorId(static_cast<std::uint32_t>(pick(3)));
                // Half the strokes get 0 to 599 points and the rest 0 to 4. A point's time is the
                // start's low 24 bits plus 8 ms per point still to come, so times fall as p counts
                // down.
                for (int p = pick(2) == 0 ? pick(600) : pick(5); p > 0; --p) {
                    float v[6] = {float(pick(800)), float(pick(600)), 0.01f * float(pick(100)), 0, 0,
                                  float(timeMs % 16777216u) + float(8 * p)};
                    // About one point in ten has one of its six fields replaced by a bad value.
                    if (pick(10) == 0) v[pick(6)] = bad[pick(4)];
                    stroke->AppendEntry({v[0], v[1], v[2], v[3], v[4], v[5]});
                }
                atom = std::move(stroke);
            }
        }
        ASSERT_EQ(content.AddChild(atom), ZVPT_SUCCESS);
    }
}

// Runs thirty random contents. For each, Load must give, point for point, the history that
// RebuildPointByPoint gives through single recorder calls. It must also report as many added
// actions as the history holds and leave no stroke open.
TEST(ZVPTFileActionContentLoader, BuildsTheHistoryTheRecorderBuildsPointByPoint) {
    std::mt19937 random(3);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        ZVPT_ZvpcAtom content;
        FillRandomContent(content, random);

        StrokeActionHistroy expected;
        StrokeActionHistroyHelper reference(&expected);
        // Both histories start with one move that the rebuild must clear, so any leftover would
        // show up in the comparison.
        reference.AddMove(1, 0, 9, 9);  // cleared by the rebuild
        RebuildPointByPoint(content, reference);

        StrokeActionHistroy loaded;
        StrokeActionHistroyHelper recorder(&loaded);
        recorder.AddMove(1, 0, 9, 9);
        std::uint64_t added = ZVPTFileActionContentLoader::Load(content, recorder);
        EXPECT_EQ(added, loaded.GetCount());
        EXPECT_EQ(Describe(loaded), Describe(expected));
        EXPECT_EQ(recorder.GetOpenStrokeCount(), 0u);
    }
}

// A memory stream whose reads fail from a given byte on.
class StreamFailingAt final : public ZVPT_MemoryByteStream {
public:
    StreamFailingAt(std::span<const std::uint8_t> bytes, std::uint64_t failAt)
        : ZVPT_MemoryByteStream(bytes), m_failAt(failAt) {}
    // At or past m_failAt a read fails with nothing read. Before it, the request is cut to the
    // bytes left before m_failAt, so a read crossing that byte comes back short and the next one
    // fails. Example: with failAt 100, position 90 and 24 bytes asked, 10 are given, then an
    // error.
    int ReadPartial(void* buffer, std::uint32_t n, std::uint32_t& got) override {
        std::uint64_t at = 0;
        Tell(at);
        if (at >= m_failAt) {
            got = 0;
            return ZVPT_ERROR_READ;
        }
        const auto allowed = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, m_failAt - at));
        return ZVPT_MemoryByteStream::ReadPartial(buffer, allowed, got);
    }

private:
    std::uint64_t m_failAt;
};

// The stream is freed through ZVPT_StreamReleaser when the function returns. The parse result is
// not checked, so the file holds whatever was parsed before any failure.
std::unique_ptr<ZVPT_File> ReadBack(const std::vector<std::uint8_t>& bytes, std::uint64_t failAt,
                                    ZVPT_StrokeReadForm form) {
    auto* stream = new StreamFailingAt(bytes, failAt);
    ZVPT_StreamReleaser releaser(stream);
    auto file = std::make_unique<ZVPT_File>();
    file->ParseAtoms(*stream, form);
    return file;
}

// The same from a file, whose stream lends the stroke bytes from its own buffer.
std::unique_ptr<ZVPT_File> ReadBackFromFile(const std::vector<std::uint8_t>& bytes, ZVPT_StrokeReadForm form) {
    test::TempDir dir;
    test::WriteBytes(dir / "content", bytes);
    auto* stream = new ZVPT_FileByteStream((dir / "content").string(), ZVPT_FILE_MODE_READ);
    ZVPT_StreamReleaser releaser(stream);
    auto file = std::make_unique<ZVPT_File>();
    file->ParseAtoms(*stream, form);
    return file;
}

std::vector<std::string> Rebuilt(ZVPT_File& file) {
    // A parse that ended without a content container gives the single line "no content".
    if (file.GetContent() == nullptr) return {"no content"};
    StrokeActionHistroy history;
    StrokeActionHistroyHelper recorder(&history);
    recorder.AddMove(1, 0, 9, 9);  // cleared by the rebuild
    // Load's count of added actions must match the size of the rebuilt history.
    const std::uint64_t added = ZVPTFileActionContentLoader::Load(*file.GetContent(), recorder);
    EXPECT_EQ(added, history.GetCount());
    return Describe(history);
}

// Stroke points read straight into the history's form give the history that
// entries read from the same bytes give, whatever the bytes: counts that claim
// fewer or more points than an atom holds, and reads that fail part way; and
// from a file as from memory.
TEST(ZVPTFileActionContentLoader, PointsReadForTheHistoryRebuildTheSameHistory) {
    std::mt19937 random(5);
    auto pick = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random); };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        ZVPT_ZvpcAtom content;
        FillRandomContent(content, random);
        auto* written = new ZVPT_MemoryByteStream;
        ZVPT_StreamReleaser releaser(written);
        ASSERT_EQ(content.Write(*written), ZVPT_SUCCESS);
        std::vector<std::uint8_t> bytes = written->GetData();

        // The count of each stroke, found by walking the content's children.
        for (std::size_t at = 8; at + 36 <= bytes.size();) {
            // Reads the big-endian 32-bit word at byte i.
            auto word = [&](std::size_t i) {
                return (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                       (std::uint32_t{bytes[i + 2]} << 8) | bytes[i + 3];
            };
            const std::uint32_t size = word(at);
            // One stroke in three gets its count replaced by 0, half the count, one more than the
            // count, or 0xFFFFFFFF, written back big-endian. The count then no longer matches the
            // points the atom holds.
            if (std::memcmp(&bytes[at + 4], "zvpk", 4) == 0 && pick(3) == 0) {
                const std::uint32_t counts[] = {0, word(at + 32) / 2, word(at + 32) + 1, 0xFFFFFFFFu};
                const std::uint32_t count = counts[pick(4)];
                for (int i = 0; i < 4; ++i) bytes[at + 32 + i] = static_cast<std::uint8_t>(count >> (24 - 8 * i));
            }
            // Steps by the size read before any change: counts are rewritten, sizes never.
            at += size;
        }
        // Half the rounds read every byte. The rest fail at a random byte from 0 up to the full
        // length.
        const std::uint64_t failAt = pick(2) == 0 ? bytes.size() : pick(bytes.size() + 1);

        auto asEntries = ReadBack(bytes, failAt, ZVPT_StrokeReadForm::kEntries);
        auto asPoints = ReadBack(bytes, failAt, ZVPT_StrokeReadForm::kHistoryPoints);
        // Both forms must agree on whether the parse produced a content container. The entries
        // form, rebuilt call by call, sets the history that both forms must give.
        ASSERT_EQ(asEntries->GetContent() != nullptr, asPoints->GetContent() != nullptr);
        std::vector<std::string> expected = {"no content"};
        if (asEntries->GetContent() != nullptr) {
            StrokeActionHistroy history;
            StrokeActionHistroyHelper reference(&history);
            RebuildPointByPoint(*asEntries->GetContent(), reference);
            expected = Describe(history);
        }
        EXPECT_EQ(Rebuilt(*asEntries), expected);
        EXPECT_EQ(Rebuilt(*asPoints), expected);
        // A disk file is compared only when no read is made to fail, because its stream is not the
        // failing one.
        if (failAt == bytes.size()) {
            for (ZVPT_StrokeReadForm form : {ZVPT_StrokeReadForm::kEntries, ZVPT_StrokeReadForm::kHistoryPoints}) {
                EXPECT_EQ(Rebuilt(*ReadBackFromFile(bytes, form)), expected);
            }
        }
        // The points went over, not a copy of them.
        const ZVPT_ZvpcAtom* read = asPoints->GetContent();
        for (auto* item = read != nullptr ? read->GetChildren().GetFirstItem() : nullptr; item != nullptr;
             item = item->m_next) {
            if (auto* stroke = dynamic_cast<ZVPT_StrokeDataAtom*>(item->m_value)) {
                EXPECT_TRUE(stroke->GetHistoryPoints().empty());
            }
        }
    }
}

TEST(ZVPTFileActionContentLoader, RefusedActionsAddNothingAndNoHistoryDoesNothing) {
    // A listener that refuses strokes: their points must not reach another stroke.
    class NoStrokes : public StrokeActionHistroyListener {
    public:
        // Refuses every stroke before it is added and accepts every other action.
        bool BeforeAdd(IAction* action) override { return action->GetType() != kActionTypeStroke; }
        bool AfterAdd(IAction*) override { return true; }
        void OnUndo() override {}
        void OnRedo() override {}
        bool OnReplay(IAction*) override { return true; }
    } listener;
    ZVPT_ZvpcAtom content;
    auto stroke = std::make_unique<ZVPT_StrokeDataAtom>(10, 0);
    stroke->AppendEntry({1, 2, 0.5f, 0, 0, 10});
    std::unique_ptr<ZVPT_Atom> atom = std::move(stroke);
    ASSERT_EQ(content.AddChild(atom), ZVPT_SUCCESS);
    std::unique_ptr<ZVPT_Atom> move = std::make_unique<ZVPT_MoveDataAtom>(20, 0, 3, 4);
    ASSERT_EQ(content.AddChild(move), ZVPT_SUCCESS);

    StrokeActionHistroy history;
    StrokeActionHistroyHelper recorder(&history, &listener);
    // Only the move is added, and Load counts only it.
    EXPECT_EQ(ZVPTFileActionContentLoader::Load(content, recorder), 1u);
    ASSERT_EQ(history.GetCount(), 1u);
    EXPECT_EQ(history.GetFirst()->GetType(), kActionTypeMove);

    // A recorder with no history adds nothing, and Load returns 0.
    StrokeActionHistroyHelper none(nullptr);
    EXPECT_EQ(ZVPTFileActionContentLoader::Load(content, none), 0u);
}

}  // namespace
}  // namespace kelm
