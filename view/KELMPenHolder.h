#pragma once

#include <memory>
#include <vector>

#include "pens/KELMPen.h"

namespace kelm {

namespace gfx {
class Graphics;
}

// The holder's entry for one input cursor.
class KELMCursorPen {
public:
    virtual ~KELMCursorPen() = default;

    int cursorId = -1;
    std::unique_ptr<KELMPen> pen;
    // -1 new, 1 while it belongs to a cursor, 0 free.
    int inUse = -1;
    // Between the cursor's accepted pen-down and its pen-up: such an entry is
    // never given up to make room.
    bool strokeOpen = false;
};

// The selected pen, which carries the chosen kind and settings and never
// draws, and one pen of the same kind per input cursor with a copy of its
// settings, so that several cursors can draw at once.
class KELMPenHolder {
public:
    static constexpr int kPoolLimit = 5;

    KELMPenHolder() = default;
    KELMPenHolder(const KELMPenHolder&) = delete;
    KELMPenHolder& operator=(const KELMPenHolder&) = delete;
    virtual ~KELMPenHolder();

    // The cursor's pen: its own entry, else the last free entry, else a new
    // one. Null without a selected pen. Before a new entry is made while the
    // holder is at its pool limit, entries of cursors whose stroke is not
    // open are given up, oldest first, so that a new id per touch contact
    // does not grow the holder without bound.
    KELMPen* GetPenForCursor(int cursorId);
    // Marks the cursor's entry free; beyond the pool limit deletes it.
    void ReleaseCursor(int cursorId);
    // A new entry with a new pen of the selected kind and its settings; null
    // without a selected pen or when no pen of that kind can be made.
    std::unique_ptr<KELMCursorPen> CreateCursorPen(int cursorId);
    // The overlay of every pen in use, in entry order.
    void DrawOverlays(gfx::Graphics* graphics, int x, int y, int width, int height);
    // Deletes every entry and its pen.
    void ClearPens();
    // Copies the selected pen's settings into every cursor pen.
    void SyncPenProperties();
    // Tells the holder whether the cursor's stroke is open (see GetPenForCursor).
    void SetStrokeOpen(int cursorId, bool open);

    // Drops every entry and makes the pen (or none) the selected one of the type.
    void SetSelectedPen(int type, std::unique_ptr<KELMPen> pen);
    KELMPen* GetSelectedPen() const { return m_selectedPen.get(); }
    // Hands the selected pen over; the holder keeps none.
    std::unique_ptr<KELMPen> TakeSelectedPen() { return std::move(m_selectedPen); }
    // The type last selected, also when it named no pen.
    int GetSelectedType() const { return m_selectedType; }

    const std::vector<std::unique_ptr<KELMCursorPen>>& GetEntries() const { return m_entries; }

private:
    void MakeRoom();

    std::vector<std::unique_ptr<KELMCursorPen>> m_entries;
    int m_selectedType = 0;
    std::unique_ptr<KELMPen> m_selectedPen;
};

}  // namespace kelm
