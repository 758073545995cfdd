/*
 * Tests KELMPenHolder, which hands each cursor id its own pen made from the selected pen and keeps
 * those pens in a list of entries. The Holder fixture selects a speed pen first, since cursor pens
 * are only made once a pen is selected. The tests follow an entry through GetPenForCursor,
 * SetStrokeOpen and ReleaseCursor, and check when entries are reused, deleted or kept. They also
 * check that selecting a new pen clears every entry and that SyncPenProperties copies the selected
 * pen's settings onto cursor pens.
 */
#include <gtest/gtest.h>

#include "pens/PenFactory.h"
#include "pens/PenType.h"
#include "view/KELMPenHolder.h"

namespace kelm {
namespace {


struct Holder {
    // The default type is the speed pen.
    Holder(int type = kPenTypeSpeed) { holder.SetSelectedPen(type, CreatePenByType(type)); }
    KELMPenHolder holder;
};

TEST(KELMPenHolder, TwoCursorsGetTwoPensAndKeepThem) {
    Holder h;
    KELMPen* first = h.holder.GetPenForCursor(1);
    KELMPen* second = h.holder.GetPenForCursor(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // A cursor pen is a separate object from the selected pen, but of the same type.
    EXPECT_NE(first, h.holder.GetSelectedPen());
    EXPECT_EQ(first->GetType(), kPenTypeSpeed);
    EXPECT_EQ(h.holder.GetPenForCursor(1), first);
    EXPECT_EQ(h.holder.GetEntries().size(), 2u);
}

TEST(KELMPenHolder, NewCursorPensCopyTheSelectedSettingsAndSyncFollows) {
    Holder h;
    h.holder.GetSelectedPen()->GetProperties()->SetColor(0xFF0000FF);
    KELMPen* pen = h.holder.GetPenForCursor(1);
    EXPECT_EQ(pen->GetProperties()->GetColor(), 0xFF0000FFu);
    // SyncPenProperties overwrites this change with the selected pen's colour.
    pen->GetProperties()->SetColor(0xFF00FF00);  // a cursor pen's own change does not last
    h.holder.GetSelectedPen()->GetProperties()->SetColor(0xFFFF0000);
    h.holder.SyncPenProperties();
    EXPECT_EQ(pen->GetProperties()->GetColor(), 0xFFFF0000u);
}

TEST(KELMPenHolder, WithoutSelectedPenNoCursorGetsAPen) {
    KELMPenHolder holder;
    // With type 999, no cursor pen is handed out and no entry is made.
    holder.SetSelectedPen(999, CreatePenByType(999));
    EXPECT_EQ(holder.GetSelectedType(), 999);
    EXPECT_EQ(holder.GetPenForCursor(1), nullptr);
    EXPECT_TRUE(holder.GetEntries().empty());
    holder.SyncPenProperties();  // nothing to do, no crash
}

TEST(KELMPenHolder, SelectingAKindDropsEveryCursorPen) {
    Holder h;
    h.holder.GetPenForCursor(1);
    h.holder.SetSelectedPen(kPenTypeChinese, CreatePenByType(kPenTypeChinese));
    EXPECT_TRUE(h.holder.GetEntries().empty());
    // The next cursor pen follows the newly selected type.
    EXPECT_EQ(h.holder.GetPenForCursor(1)->GetType(), kPenTypeChinese);
}

TEST(KELMPenHolder, ReleasedEntryIsReusedByTheNextNewCursorWithItsPen) {
    Holder h;
    h.holder.GetPenForCursor(1);
    KELMPen* second = h.holder.GetPenForCursor(2);
    h.holder.ReleaseCursor(2);
    EXPECT_EQ(h.holder.GetEntries()[1]->inUse, 0);
    // Releasing marks the entry with inUse 0 and keeps its pen, so a new cursor id takes over that
    // same entry and pen instead of adding one.
    EXPECT_EQ(h.holder.GetPenForCursor(7), second);
    EXPECT_EQ(h.holder.GetEntries()[1]->cursorId, 7);
    EXPECT_EQ(h.holder.GetEntries().size(), 2u);
}

TEST(KELMPenHolder, ReleaseBeyondThePoolLimitDeletesTheEntry) {
    Holder h;
    for (int id = 1; id <= 6; ++id) {
        h.holder.GetPenForCursor(id);
        h.holder.SetStrokeOpen(id, true);
    }
    ASSERT_EQ(h.holder.GetEntries().size(), 6u);
    // With six entries, releasing cursor 3 deletes its entry outright and keeps the others in
    // order.
    h.holder.ReleaseCursor(3);
    ASSERT_EQ(h.holder.GetEntries().size(), 5u);
    EXPECT_EQ(h.holder.GetEntries()[2]->cursorId, 4);  // the order of the rest is kept
}

TEST(KELMPenHolder, CursorsWithOpenStrokesAreNeverDropped) {
    Holder h;
    for (int id = 1; id <= 8; ++id) {
        h.holder.GetPenForCursor(id);
        h.holder.SetStrokeOpen(id, true);
    }
    // All eight entries stay while their strokes are open, even though this is more than the six
    // of the test above.
    EXPECT_EQ(h.holder.GetEntries().size(), 8u);
}

TEST(KELMPenHolder, NewCursorIdsOfLiftedContactsDoNotGrowTheHolder) {
    Holder h;
    KELMPen* kept = nullptr;
    for (int id = 1; id <= 1000; ++id) {
        KELMPen* pen = h.holder.GetPenForCursor(id);
        ASSERT_NE(pen, nullptr);
        if (id == 1000) kept = pen;
        // Each id opens and closes a stroke, yet the entry count stays within kPoolLimit and the
        // newest cursor still finds its pen.
        h.holder.SetStrokeOpen(id, true);
        h.holder.SetStrokeOpen(id, false);
    }
    EXPECT_LE(h.holder.GetEntries().size(), static_cast<std::size_t>(KELMPenHolder::kPoolLimit));
    EXPECT_EQ(h.holder.GetPenForCursor(1000), kept);
    // Below the limit a lifted cursor keeps its pen.
    Holder few;
    KELMPen* a = few.holder.GetPenForCursor(1);
    few.holder.GetPenForCursor(2);
    few.holder.GetPenForCursor(3);
    EXPECT_EQ(few.holder.GetPenForCursor(1), a);
}

TEST(KELMPenHolder, OverlaysAreDrawnForPensInUseOnly) {
    Holder h;
    h.holder.GetPenForCursor(1);
    h.holder.GetPenForCursor(2);
    h.holder.ReleaseCursor(1);
    // Graphics is null here; only the inUse flags are checked afterwards.
    h.holder.DrawOverlays(nullptr, 0, 0, 10, 10);  // the speed pen draws no overlay; must not crash
    EXPECT_EQ(h.holder.GetEntries()[0]->inUse, 0);
    EXPECT_EQ(h.holder.GetEntries()[1]->inUse, 1);
}

}  // namespace
}  // namespace kelm
