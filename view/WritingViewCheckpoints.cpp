// Replays that draw remembered strokes as they were drawn live, and the
// checkpoints redraws start from.
#include <algorithm>
#include <memory>
#include <new>

#include "pens/ChineseFillPen.h"
#include "pens/KELMPen.h"
#include "pens/PenFactory.h"
#include "pens/PenType.h"
#include "recording/ActionStroke.h"
#include "recording/playback/ActionDrawer.h"
#include "recording/playback/PenTrackPlayer.h"
#include "view/RedrawCheckpoints.h"
#include "view/StrokeMemo.h"
#include "view/WritingView.h"
#include "view/WritingViewPlayerCanvas.h"

namespace kelm {

namespace {

// Rough replay cost of an action, in stroke points.
std::uint64_t ReplayCost(const IAction* action) {
    // Weights used to space checkpoints. A stroke costs 8 plus its point count, so a 100-point
    // stroke costs 108. A fill costs 4000, an image 2000, and any other action 1.
    // ConsiderCheckpoint adds these up from the previous checkpoint and compares the sum with the
    // store's interval.
    switch (action->GetType()) {
        case kActionTypeStroke:
            return 8 + static_cast<const ActionStroke*>(action)->GetPointCount();
        case kActionTypeFillColor:
            return 4000;
        case kActionTypeDrawImage:
            return 2000;
        default:
            return 1;
    }
}

// Start plus duration, raised to the last point's time when that is later. For example, start
// 1000, duration 200 and a last point at 1350 give 1350. This becomes a checkpoint's endTimeMs,
// and FindCheckpoint skips checkpoints that end after the requested time.
std::uint64_t EndOf(const IAction* action) {
    std::uint64_t end = action->GetStart() + action->GetDuration();
    if (const auto* stroke = ActionAs<ActionStroke>(action)) {
        if (stroke->GetPointCount() > 0) {
            end = std::max(end, stroke->GetPoint(stroke->GetPointCount() - 1)->time);
        }
    }
    return end;
}

}  // namespace

void WritingView::SetCheckpointBudget(std::uint64_t bytes) { m_checkpoints->SetBudget(bytes); }

// ---------------------------------------------------------------------------
// Remembered strokes

void WritingView::ResetReplayCursors() {
    // Pens and their loaded properties stay in the pool and are only marked free, so the next
    // replay can reuse them through TakeReplayPen without remaking them. Because every slot is
    // freed here, the cursors can be cleared without releasing each one.
    for (ReplayPen& pen : m_replayPool) {
        pen.inUse = false;
    }
    m_replayCursors.clear();
}

void WritingView::BeginReplay() {
    // Cursors left from an earlier replay are dropped first, so no pool slot stays taken across
    // replays.
    ResetReplayCursors();
    try {
        // ConsiderCheckpoint copies this base into checkpoints whose actions need it.
        // FindCheckpoint later compares it with CurrentReplayBase.
        m_replayBase = CurrentReplayBase();
    } catch (const std::bad_alloc&) {
        m_replayBase = {};
        m_replayBase.penType = -1;  // matches no replay: no checkpoint of it is ever used
    }
}

ReplayBase WritingView::CurrentReplayBase() {
    // Collects everything a stroke drawn with the pen the replay has reached depends on. Two bases
    // match in FindCheckpoint only when all these fields compare equal.
    ReplayBase base;
    base.penType = m_penHolder.GetSelectedType();
    base.penText = m_currentPenText;
    base.speeds = ReadCarriedSpeeds();
    for (const auto& entry : m_penHolder.GetEntries()) {
        // Only pens whose carry-over reads back a value add an entry, one per holder entry, keyed
        // by its cursor.
        if (const auto carry = ReadPenCarry(entry->pen.get())) {
            base.carries.push_back({entry->cursorId, *carry});
        }
    }
    base.backgroundImageGeneration = m_backgroundImageGeneration;
    base.imageOffsetX = m_imageOffsetX;
    base.imageOffsetY = m_imageOffsetY;
    base.whiteOnDark = m_backgroundWhiteFont;
    return base;
}

void WritingView::OnBackgroundImageChanged() {
    m_templateSnapshot.reset();  // fill-pen strokes from now on keep the new image
    // Bumping the generation makes every base taken before this differ from later ones. Memos made
    // earlier still share the old snapshot through their own pointers.
    ++m_backgroundImageGeneration;
}

KELMPen* WritingView::TakeReplayPen(int penType, const std::shared_ptr<const std::string>& text, std::size_t* slot) {
    // The search ends at the first free pen of the wanted type; otherwise it keeps the first free
    // slot of any type. For example, with a pool of [fill in use, ink free, brush free], asking
    // for a brush picks slot 2, while asking for a fill picks slot 1 and remakes it. With no free
    // slot, a new one is appended.
    std::size_t found = m_replayPool.size();
    for (std::size_t i = 0; i < m_replayPool.size(); ++i) {
        const ReplayPen& candidate = m_replayPool[i];
        if (candidate.inUse) {
            continue;
        }
        if (candidate.pen != nullptr && candidate.pen->GetType() == penType) {
            found = i;
            break;
        }
        if (found == m_replayPool.size()) {
            found = i;  // a free pen of another kind, remade if none of this kind is free
        }
    }
    try {
        // emplace_back may move the pool's pens, so no reference into the pool is taken before
        // this point.
        if (found == m_replayPool.size()) {
            m_replayPool.emplace_back();
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    ReplayPen& pen = m_replayPool[found];
    if (pen.pen == nullptr || pen.pen->GetType() != penType) {
        pen.pen = CreatePenByType(penType);
        // Clearing the text makes the new pen always load its properties below, since a null text
        // never matches.
        pen.text.reset();
        if (pen.pen == nullptr) {
            // The slot stays free with no pen; a later call remakes it. *slot is not written on
            // any failure.
            return nullptr;
        }
    }
    // Properties are parsed only when neither the pointer nor the content matches. Memos sharing
    // m_lastMemoText therefore skip the parse.
    if (pen.text != text && (pen.text == nullptr || *pen.text != *text)) {
        pen.pen->GetProperties()->FromString(*text);
    }
    pen.text = text;
    pen.inUse = true;
    *slot = found;
    return pen.pen.get();
}

void WritingView::ReleaseReplayCursor(std::map<int, ReplayCursor>::iterator cursor) {
    // A slot past the pool's end frees nothing. Erasing invalidates the iterator the caller passed
    // in.
    if (cursor->second.poolSlot < m_replayPool.size()) {
        m_replayPool[cursor->second.poolSlot].inUse = false;
    }
    m_replayCursors.erase(cursor);
}

void WritingView::RestoreStroke(int cursorId, const std::shared_ptr<const StrokeReplayState>& state) {
    // Any state that is not a StrokeMemo, or a memo without pen text, leaves no cursor. The stroke
    // then draws with the holder's pen through GetReplayPen.
    auto memo = std::dynamic_pointer_cast<const StrokeMemo>(state);
    if (memo == nullptr || memo->penText == nullptr) {
        return;
    }
    if (const auto previous = m_replayCursors.find(cursorId); previous != m_replayCursors.end()) {
        // A cursor still held from an unfinished stroke gives back its pool slot before the new
        // one is taken.
        ReleaseReplayCursor(previous);
    }
    // The cursor's pen is taken as a replay without memo takes it, so the
    // holder ends up as such a replay leaves it.
    KELMPen* cursorPen = m_penHolder.GetPenForCursor(cursorId);
    ReplayCursor cursor;
    cursor.memo = memo;
    // The memo's generation equals the current one only if no RestylePens call came after the
    // stroke was drawn.
    if (memo->styleGeneration == m_penStyleGeneration) {
        // The pen it was drawn with.
        cursor.pen = TakeReplayPen(memo->penType, memo->penText, &cursor.poolSlot);
        if (cursor.pen == nullptr) {
            return;
        }
        if (memo->penCarry) {
            // The carry is written after the pen is taken, so the pen starts from the carry-over
            // the live stroke started from.
            WritePenCarry(cursor.pen, *memo->penCarry);
        }
        if (auto* fillPen = dynamic_cast<ChineseFillPen*>(cursor.pen)) {
            fillPen->SetTemplate(memo->fillTemplate.get(), memo->fillWhiteOnDark);
            fillPen->SetTemplateRect(memo->fillTemplateRect);
        }
    } else {
        // Restyled since: the pen the history and the host give the cursor,
        // taken over with its own carry-over (a live stroke of the cursor
        // keeps drawing with the cursor's pen meanwhile); cut by the template
        // the stroke kept if it still is a fill-pen stroke.
        if (cursorPen == nullptr || !RestyledReplayPen(*cursorPen, &cursor)) {
            return;
        }
        auto* fillPen = dynamic_cast<ChineseFillPen*>(cursor.pen);
        // Only a stroke that was a fill-pen stroke keeps its memo's template. Any other stroke
        // gets the view's current template from PrepareFillPen, which touches fill pens only.
        if (fillPen != nullptr && memo->penType == kPenTypeChineseFill) {
            fillPen->SetTemplate(memo->fillTemplate.get(), memo->fillWhiteOnDark);
            fillPen->SetTemplateRect(memo->fillTemplateRect);
        } else {
            PrepareFillPen(cursor.pen);
        }
        // The restyled memo is recorded for ApplyRestyledMemos only when there is no player
        // worker.
        if (!HasPlayerWorker()) {
            KeepRestyledMemo(*memo, cursor.pen);
        }
    }
    // Speeds are written before the stroke's first call. speedsAfter is seeded so GetReplayPen has
    // a value when no kept entry matches a call.
    WriteCarriedSpeeds(memo->speeds);
    cursor.speedsAfter = memo->speeds;
    try {
        m_replayCursors.insert_or_assign(cursorId, std::move(cursor));
    } catch (const std::bad_alloc&) {
        // The cursor is not inserted, so its slot is freed and the stroke draws with the holder's
        // pen.
        m_replayPool[cursor.poolSlot].inUse = false;
    }
}

bool WritingView::RestyledReplayPen(KELMPen& cursorPen, ReplayCursor* cursor) {
    // The cursor pen's settings are serialized and shared through m_lastMemoText when unchanged. A
    // pooled pen of the same type is loaded from them, and the cursor pen's current carry is
    // copied in. Setting restyled makes EndReplayStroke hand the carry back.
    std::shared_ptr<const std::string> text;
    try {
        std::string settings = cursorPen.GetProperties()->ToString();
        if (m_lastMemoText == nullptr || *m_lastMemoText != settings) {
            m_lastMemoText = std::make_shared<const std::string>(std::move(settings));
        }
        text = m_lastMemoText;
    } catch (const std::bad_alloc&) {
        return false;
    }
    cursor->pen = TakeReplayPen(cursorPen.GetType(), text, &cursor->poolSlot);
    if (cursor->pen == nullptr) {
        return false;
    }
    if (const auto carry = ReadPenCarry(&cursorPen)) {
        WritePenCarry(cursor->pen, *carry);
    }
    cursor->restyled = true;
    return true;
}

KELMPen* WritingView::GetReplayPen(int cursorId, bool begin, bool* remembered) {
    *remembered = false;
    const auto found = m_replayCursors.find(cursorId);
    if (found != m_replayCursors.end()) {
        ReplayCursor& cursor = found->second;
        if (begin != cursor.begun) {
            cursor.begun = true;
            *remembered = true;
            // The call finds the speeds it found live, whatever other strokes
            // were replayed in between.
            const std::vector<StrokeMemo::SpeedsAt>& kept = cursor.memo->callSpeeds;
            // Entries kept for earlier calls are skipped. For example, with callSpeeds
            // [{0,A},{3,B}] and call 3, nextSpeeds moves to 1 and speedsAfter becomes B. For call
            // 1 nothing matches, so the speeds the previous call left stay.
            while (cursor.nextSpeeds < kept.size() && kept[cursor.nextSpeeds].call < cursor.call) {
                ++cursor.nextSpeeds;
            }
            if (cursor.nextSpeeds < kept.size() && kept[cursor.nextSpeeds].call == cursor.call) {
                cursor.speedsAfter = kept[cursor.nextSpeeds].speeds;
            }
            WriteCarriedSpeeds(cursor.speedsAfter);
            ++cursor.call;
            return cursor.pen;
        }
        ReleaseReplayCursor(found);  // a stroke without memo follows
    }
    return m_penHolder.GetPenForCursor(cursorId);
}

void WritingView::AfterReplayCall(int cursorId) {
    // The speeds after this call become the starting point of the stroke's next call, even if
    // other cursors' strokes change them in between.
    if (const auto found = m_replayCursors.find(cursorId); found != m_replayCursors.end()) {
        found->second.speedsAfter = ReadCarriedSpeeds();
    }
}

void WritingView::EndReplayStroke(int cursorId) {
    const auto found = m_replayCursors.find(cursorId);
    if (found == m_replayCursors.end()) {
        return;
    }
    if (found->second.restyled) {
        // What the stroke carries over goes on with the cursor's pen, as it
        // would had that pen drawn it.
        KELMPen* cursorPen = m_penHolder.GetPenForCursor(cursorId);
        const auto carry = ReadPenCarry(found->second.pen);
        // The carry goes back only when the holder's pen is of the same type as the pooled pen
        // that drew the stroke.
        if (cursorPen != nullptr && carry && cursorPen->GetType() == found->second.pen->GetType()) {
            WritePenCarry(cursorPen, *carry);
        }
    }
    ReleaseReplayCursor(found);
}

// ---------------------------------------------------------------------------
// Restyling

void WritingView::RestylePens() {
    // After the bump, every existing memo is stale. RestoreStroke then takes the restyled path,
    // and ConsiderCheckpoint marks later checkpoints as needing a base.
    ++m_penStyleGeneration;
    // What checkpoints and the canvas hold is drawn with the pens of before.
    m_checkpoints->Clear();
    // With this false, ConsiderLiveCheckpoint takes no checkpoint from the canvas.
    m_canvasShowsHistory = false;
    m_player->MarkCanvasChanged();
    // Memos kept for the old generation no longer apply.
    m_restyledMemos.clear();
}

void WritingView::KeepRestyledMemo(const StrokeMemo& memo, KELMPen* pen) {
    try {
        // The copy takes the pen's current type, text, generation and carry. It is keyed by the
        // address of the memo it replaces.
        auto restyled = std::make_shared<StrokeMemo>(memo);
        std::string text = pen->GetProperties()->ToString();
        if (m_lastMemoText == nullptr || *m_lastMemoText != text) {
            m_lastMemoText = std::make_shared<const std::string>(std::move(text));
        }
        restyled->penType = pen->GetType();
        restyled->penText = m_lastMemoText;
        restyled->styleGeneration = m_penStyleGeneration;
        restyled->penCarry = ReadPenCarry(pen);
        // A memo that already was a fill-pen stroke keeps the template it copied. Only a stroke
        // restyled into a fill pen takes the view's current one.
        if (auto* fillPen = dynamic_cast<ChineseFillPen*>(pen); fillPen != nullptr && memo.penType != kPenTypeChineseFill) {
            // Restyled into a fill pen: the view's template of the moment cut it.
            if (m_backgroundImage != nullptr && m_templateSnapshot == nullptr) {
                m_templateSnapshot = m_backgroundImage->Clone();
            }
            restyled->fillTemplate = m_backgroundImage != nullptr ? m_templateSnapshot : nullptr;
            restyled->fillWhiteOnDark = m_backgroundWhiteFont;
            // With no background image, the rect stays empty.
            restyled->fillTemplateRect = {};
            if (restyled->fillTemplate != nullptr) {
                restyled->fillTemplateRect = {m_imageOffsetX, m_imageOffsetY, restyled->fillTemplate->GetWidth(),
                                              restyled->fillTemplate->GetHeight()};
            }
        }
        m_restyledMemos[&memo] = std::move(restyled);
    } catch (const std::bad_alloc&) {
        // The stroke stays restyled and takes the cursor's pen again next time.
    }
}

void WritingView::ApplyRestyledMemos() {
    if (m_restyledMemos.empty()) {
        return;
    }
    if (!HasPlayerWorker()) {
        // Each stroke is matched by the raw address of its current memo. Strokes whose memo has no
        // entry keep it.
        for (std::size_t i = 0; i < m_history.GetCount(); ++i) {
            auto* stroke = ActionAs<ActionStroke>(m_history.GetAction(i));
            if (stroke == nullptr || stroke->GetReplayState() == nullptr) {
                continue;
            }
            const auto found = m_restyledMemos.find(stroke->GetReplayState().get());
            if (found != m_restyledMemos.end()) {
                stroke->SetReplayState(found->second);
            }
        }
    }
    // With a player worker, nothing is swapped and the kept memos are simply dropped.
    m_restyledMemos.clear();
}

// ---------------------------------------------------------------------------
// Checkpoints

void WritingView::RestoreCheckpoint(const std::shared_ptr<const PlayerCheckpoint>& checkpoint) {
    auto point = std::dynamic_pointer_cast<const RedrawCheckpoint>(checkpoint);
    if (point == nullptr || m_canvas == nullptr) {
        return;
    }
    // The view and pen actions on the way, as the replay would perform them,
    // and the cursors its strokes would take; their ink comes with the pixels.
    WritingViewPlayerCanvas canvas(this);
    const ActionDrawer drawer;
    // The walk covers actions 0 through the checkpoint's index and stops early at a null action.
    for (std::size_t i = 0; i <= point->index; ++i) {
        const IAction* action = m_history.GetAction(i);
        if (action == nullptr) {
            break;
        }
        switch (action->GetType()) {
            case kActionTypeStroke:
                (void)m_penHolder.GetPenForCursor(static_cast<const ActionStroke*>(action)->GetCursorId());
                break;
            case kActionTypeFillColor:
            case kActionTypeDrawImage:
                break;
            default:
                drawer.DrawAction(&canvas, action);
                break;
        }
    }
    // When the paste succeeds, the written tiles restart from this checkpoint, so the next
    // checkpoint can store only the tiles changed since. When it fails, every tile counts as
    // written.
    if (RedrawCheckpoints::PastePixels(*point, &m_canvas->GetBitmap())) {
        std::fill(m_writtenTiles.begin(), m_writtenTiles.end(), std::uint8_t{0});
        m_writtenSince = point;
    } else {
        MarkAllWritten();
    }
    // Speeds and carries are written after the walk, so these are the last values the holder's
    // pens get.
    WriteCarriedSpeeds(point->speeds);
    for (const RedrawCheckpoint::CursorCarry& carry : point->cursorCarry) {
        for (const auto& entry : m_penHolder.GetEntries()) {
            if (entry->cursorId == carry.cursorId && entry->pen != nullptr) {
                WritePenCarry(entry->pen.get(), carry.value);
            }
        }
    }
    m_window->InvalidateAll();
}

void WritingView::MarkWritten(const gfx::Rect& canvasRect) {
    // Without a canvas or a tile map, nothing is tracked.
    if (m_canvas == nullptr || m_writtenTiles.empty()) {
        return;
    }
    // A pixel of margin: antialiased edges reach past a rectangle computed in floats.
    const std::int64_t tile = RedrawCheckpoints::kTileSize;
    const std::int64_t columns = static_cast<std::int64_t>(RedrawCheckpoints::TileColumns(m_canvas->GetWidth()));
    const std::int64_t rows = static_cast<std::int64_t>(RedrawCheckpoints::TileRows(m_canvas->GetHeight()));
    // Division truncates toward zero, and the clamps keep the range on the canvas. For example,
    // with a tile size of 64, X=130 and width 10 give left (128/64)=2 and right (142/64)=2. A
    // rectangle lying wholly left of or above the canvas can yield right or bottom below zero,
    // which marks nothing.
    const std::int64_t left = std::max<std::int64_t>(0, (std::int64_t{canvasRect.X} - 2) / tile);
    const std::int64_t top = std::max<std::int64_t>(0, (std::int64_t{canvasRect.Y} - 2) / tile);
    const std::int64_t right =
        std::min<std::int64_t>(columns - 1, (std::int64_t{canvasRect.X} + canvasRect.Width + 2) / tile);
    const std::int64_t bottom =
        std::min<std::int64_t>(rows - 1, (std::int64_t{canvasRect.Y} + canvasRect.Height + 2) / tile);
    for (std::int64_t y = top; y <= bottom; ++y) {
        for (std::int64_t x = left; x <= right; ++x) {
            // Tiles are stored row by row, columns per row.
            m_writtenTiles[static_cast<std::size_t>(y * columns + x)] = 1;
        }
    }
}

void WritingView::MarkAllWritten() {
    if (m_canvas == nullptr) {
        m_writtenTiles.clear();
        return;
    }
    // Every tile is set, so the next tracked TakePixels treats the whole bitmap as changed.
    const std::size_t count = RedrawCheckpoints::TileColumns(m_canvas->GetWidth()) *
                              RedrawCheckpoints::TileRows(m_canvas->GetHeight());
    m_writtenTiles.assign(count, 1);
}

void WritingView::ConsiderLiveCheckpoint(const IAction* action) {
    // Only while the canvas is the history's picture and no stroke is open.
    if (!m_checkpoints->IsEnabled() || !m_canvasShowsHistory || !m_liveStrokes.empty() || action == nullptr ||
        m_history.GetCurrent() != action) {
        return;
    }
    // The action is the history's current one, so its index stands for the action just drawn.
    ConsiderCheckpoint(*m_history.GetCurrentIndex());
}

void WritingView::ConsiderCheckpoint(std::size_t index) {
    const IAction* action = m_history.GetAction(index);
    if (!m_checkpoints->IsEnabled() || m_canvas == nullptr || action == nullptr) {
        return;
    }
    // A checkpoint counts as listed only if its index still holds an action with the same id. Undo
    // or edits can leave an index holding another action.
    const auto isListed = [this](const RedrawCheckpoint& entry) {
        const IAction* listed = m_history.GetAction(entry.index);
        return listed != nullptr && listed->GetId() == entry.actionId;
    };
    // Costs, end time and flags build on the nearest checkpoint before this index. If that one is
    // stale, stale entries are pruned and the search is repeated.
    const RedrawCheckpoint* previous = index > 0 ? m_checkpoints->FindAtOrBefore(index - 1) : nullptr;
    if (previous != nullptr && !isListed(*previous)) {
        m_checkpoints->Prune(isListed);
        previous = index > 0 ? m_checkpoints->FindAtOrBefore(index - 1) : nullptr;
    }
    std::uint64_t cost = previous != nullptr ? previous->cost : 0;
    std::uint64_t endTime = previous != nullptr ? previous->endTimeMs : 0;
    bool needsBase = previous != nullptr && previous->needsBase;
    bool coversFill = previous != nullptr && previous->coversFill;
    // Without a previous checkpoint, the sums start from the first action.
    for (std::size_t i = previous != nullptr ? previous->index + 1 : 0; i <= index; ++i) {
        const IAction* step = m_history.GetAction(i);
        cost += ReplayCost(step);
        endTime = std::max(endTime, EndOf(step));
        if (const auto* stroke = ActionAs<ActionStroke>(step)) {
            // A stroke without memo, or restyled since it was drawn, is drawn
            // with the pen the replay has reached.
            const auto* memo = dynamic_cast<const StrokeMemo*>(stroke->GetReplayState().get());
            needsBase = needsBase || memo == nullptr || memo->styleGeneration != m_penStyleGeneration;
        }
        coversFill = coversFill || step->GetType() == kActionTypeFillColor;
    }
    // A checkpoint is added only once the cost since the previous one reaches the interval. For
    // example, with interval 5000, a fill (4000) and a 100-point stroke (108) give 4108, so no
    // checkpoint is added.
    if (cost - (previous != nullptr ? previous->cost : 0) < m_checkpoints->GetInterval()) {
        return;
    }
    const RedrawCheckpoint* same = m_checkpoints->FindAtOrBefore(index);
    // A listed checkpoint already at this index is kept as it is.
    if (same != nullptr && same->index == index && isListed(*same)) {
        return;
    }
    std::shared_ptr<RedrawCheckpoint> checkpoint;
    try {
        checkpoint = std::make_shared<RedrawCheckpoint>();
        checkpoint->actionId = action->GetId();
        checkpoint->index = index;
        checkpoint->cost = cost;
        checkpoint->endTimeMs = endTime;
        checkpoint->speeds = ReadCarriedSpeeds();
        for (const auto& entry : m_penHolder.GetEntries()) {
            if (const auto carry = ReadPenCarry(entry->pen.get())) {
                checkpoint->cursorCarry.push_back({entry->cursorId, *carry});
            }
        }
        checkpoint->needsBase = needsBase;
        checkpoint->coversFill = coversFill;
        checkpoint->fillBackground = m_backgroundColor;
        if (needsBase) {
            // Only checkpoints that need a base store one. FindCheckpoint compares it only for
            // them.
            checkpoint->base = m_replayBase;
        }
        // Changed tiles are handed over only while they have been tracked since exactly the
        // previous checkpoint; otherwise the pixels are taken without them.
        const bool tracked = previous != nullptr && m_writtenSince.lock().get() == previous;
        m_checkpoints->TakePixels(m_canvas->GetBitmap(), previous, checkpoint.get(),
                                  tracked ? &m_writtenTiles : nullptr);
    } catch (const std::bad_alloc&) {
        return;  // no checkpoint; redraws replay further
    }
    // Tracking restarts from the new checkpoint, the reference for the next one.
    std::fill(m_writtenTiles.begin(), m_writtenTiles.end(), std::uint8_t{0});
    m_writtenSince = checkpoint;
    m_checkpoints->Insert(std::move(checkpoint));
}

std::shared_ptr<const PlayerCheckpoint> WritingView::CheckpointSource::FindCheckpoint(std::size_t lastIndex,
                                                                                       std::uint64_t endTimeMs,
                                                                                       bool forPlayback,
                                                                                       std::size_t* index) {
    WritingView& view = *m_view;
    if (!view.m_checkpoints->IsEnabled() || view.m_canvas == nullptr) {
        return nullptr;
    }
    // Stale entries are pruned before the search, so a returned checkpoint's index still holds its
    // own action.
    view.m_checkpoints->Prune([&view](const RedrawCheckpoint& entry) {
        const IAction* listed = view.m_history.GetAction(entry.index);
        return listed != nullptr && listed->GetId() == entry.actionId;
    });
    const auto& entries = view.m_checkpoints->Entries();
    // Entries are walked from the back. A checkpoint is skipped if it lies past lastIndex, ends
    // after endTimeMs, or was taken at another canvas size. It is also skipped if it needs a base
    // during playback or its base no longer matches, or if it covers a fill drawn over another
    // background colour. The first one left is returned, with its index.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const RedrawCheckpoint& entry = **it;
        if (entry.index > lastIndex || entry.endTimeMs > endTimeMs || entry.width != view.m_canvas->GetWidth() ||
            entry.height != view.m_canvas->GetHeight()) {
            continue;
        }
        if (entry.needsBase && (forPlayback || !(entry.base == view.CurrentReplayBase()))) {
            continue;
        }
        if (entry.coversFill && entry.fillBackground != view.m_backgroundColor) {
            continue;
        }
        *index = entry.index;
        return *it;
    }
    return nullptr;
}

// Each action a redraw draws may leave a checkpoint behind it.
void WritingView::CheckpointSource::OnActionRedrawn(std::size_t index) { m_view->ConsiderCheckpoint(index); }

}  // namespace kelm
