// Files from outside: damaged, truncated, mutated and deliberately hostile ones
// must load or fail cleanly, reading each byte a bounded number of times and
// holding memory in proportion to the file.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "recording/trackfile/ZVPTFileHelper.h"
#include "recording/trackfile/ZVPTFileLoaderListener.h"
#include "recording/trackfile/ZVPT_Convert.h"
#include "recording/trackfile/ZVPT_DataAtom.h"
#include "recording/trackfile/ZVPT_DataHeaderAtom.h"
#include "recording/trackfile/ZVPT_File.h"
#include "recording/trackfile/ZVPT_ImageAtom.h"
#include "recording/trackfile/ZVPT_PenPropertiesAtom.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "recording/trackfile/ZVPT_UnknownAtom.h"
#include "recording/trackfile/ZVPT_ZvpcAtom.h"
#include "tests/recording/trackfile/AllocationMeter.h"
#include "tests/recording/trackfile/TrackFileTestSupport.h"

namespace kelm {
namespace {

using test::ByteWriter;
using test::Bytes;

// Touches everything a view would apply, as the view would.
class ApplyingListener : public ZVPTFileLoaderListener {
public:
    void OnLoadBegin() override { m_log += "begin "; }
    void OnLoadHeader(ZVPT_DataHeaderAtom* header) override {
        m_log += "header ";
        m_zoom = header->GetFields().zoom;
        if (auto* pen = header->GetPenPropertiesAtom()) m_units += pen->GetText().size();
        if (auto* image = header->GetImageAtom()) m_units += image->GetText().size() + image->GetData().GetDataSize();
    }
    void OnLoadContent(ZVPT_ZvpcAtom* content) override {
        m_log += "content ";
        for (auto* item = content->GetChildren().GetFirstItem(); item != nullptr; item = item->m_next) {
            if (auto* stroke = dynamic_cast<ZVPT_StrokeDataAtom*>(item->m_value)) {
                ++m_strokes;
                for (std::uint64_t i = 0; i < stroke->GetEntries().GetItemCount(); ++i) {
                    const ZVPT_StrokeDataEntry& entry = stroke->GetEntries()[i];
                    EXPECT_TRUE(ZVPT_IsLoadableStrokeEntry(entry));
                    m_lastPointTimeMs = ZVPT_FloatToUI64(entry.timeMs);
                    ++m_points;
                }
                for (const StrokePoint& point : stroke->GetHistoryPoints()) {
                    EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.pressure));
                    m_lastPointTimeMs = point.time;
                    ++m_points;
                }
            } else if (auto* zoom = dynamic_cast<ZVPT_ZoomDataAtom*>(item->m_value)) {
                EXPECT_TRUE(std::isfinite(zoom->GetZoom()));
                ++m_zooms;
            } else if (auto* setPen = dynamic_cast<ZVPT_SetPenDataAtom*>(item->m_value)) {
                m_units += setPen->GetText().size();
            } else if (dynamic_cast<ZVPT_UnknownAtom*>(item->m_value) != nullptr) {
                ++m_unknown;
            }
        }
    }
    void OnLoadEnd() override { m_log += "end"; }

    std::string m_log;
    float m_zoom = 0;
    std::uint64_t m_units = 0;
    int m_strokes = 0;
    int m_points = 0;
    int m_zooms = 0;
    int m_unknown = 0;
    std::uint64_t m_lastPointTimeMs = 0;
};

struct Outcome {
    bool loaded = false;
    std::uint64_t bytesRead = 0;
    std::size_t peakBytes = 0;
    std::size_t allocations = 0;
    ApplyingListener listener;
};

constexpr ZVPT_StrokeReadForm kBothForms[] = {ZVPT_StrokeReadForm::kEntries, ZVPT_StrokeReadForm::kHistoryPoints};

// Loads from memory; the input's own copy is made before the meter starts.
void Load(const Bytes& bytes, Outcome& outcome, ZVPT_StrokeReadForm form = ZVPT_StrokeReadForm::kEntries) {
    test::StreamPtr<test::CountingStream> stream(new test::CountingStream(bytes));
    test::AllocationMeter meter;
    {
        ZVPTFileHelper helper(nullptr, &outcome.listener);
        helper.SetStrokeReadForm(form);
        outcome.loaded = helper.LoadStream(*stream);
    }
    outcome.peakBytes = meter.PeakBytes();
    outcome.allocations = meter.Allocations();
    outcome.bytesRead = stream->BytesRead();
}

// Work and memory limits for an input of n bytes: every byte read at most
// twice, and memory at most 20 times the input (8-byte atoms cost about 15).
void ExpectBounded(const Outcome& outcome, std::size_t n, const std::string& what) {
    EXPECT_LE(outcome.bytesRead, 2 * n + 64) << what;
    EXPECT_LE(outcome.peakBytes, 20 * n + 256 * 1024) << what;
}

