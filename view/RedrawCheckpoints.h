#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recording/playback/PlayerCheckpoint.h"
#include "view/PenCarryOver.h"

namespace kelm {

namespace gfx {
class Bitmap;
}

// What a replay of strokes without memo (loaded from a file) starts from and
// depends on: the selected pen kind, the current pen text, the carried-over
// speeds, the cursor pens' own carry-over, and the background image a fill pen
// is cut by (which image, where, and which way round).
struct ReplayBase {
    struct CursorCarry {
        int cursorId;
        float value;
        friend bool operator==(const CursorCarry&, const CursorCarry&) = default;
    };
    int penType = 0;
    std::string penText;
    CarriedSpeeds speeds;
    std::vector<CursorCarry> carries;
    std::uint64_t backgroundImageGeneration = 0;
    int imageOffsetX = 0;
    int imageOffsetY = 0;
    bool whiteOnDark = false;
    friend bool operator==(const ReplayBase&, const ReplayBase&) = default;
};

// A square of canvas pixels, shared by every checkpoint in which it did not
// change. Null stands for a square still as cleared (0x00FFFFFF).
class CheckpointTile;

// The canvas and what a replay reads after the action at one history
// position, as a replay from the first action leaves them.
class RedrawCheckpoint final : public PlayerCheckpoint {
public:
    using CursorCarry = ReplayBase::CursorCarry;

    std::int32_t actionId = 0;
    std::size_t index = 0;
    // The summed replay cost of the actions through this one.
    std::uint64_t cost = 0;
    // The latest end (stroke points included) of the actions through this one.
    std::uint64_t endTimeMs = 0;

    int width = 0;
    int height = 0;
    std::vector<std::shared_ptr<const CheckpointTile>> tiles;  // row by row

    CarriedSpeeds speeds;
    // Cursor pens' own carry-over, as strokes replayed without a memo left it.
    std::vector<CursorCarry> cursorCarry;

    // Strokes without a memo replay from what the replay started from; a
    // checkpoint that covers such strokes holds only for a replay from the same.
    bool needsBase = false;
    ReplayBase base;
    // Fills are filled over the view's background colour of the moment.
    bool coversFill = false;
    std::uint32_t fillBackground = 0;
};

// The view's checkpoints, ordered by history position, with their pixels in
// shared tiles, under a memory budget: beyond it the older half is thinned,
// where dropping a checkpoint widens the gap least. User-interface thread
// only; a checkpoint handed out stays whole while anyone holds it.
class RedrawCheckpoints {
public:
    static constexpr int kTileSize = 32;
    static constexpr std::uint64_t kDefaultBudgetBytes = 256ull << 20;
    // Replay cost between checkpoints: about 16 brush strokes of 100 points.
    static constexpr std::uint64_t kDefaultInterval = 1600;

    RedrawCheckpoints();
    RedrawCheckpoints(const RedrawCheckpoints&) = delete;
    RedrawCheckpoints& operator=(const RedrawCheckpoints&) = delete;

    // 0 turns checkpoints off and drops every one.
    void SetBudget(std::uint64_t bytes);
    std::uint64_t GetBudget() const { return m_budget; }
    void SetInterval(std::uint64_t cost) { m_interval = cost; }
    std::uint64_t GetInterval() const { return m_interval; }
    bool IsEnabled() const { return m_budget > 0; }
    // Bytes held by the checkpoints: their coded pixels (with those of any
    // checkpoint still held elsewhere) and their tile tables.
    std::uint64_t GetBytes() const;
    std::size_t GetCount() const { return m_entries.size(); }
    const std::vector<std::shared_ptr<const RedrawCheckpoint>>& Entries() const { return m_entries; }

    void Clear() { m_entries.clear(); }
    // Drops every checkpoint the predicate refuses.
    template <class Keep>
    void Prune(Keep keep) {
        std::erase_if(m_entries, [&](const auto& entry) { return !keep(*entry); });
    }
    // The last checkpoint at or before the position, or null.
    const RedrawCheckpoint* FindAtOrBefore(std::size_t index) const;

    // The layer's pixels into the checkpoint, sharing the tiles that equal
    // those of the previous checkpoint (of the same size), if any. With a
    // mask of the tiles written since the canvas last equalled the previous
    // checkpoint, only those are compared; the rest are shared as they are.
    void TakePixels(const gfx::Bitmap& layer, const RedrawCheckpoint* previous, RedrawCheckpoint* checkpoint,
                    const std::vector<std::uint8_t>* written = nullptr) const;
    // The checkpoint's pixels onto a layer of its size; false otherwise.
    static bool PastePixels(const RedrawCheckpoint& checkpoint, gfx::Bitmap* layer);
    // The number of tiles across and down a layer of this size.
    static std::size_t TileColumns(int width) { return static_cast<std::size_t>((width + kTileSize - 1) / kTileSize); }
    static std::size_t TileRows(int height) { return static_cast<std::size_t>((height + kTileSize - 1) / kTileSize); }
    // Keeps the checkpoint (replacing one at its position), then thins to the budget.
    void Insert(std::shared_ptr<const RedrawCheckpoint> checkpoint);

private:
    void Thin();

    std::vector<std::shared_ptr<const RedrawCheckpoint>> m_entries;
    std::shared_ptr<std::atomic<std::int64_t>> m_bytes;
    std::uint64_t m_budget = kDefaultBudgetBytes;
    std::uint64_t m_interval = kDefaultInterval;
};

}  // namespace kelm
