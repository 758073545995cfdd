/*
 * Hands each input cursor its own pen of the selected kind from a pool of entries. GetPenForCursor
 * finds the cursor's entry, else reuses a free one, else makes a new one; ReleaseCursor frees it;
 * SetStrokeOpen marks the entries that MakeRoom must keep. CreateCursorPen makes every pen from
 * the selected pen's kind and settings text, and SyncPenProperties copies that text again later.
 * SetSelectedPen drops all entries, so no pen of the old kind stays.
 */
#include "view/KELMPenHolder.h"

#include <algorithm>

#include "pens/PenFactory.h"

namespace kelm {

// Cursor pens go before the selected pen; member destruction alone would delete the selected pen
// first.
KELMPenHolder::~KELMPenHolder() {
    ClearPens();
    m_selectedPen.reset();
}

KELMPen* KELMPenHolder::GetPenForCursor(int cursorId) {
    KELMCursorPen* free = nullptr;
    for (const auto& entry : m_entries) {
        if (entry->cursorId == cursorId) {
            entry->inUse = 1;
            return entry->pen.get();
        }
        // Keeps the last free entry, not the first; entries still marked -1 (new) are never
        // reused.
        if (entry->inUse == 0) {
            free = entry.get();
        }
    }
    if (free != nullptr) {
        free->cursorId = cursorId;
        free->inUse = 1;
        return free->pen.get();
    }
    if (m_selectedPen == nullptr) {
        return nullptr;
    }
    MakeRoom();
    std::unique_ptr<KELMCursorPen> entry = CreateCursorPen(cursorId);
    if (entry == nullptr) {
        return nullptr;
    }
    entry->inUse = 1;
    KELMPen* pen = entry->pen.get();
    m_entries.push_back(std::move(entry));
    return pen;
}

void KELMPenHolder::MakeRoom() {
    // Erases from the oldest end while the holder is at its limit, skipping open strokes, so the
    // push that follows leaves at most five entries unless open strokes block it. Entries in use
    // whose stroke is not open are erased too. Example: five entries with the first two open, so
    // the third is erased and the loop stops at four.
    for (auto it = m_entries.begin();
         it != m_entries.end() && m_entries.size() >= static_cast<std::size_t>(kPoolLimit);) {
        if ((*it)->strokeOpen) {
            ++it;
        } else {
            it = m_entries.erase(it);
        }
    }
}

void KELMPenHolder::ReleaseCursor(int cursorId) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [cursorId](const auto& entry) { return entry->cursorId == cursorId; });
    if (it == m_entries.end()) {
        return;
    }
    (*it)->inUse = 0;
    (*it)->strokeOpen = false;
    // Only the first entry with the id is touched. Entries that open strokes kept past the limit
    // are deleted here on release, bringing six back to five.
    if (m_entries.size() > static_cast<std::size_t>(kPoolLimit)) {
        m_entries.erase(it);
    }
}

std::unique_ptr<KELMCursorPen> KELMPenHolder::CreateCursorPen(int cursorId) {
    if (m_selectedPen == nullptr) {
        return nullptr;
    }
    auto entry = std::make_unique<KELMCursorPen>();
    entry->cursorId = cursorId;
    entry->pen = CreatePenByType(m_selectedPen->GetType());
    if (entry->pen == nullptr) {
        return nullptr;
    }
    entry->pen->GetProperties()->FromString(m_selectedPen->GetProperties()->ToString());
    return entry;
}

void KELMPenHolder::DrawOverlays(gfx::Graphics* graphics, int x, int y, int width, int height) {
    for (const auto& entry : m_entries) {
        if (entry->inUse == 1 && entry->pen != nullptr) {
            entry->pen->DrawOverlay(graphics, x, y, width, height);
        }
    }
}

void KELMPenHolder::ClearPens() { m_entries.clear(); }

void KELMPenHolder::SyncPenProperties() {
    if (m_selectedPen == nullptr) {
        return;
    }
    const std::string text = m_selectedPen->GetProperties()->ToString();
    for (const auto& entry : m_entries) {
        if (entry->pen != nullptr) {
            entry->pen->GetProperties()->FromString(text);
        }
    }
}

void KELMPenHolder::SetStrokeOpen(int cursorId, bool open) {
    for (const auto& entry : m_entries) {
        if (entry->cursorId == cursorId) {
            entry->strokeOpen = open;
            return;
        }
    }
}

void KELMPenHolder::SetSelectedPen(int type, std::unique_ptr<KELMPen> pen) {
    m_selectedType = type;
    ClearPens();
    m_selectedPen = std::move(pen);
}

}  // namespace kelm
