// Replays that draw remembered strokes as they were drawn live, and the
// checkpoints redraws start from.
#include <algorithm>
#include <memory>
#include <new>

#include "pens/ChineseFillPen.h"
#include "pens/KELMPen.h"
#include "pens/PenFactory.h"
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

void WritingView::BeginReplay() {
    m_replayCursors.clear();
    try {
        m_replayBase = CurrentReplayBase();
    } catch (const std::bad_alloc&) {
        m_replayBase = {};
        m_replayBase.penType = -1;  // matches no replay: no checkpoint of it is ever used
    }
}

ReplayBase WritingView::CurrentReplayBase() {
    ReplayBase base;
    base.penType = m_penHolder.GetSelectedType();
    base.penText = m_currentPenText;
    base.speeds = ReadCarriedSpeeds();
    for (const auto& entry : m_penHolder.GetEntries()) {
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
    ++m_backgroundImageGeneration;
}

void WritingView::RestoreStroke(int cursorId, const StrokeReplayState* state) {
    const auto* memo = dynamic_cast<const StrokeMemo*>(state);
    if (memo == nullptr || memo->penText == nullptr) {
        return;
    }
    // The cursor's pen is taken as a replay without memo takes it, so the
    // holder ends up as such a replay leaves it.
    (void)m_penHolder.GetPenForCursor(cursorId);
    std::unique_ptr<KELMPen>& pen = m_replayPens[memo->penType];
    if (pen == nullptr) {
        pen = CreatePenByType(memo->penType);
        if (pen == nullptr) {
            return;
        }
        m_replayPenTexts.erase(memo->penType);
    }
    std::shared_ptr<const std::string>& applied = m_replayPenTexts[memo->penType];
    if (applied != memo->penText) {
        pen->GetProperties()->FromString(*memo->penText);
        applied = memo->penText;
    }
    if (memo->penCarry) {
        WritePenCarry(pen.get(), *memo->penCarry);
    }
    if (auto* fillPen = dynamic_cast<ChineseFillPen*>(pen.get())) {
        fillPen->SetTemplate(memo->fillTemplate.get(), memo->fillWhiteOnDark);
        fillPen->SetTemplateRect(memo->fillTemplateRect);
    }
    WriteCarriedSpeeds(memo->speeds);
    m_replayCursors[cursorId] = {pen.get(), false};
}

KELMPen* WritingView::GetReplayPen(int cursorId, bool begin, bool* remembered) {
    *remembered = false;
    const auto found = m_replayCursors.find(cursorId);
    if (found != m_replayCursors.end()) {
        if (begin != found->second.begun) {
            found->second.begun = true;
            *remembered = true;
            return found->second.pen;
        }
        m_replayCursors.erase(found);  // a stroke without memo follows
    }
    return m_penHolder.GetPenForCursor(cursorId);
}

void WritingView::EndReplayStroke(int cursorId) { m_replayCursors.erase(cursorId); }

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
    if (RedrawCheckpoints::PastePixels(*point, &m_canvas->GetBitmap())) {
        std::fill(m_writtenTiles.begin(), m_writtenTiles.end(), std::uint8_t{0});
        m_writtenSince = point;
    } else {
        MarkAllWritten();
    }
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
    if (m_canvas == nullptr || m_writtenTiles.empty()) {
        return;
    }
    // A pixel of margin: antialiased edges reach past a rectangle computed in floats.
    const std::int64_t tile = RedrawCheckpoints::kTileSize;
    const std::int64_t columns = static_cast<std::int64_t>(RedrawCheckpoints::TileColumns(m_canvas->GetWidth()));
    const std::int64_t rows = static_cast<std::int64_t>(RedrawCheckpoints::TileRows(m_canvas->GetHeight()));
    const std::int64_t left = std::max<std::int64_t>(0, (std::int64_t{canvasRect.X} - 2) / tile);
    const std::int64_t top = std::max<std::int64_t>(0, (std::int64_t{canvasRect.Y} - 2) / tile);
    const std::int64_t right =
        std::min<std::int64_t>(columns - 1, (std::int64_t{canvasRect.X} + canvasRect.Width + 2) / tile);
    const std::int64_t bottom =
        std::min<std::int64_t>(rows - 1, (std::int64_t{canvasRect.Y} + canvasRect.Height + 2) / tile);
    for (std::int64_t y = top; y <= bottom; ++y) {
        for (std::int64_t x = left; x <= right; ++x) {
            m_writtenTiles[static_cast<std::size_t>(y * columns + x)] = 1;
        }
    }
}

void WritingView::MarkAllWritten() {
    if (m_canvas == nullptr) {
        m_writtenTiles.clear();
        return;
    }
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
    ConsiderCheckpoint(*m_history.GetCurrentIndex());
}

void WritingView::ConsiderCheckpoint(std::size_t index) {
    const IAction* action = m_history.GetAction(index);
    if (!m_checkpoints->IsEnabled() || m_canvas == nullptr || action == nullptr) {
        return;
    }
    const auto isListed = [this](const RedrawCheckpoint& entry) {
        const IAction* listed = m_history.GetAction(entry.index);
        return listed != nullptr && listed->GetId() == entry.actionId;
    };
    const RedrawCheckpoint* previous = index > 0 ? m_checkpoints->FindAtOrBefore(index - 1) : nullptr;
    if (previous != nullptr && !isListed(*previous)) {
        m_checkpoints->Prune(isListed);
        previous = index > 0 ? m_checkpoints->FindAtOrBefore(index - 1) : nullptr;
    }
    std::uint64_t cost = previous != nullptr ? previous->cost : 0;
    std::uint64_t endTime = previous != nullptr ? previous->endTimeMs : 0;
    bool needsBase = previous != nullptr && previous->needsBase;
    bool coversFill = previous != nullptr && previous->coversFill;
    for (std::size_t i = previous != nullptr ? previous->index + 1 : 0; i <= index; ++i) {
        const IAction* step = m_history.GetAction(i);
        cost += ReplayCost(step);
        endTime = std::max(endTime, EndOf(step));
        if (const auto* stroke = ActionAs<ActionStroke>(step)) {
            needsBase = needsBase || stroke->GetReplayState() == nullptr;
        }
        coversFill = coversFill || step->GetType() == kActionTypeFillColor;
    }
    if (cost - (previous != nullptr ? previous->cost : 0) < m_checkpoints->GetInterval()) {
        return;
    }
    const RedrawCheckpoint* same = m_checkpoints->FindAtOrBefore(index);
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
            checkpoint->base = m_replayBase;
        }
        const bool tracked = previous != nullptr && m_writtenSince.lock().get() == previous;
        m_checkpoints->TakePixels(m_canvas->GetBitmap(), previous, checkpoint.get(),
                                  tracked ? &m_writtenTiles : nullptr);
    } catch (const std::bad_alloc&) {
        return;  // no checkpoint; redraws replay further
    }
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
    view.m_checkpoints->Prune([&view](const RedrawCheckpoint& entry) {
        const IAction* listed = view.m_history.GetAction(entry.index);
        return listed != nullptr && listed->GetId() == entry.actionId;
    });
    const auto& entries = view.m_checkpoints->Entries();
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

void WritingView::CheckpointSource::OnActionRedrawn(std::size_t index) { m_view->ConsiderCheckpoint(index); }

}  // namespace kelm
