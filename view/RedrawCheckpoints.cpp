#include "view/RedrawCheckpoints.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/gfx/Bitmap.h"

namespace kelm {

class CheckpointTile {
public:
    CheckpointTile(std::size_t bytes, std::shared_ptr<std::atomic<std::int64_t>> counter)
        : m_pixels(new std::uint8_t[bytes]), m_bytes(bytes), m_counter(std::move(counter)) {
        m_counter->fetch_add(static_cast<std::int64_t>(m_bytes));
    }
    ~CheckpointTile() { m_counter->fetch_sub(static_cast<std::int64_t>(m_bytes)); }
    CheckpointTile(const CheckpointTile&) = delete;
    CheckpointTile& operator=(const CheckpointTile&) = delete;

    std::uint8_t* Pixels() { return m_pixels.get(); }
    const std::uint8_t* Pixels() const { return m_pixels.get(); }

private:
    std::unique_ptr<std::uint8_t[]> m_pixels;  // the tile's rows, packed
    std::size_t m_bytes;
    std::shared_ptr<std::atomic<std::int64_t>> m_counter;
};

namespace {

// The cleared canvas colour, B G R A in memory.
constexpr std::uint8_t kClearPixel[4] = {0xFF, 0xFF, 0xFF, 0x00};

bool IsClearRow(const std::uint8_t* row, std::size_t bytes) {
    static const auto kClearRow = [] {
        std::vector<std::uint8_t> r(RedrawCheckpoints::kTileSize * 4);
        for (std::size_t i = 0; i < r.size(); ++i) {
            r[i] = kClearPixel[i % 4];
        }
        return r;
    }();
    return std::memcmp(row, kClearRow.data(), bytes) == 0;
}

int TileCount(int pixels) { return (pixels + RedrawCheckpoints::kTileSize - 1) / RedrawCheckpoints::kTileSize; }

}  // namespace

RedrawCheckpoints::RedrawCheckpoints() : m_bytes(std::make_shared<std::atomic<std::int64_t>>(0)) {}

void RedrawCheckpoints::SetBudget(std::uint64_t bytes) {
    m_budget = bytes;
    if (m_budget == 0) {
        m_entries.clear();
    } else {
        Thin();
    }
}

const RedrawCheckpoint* RedrawCheckpoints::FindAtOrBefore(std::size_t index) const {
    auto it = std::upper_bound(m_entries.begin(), m_entries.end(), index,
                               [](std::size_t i, const auto& entry) { return i < entry->index; });
    return it == m_entries.begin() ? nullptr : std::prev(it)->get();
}

void RedrawCheckpoints::TakePixels(const gfx::Bitmap& layer, const RedrawCheckpoint* previous,
                                   RedrawCheckpoint* checkpoint, const std::vector<std::uint8_t>* written) const {
    const int width = layer.GetWidth();
    const int height = layer.GetHeight();
    const int columns = TileCount(width);
    const int rows = TileCount(height);
    if (previous != nullptr && (previous->width != width || previous->height != height)) {
        previous = nullptr;
    }
    if (previous == nullptr ||
        (written != nullptr && written->size() != static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows))) {
        written = nullptr;
    }
    checkpoint->width = width;
    checkpoint->height = height;
    checkpoint->tiles.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), nullptr);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::uint8_t* pixels = layer.Scan0();
    for (int ty = 0; ty < rows; ++ty) {
        const int top = ty * kTileSize;
        const int tileHeight = std::min(kTileSize, height - top);
        for (int tx = 0; tx < columns; ++tx) {
            const int left = tx * kTileSize;
            const std::size_t rowBytes = static_cast<std::size_t>(std::min(kTileSize, width - left)) * 4;
            const std::size_t slot = static_cast<std::size_t>(ty) * static_cast<std::size_t>(columns) +
                                     static_cast<std::size_t>(tx);
            const std::uint8_t* origin = pixels + static_cast<std::size_t>(top) * stride +
                                         static_cast<std::size_t>(left) * 4;
            if (written != nullptr && (*written)[slot] == 0) {
                checkpoint->tiles[slot] = previous->tiles[slot];
                continue;
            }
            const CheckpointTile* before = previous != nullptr ? previous->tiles[slot].get() : nullptr;
            bool same = true;
            bool clear = true;
            for (int y = 0; y < tileHeight && (same || clear); ++y) {
                const std::uint8_t* row = origin + static_cast<std::size_t>(y) * stride;
                if (same) {
                    same = previous != nullptr &&
                           (before != nullptr
                                ? std::memcmp(row, before->Pixels() + static_cast<std::size_t>(y) * rowBytes,
                                              rowBytes) == 0
                                : IsClearRow(row, rowBytes));
                }
                if (clear) {
                    clear = IsClearRow(row, rowBytes);
                }
            }
            if (same) {
                checkpoint->tiles[slot] = previous->tiles[slot];
            } else if (!clear) {
                auto tile = std::make_shared<CheckpointTile>(rowBytes * static_cast<std::size_t>(tileHeight), m_bytes);
                for (int y = 0; y < tileHeight; ++y) {
                    std::memcpy(tile->Pixels() + static_cast<std::size_t>(y) * rowBytes,
                                origin + static_cast<std::size_t>(y) * stride, rowBytes);
                }
                checkpoint->tiles[slot] = std::move(tile);
            }
        }
    }
}