Bytes Fixture(const std::string& name) {
    Bytes bytes = test::ReadBytes(test::DataPath(name));
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// The offsets of every 32-bit size field in a file, walked independently of the
// reader: top-level atoms, the children of 'zvph' (after its 60 bytes of
// fields) and of 'zvpc'. Also the count of each 'zvpk' and the low word of each
// 'zvpi' byte count.
struct Field {
    std::size_t offset;
    std::string what;
};

std::uint32_t BigEndian32(const Bytes& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

void CollectFields(const Bytes& bytes, std::size_t begin, std::size_t end, std::vector<Field>& out) {
    std::size_t at = begin;
    while (at + 8 <= end) {
        std::uint32_t size = BigEndian32(bytes, at);
        std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
        if (size < 8 || at + size > end) break;
        out.push_back({at, type + " size"});
        if (type == "zvpc") CollectFields(bytes, at + 8, at + size, out);
        if (type == "zvph") CollectFields(bytes, at + 72, at + size, out);
        if (type == "zvpk") out.push_back({at + 32, "zvpk count"});
        if (type == "zvpi") out.push_back({at + 16, "zvpi byte count"});
        at += size;
    }
}

TEST(ZVPT_HostileInput, TheRichFixtureLoadsAndWritesBackByteForByte) {
    const Bytes bytes = Fixture("rich.zvpt");
    Outcome outcome;
    Load(bytes, outcome);
    ASSERT_TRUE(outcome.loaded);
    EXPECT_EQ(outcome.listener.m_log, "begin header content end");
    EXPECT_EQ(outcome.listener.m_strokes, 3);
    EXPECT_EQ(outcome.listener.m_points, 4);
    EXPECT_EQ(outcome.listener.m_zooms, 1);
    EXPECT_EQ(outcome.listener.m_unknown, 2);  // the foreign atom and the move of version 2
    ExpectBounded(outcome, bytes.size(), "rich");

    ZVPTFileHelper helper;
    auto input = test::MemoryStream(bytes);
    ASSERT_TRUE(helper.LoadStream(*input));
    auto output = test::MemoryStream();
    ASSERT_EQ(helper.GetFile()->WriteAtoms(*output), ZVPT_SUCCESS);
    EXPECT_EQ(test::Hex(output->GetData()), test::Hex(bytes));
}

TEST(ZVPT_HostileInput, TruncationAtEveryByte) {
    const Bytes bytes = Fixture("rich.zvpt");
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        for (ZVPT_StrokeReadForm form : kBothForms) {
            Outcome outcome;
            Load(Bytes(bytes.begin(), bytes.begin() + n), outcome, form);
            // The content comes last, so every cut loses it.
            EXPECT_FALSE(outcome.loaded) << n;
            ExpectBounded(outcome, n, "cut at " + std::to_string(n));
        }
    }
}

TEST(ZVPT_HostileInput, MutatedSizesAndCounts) {
    const Bytes bytes = Fixture("rich.zvpt");
    std::vector<Field> fields;
    CollectFields(bytes, 0, bytes.size(), fields);
    ASSERT_EQ(fields.size(), 17u);  // 13 atoms, 3 point counts, 1 image byte count
    for (const Field& field : fields) {
        const std::uint32_t original = BigEndian32(bytes, field.offset);
        for (std::uint32_t value : {0u, 1u, 7u, 8u, 11u, 12u, original - 1, original + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            Bytes mutated = bytes;
            for (int i = 0; i < 4; ++i) mutated[field.offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
            const std::string what =
                field.what + " at " + std::to_string(field.offset) + " = " + std::to_string(value);
            Outcome asEntries, asPoints;
            Load(mutated, asEntries, ZVPT_StrokeReadForm::kEntries);
            Load(mutated, asPoints, ZVPT_StrokeReadForm::kHistoryPoints);
            ExpectBounded(asEntries, mutated.size(), what);
            ExpectBounded(asPoints, mutated.size(), what);
            // Read for a history, the same points reach the listener, and the
            // load succeeds or fails alike.
            EXPECT_EQ(asPoints.loaded, asEntries.loaded) << what;
            EXPECT_EQ(asPoints.listener.m_log, asEntries.listener.m_log) << what;
            EXPECT_EQ(asPoints.listener.m_points, asEntries.listener.m_points) << what;
        }
    }
}

TEST(ZVPT_HostileInput, HostileFixtures) {
    struct Case {
        const char* file;
        bool loaded;
        const char* log;
        std::function<void(const ApplyingListener&)> check;
    };
    const Case cases[] = {
        {"reread-640.zvpt", false, "begin ", nullptr},
        {"size0-12.zvpt", false, "begin ", nullptr},
        {"size1-12.zvpt", false, "begin ", nullptr},
        {"other-brand.zvpt", false, "begin ", nullptr},
        {"count-huge.zvpt", true, "begin header content end",
         [](const ApplyingListener& l) {
             EXPECT_EQ(l.m_strokes, 1);
             EXPECT_EQ(l.m_points, 1);
         }},
        {"short-atoms.zvpt", true, "begin header content end",
         [](const ApplyingListener& l) { EXPECT_EQ(l.m_unknown, 1); }},
        {"short-header-71.zvpt", true, "begin header content end", nullptr},
        {"nan-values.zvpt", true, "begin header content end",
         [](const ApplyingListener& l) {
             EXPECT_EQ(l.m_zoom, 1.0f);
             EXPECT_EQ(l.m_zooms, 0);
             EXPECT_EQ(l.m_points, 2);
             EXPECT_EQ(l.m_lastPointTimeMs, 0u);  // a negative time converts to 0
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = Fixture(c.file);
        for (ZVPT_StrokeReadForm form : kBothForms) {
            Outcome outcome;
            Load(bytes, outcome, form);
            EXPECT_EQ(outcome.loaded, c.loaded);
            EXPECT_EQ(outcome.listener.m_log, c.log);
            ExpectBounded(outcome, bytes.size(), c.file);
            EXPECT_LE(outcome.peakBytes, 64u * 1024);
            if (c.check) c.check(outcome.listener);
        }
    }
}

TEST(ZVPT_HostileInput, DeepNestingIsCutAtTheDepthLimit) {
    // 130,000 containers, each holding the next, after a valid file type and header.
    const int levels = 130000;
    ByteWriter writer;
    writer.U32(16).Type("ftyp").Type("kelm").U32(1).FullAtom("zvph", Bytes(60));
    for (int i = 0; i < levels; ++i) writer.U32(static_cast<std::uint32_t>(8 * (levels - i))).Type("zvpc");
    const Bytes bytes = writer.Take();
    Outcome outcome;
    Load(bytes, outcome);
    EXPECT_TRUE(outcome.loaded);
    EXPECT_EQ(outcome.listener.m_unknown, 0);
    ExpectBounded(outcome, bytes.size(), "deep");
    EXPECT_LE(outcome.peakBytes, 64u * 1024);
}

TEST(ZVPT_HostileInput, ManyTinyAtomsHoldMemoryInProportion) {
    // 1 MB of 8-byte unknown atoms inside the content.
    const int atoms = 131072;
    ByteWriter writer;
    writer.U32(16).Type("ftyp").Type("kelm").U32(1).FullAtom("zvph", Bytes(60));
    writer.U32(static_cast<std::uint32_t>(8 + 8 * atoms)).Type("zvpc");
    for (int i = 0; i < atoms; ++i) writer.U32(8).Type("tiny");
    const Bytes bytes = writer.Take();
    Outcome outcome;
    Load(bytes, outcome);
    EXPECT_TRUE(outcome.loaded);
    EXPECT_EQ(outcome.listener.m_unknown, atoms);
    ExpectBounded(outcome, bytes.size(), "tiny atoms");
    std::printf("peak %zu bytes for %zu input bytes (%.1f per byte)\n", outcome.peakBytes, bytes.size(),
                double(outcome.peakBytes) / double(bytes.size()));
}

TEST(ZVPT_HostileInput, ALongStrokeGrowsItsStorageGeometrically) {
    // 400,000 points in one stroke: storage that grew batch by batch in exact
    // steps would copy the points over and over.
    const std::uint32_t points = 400000;
    ByteWriter writer;
    writer.U32(16).Type("ftyp").Type("kelm").U32(1).FullAtom("zvph", Bytes(60));
    writer.U32(8 + 36 + 24 * points).Type("zvpc");
    writer.U32(36 + 24 * points).Type("zvpk").U32(0x01000000).U64(0).U64(0).U32(0).U32(points);
    for (std::uint32_t i = 0; i < points; ++i) writer.F32(1).F32(2).F32(0.5f).F32(0).F32(0).F32(float(i));
    const Bytes bytes = writer.Take();
    for (ZVPT_StrokeReadForm form : kBothForms) {
        Outcome outcome;
        Load(bytes, outcome, form);
        EXPECT_TRUE(outcome.loaded);
        EXPECT_EQ(outcome.listener.m_points, int(points));
        ExpectBounded(outcome, bytes.size(), "long stroke");
        EXPECT_LE(outcome.allocations, 100u);
    }
}

TEST(ZVPT_HostileInput, HugeDeclaredSizesWithoutTheBytes) {
    // Every size field claims far more than the file holds.
    const Bytes cases[] = {
        ByteWriter().U32(0xFFFFFFFF).Type("zvpc").Raw(Bytes(32)).Take(),
        ByteWriter().U32(1).Type("zvpc").U64(0xFFFFFFFFFFFFFFF0ull).Raw(Bytes(32)).Take(),
        ByteWriter().U32(1).Type("zvpk").U64(0x100000000ull).U32(0x01000000).Raw(Bytes(28)).Take(),
        ByteWriter().U32(16).Type("ftyp").Type("kelm").U32(1).U32(0).Type("zvph").Raw(Bytes(64)).Take(),
    };
    for (const Bytes& bytes : cases) {
        for (ZVPT_StrokeReadForm form : kBothForms) {
            Outcome outcome;
            Load(bytes, outcome, form);
            EXPECT_FALSE(outcome.loaded);
            ExpectBounded(outcome, bytes.size(), test::Hex(std::span<const std::uint8_t>(bytes).first(16)));
            EXPECT_LE(outcome.peakBytes, 64u * 1024);
        }
    }
}

}  // namespace
}  // namespace kelm
