// Its own program: it replaces the allocation of arrays that may fail, so that
// the storage of one chosen stroke atom cannot be had.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "recording/ActionStroke.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "tests/platform/io/PathKinds.h"
#include "view/testing/ViewTestRig.h"

namespace {

// An array allocation of exactly this many bytes fails (0: none does).
std::atomic<std::size_t> g_failBytes{0};
std::atomic<int> g_failures{0};

}  // namespace

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (n != 0 && n == g_failBytes.load()) {
        g_failures.fetch_add(1);
        return nullptr;
    }
    try {
        return ::operator new[](n);
    } catch (...) {
        return nullptr;
    }
}

namespace kelm {
namespace {

using Bytes = std::vector<std::uint8_t>;

using io::test::ReadBytes;

// A save that cannot make the atom of one stroke (memory runs out) would write
// a file without that stroke and every later action: it fails instead, and the
// file saved before stays as it was. The first, a middle and the last stroke.
TEST(WritingViewSaveFailure, AStrokeAtomThatCannotBeMadeFailsTheSave) {
    const io::test::TempDir dir;
    const std::string path = (dir / "drawing.zvpt").string();

    ViewTestRig rig;
    rig.Line(20, 20, 200, 40, 10);
    rig.Line(20, 80, 200, 100, 20);
    rig.Line(20, 140, 200, 160, 30);
    std::vector<std::size_t> points;
    StrokeActionHistroy& history = rig.view.GetHistory();
    for (std::size_t i = 0; i < history.GetCount(); ++i) {
        if (const auto* stroke = ActionAs<ActionStroke>(history.GetAction(i))) points.push_back(stroke->GetPointCount());
    }
    ASSERT_EQ(points.size(), 3u);
    ASSERT_TRUE(points[0] != points[1] && points[1] != points[2] && points[0] != points[2]);

    rig.Line(20, 200, 200, 220, 5);
    ASSERT_TRUE(rig.view.SaveFile(path));
    const Bytes saved = ReadBytes(path);
    rig.view.Undo();  // the file on disk now differs from what a save would write

    for (std::size_t n = 0; n < points.size(); ++n) {
        SCOPED_TRACE(n);
        g_failures = 0;
        g_failBytes = points[n] * sizeof(ZVPT_StrokeDataEntry);
        EXPECT_FALSE(rig.view.SaveFile(path));
        g_failBytes = 0;
        EXPECT_EQ(g_failures.load(), 1);
        EXPECT_TRUE(ReadBytes(path) == saved);
    }
    EXPECT_TRUE(rig.view.SaveFile(path));
    EXPECT_FALSE(ReadBytes(path) == saved);
}

}  // namespace
}  // namespace kelm