bool RedrawCheckpoints::PastePixels(const RedrawCheckpoint& checkpoint, gfx::Bitmap* layer) {
    if (layer == nullptr || layer->GetWidth() != checkpoint.width || layer->GetHeight() != checkpoint.height) {
        return false;
    }
    const int width = checkpoint.width;
    const int height = checkpoint.height;
    const int columns = TileCount(width);
    const int rows = TileCount(height);
    if (checkpoint.tiles.size() != static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::uint8_t* pixels = layer->Scan0();
    for (int ty = 0; ty < rows; ++ty) {
        const int top = ty * kTileSize;
        const int tileHeight = std::min(kTileSize, height - top);
        for (int tx = 0; tx < columns; ++tx) {
            const int left = tx * kTileSize;
            const std::size_t rowBytes = static_cast<std::size_t>(std::min(kTileSize, width - left)) * 4;
            const CheckpointTile* tile =
                checkpoint.tiles[static_cast<std::size_t>(ty) * static_cast<std::size_t>(columns) +
                                 static_cast<std::size_t>(tx)]
                    .get();
            std::uint8_t* origin = pixels + static_cast<std::size_t>(top) * stride + static_cast<std::size_t>(left) * 4;
            for (int y = 0; y < tileHeight; ++y) {
                std::uint8_t* row = origin + static_cast<std::size_t>(y) * stride;
                if (tile != nullptr) {
                    std::memcpy(row, tile->Pixels() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
                } else {
                    for (std::size_t i = 0; i < rowBytes; i += 4) {
                        std::memcpy(row + i, kClearPixel, 4);
                    }
                }
            }
        }
    }
    return true;
}

void RedrawCheckpoints::Insert(std::shared_ptr<const RedrawCheckpoint> checkpoint) {
    if (m_budget == 0 || checkpoint == nullptr) {
        return;
    }
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), checkpoint->index,
                               [](const auto& entry, std::size_t i) { return entry->index < i; });
    if (it != m_entries.end() && (*it)->index == checkpoint->index) {
        *it = std::move(checkpoint);
    } else {
        m_entries.insert(it, std::move(checkpoint));
    }
    Thin();
}

void RedrawCheckpoints::Thin() {
    while (!m_entries.empty() && GetBytes() > m_budget) {
        if (m_entries.size() == 1) {
            m_entries.clear();  // one canvas alone is beyond the budget
            return;
        }
        // Among the older half, the checkpoint whose neighbours lie closest
        // together; the newest is kept, since undo and redo happen near it.
        const std::size_t candidates = std::max<std::size_t>(1, (m_entries.size() - 1 + 1) / 2);
        std::size_t victim = 0;
        std::uint64_t narrowest = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t i = 0; i < candidates; ++i) {
            const std::uint64_t before = i > 0 ? m_entries[i - 1]->cost : 0;
            const std::uint64_t gap = m_entries[i + 1]->cost - before;
            if (gap < narrowest) {
                narrowest = gap;
                victim = i;
            }
        }
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(victim));
    }
}

}  // namespace kelm
