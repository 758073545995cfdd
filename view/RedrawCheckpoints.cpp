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

std::uint64_t RedrawCheckpoints::GetBytes() const {
    std::uint64_t bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, m_bytes->load()));
    for (const auto& entry : m_entries) {
        bytes += sizeof(RedrawCheckpoint) + entry->tiles.capacity() * sizeof(entry->tiles[0]);
    }
    return bytes;
}

const RedrawCheckpoint* RedrawCheckpoints::FindAtOrBefore(std::size_t index) const {
    auto it = std::upper_bound(m_entries.begin(), m_entries.end(), index,
                               [](std::size_t i, const auto& entry) { return i < entry->index; });
    return it == m_entries.begin() ? nullptr : std::prev(it)->get();
}

namespace {

// One tile of a layer: its slot in the checkpoint, the layer's bytes at its
// top-left corner, the bytes of one of its rows and its height.
struct TileSpan {
    std::size_t slot;
    std::size_t offset;
    std::size_t rowBytes;
    int height;
};

// Calls visit(span) for every tile of a width x height layer, row by row.
template <class Visit>
void ForEachTile(int width, int height, Visit visit) {
    const int size = RedrawCheckpoints::kTileSize;
    const std::size_t columns = RedrawCheckpoints::TileColumns(width);
    const std::size_t rows = RedrawCheckpoints::TileRows(height);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (std::size_t ty = 0; ty < rows; ++ty) {
        const int top = static_cast<int>(ty) * size;
        for (std::size_t tx = 0; tx < columns; ++tx) {
            const int left = static_cast<int>(tx) * size;
            visit(TileSpan{ty * columns + tx, static_cast<std::size_t>(top) * stride + static_cast<std::size_t>(left) * 4,
                           static_cast<std::size_t>(std::min(size, width - left)) * 4, std::min(size, height - top)});
        }
    }
}

}  // namespace

void RedrawCheckpoints::TakePixels(const gfx::Bitmap& layer, const RedrawCheckpoint* previous,
                                   RedrawCheckpoint* checkpoint, const std::vector<std::uint8_t>* written) const {
    const int width = layer.GetWidth();
    const int height = layer.GetHeight();
    const std::size_t count = TileColumns(width) * TileRows(height);
    if (previous != nullptr && (previous->width != width || previous->height != height)) {
        previous = nullptr;
    }
    if (previous == nullptr || (written != nullptr && written->size() != count)) {
        written = nullptr;
    }
    checkpoint->width = width;
    checkpoint->height = height;
    checkpoint->tiles.assign(count, nullptr);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::uint8_t* pixels = layer.Scan0();
    ForEachTile(width, height, [&](const TileSpan& span) {
        if (written != nullptr && (*written)[span.slot] == 0) {
            checkpoint->tiles[span.slot] = previous->tiles[span.slot];
            return;
        }
        const std::uint8_t* origin = pixels + span.offset;
        const CheckpointTile* before = previous != nullptr ? previous->tiles[span.slot].get() : nullptr;
        bool same = previous != nullptr;
        bool clear = true;
        for (int y = 0; y < span.height && (same || clear); ++y) {
            const std::uint8_t* row = origin + static_cast<std::size_t>(y) * stride;
            const bool rowClear = (clear || before == nullptr) && IsClearRow(row, span.rowBytes);
            if (same) {
                same = before != nullptr ? std::memcmp(row, before->Pixels() + static_cast<std::size_t>(y) * span.rowBytes,
                                                       span.rowBytes) == 0
                                         : rowClear;
            }
            clear = clear && rowClear;
        }
        if (same) {
            checkpoint->tiles[span.slot] = previous->tiles[span.slot];
        } else if (!clear) {
            auto tile =
                std::make_shared<CheckpointTile>(span.rowBytes * static_cast<std::size_t>(span.height), m_bytes);
            for (int y = 0; y < span.height; ++y) {
                std::memcpy(tile->Pixels() + static_cast<std::size_t>(y) * span.rowBytes,
                            origin + static_cast<std::size_t>(y) * stride, span.rowBytes);
            }
            checkpoint->tiles[span.slot] = std::move(tile);
        }
    });
}

bool RedrawCheckpoints::PastePixels(const RedrawCheckpoint& checkpoint, gfx::Bitmap* layer) {
    if (layer == nullptr || layer->GetWidth() != checkpoint.width || layer->GetHeight() != checkpoint.height ||
        checkpoint.tiles.size() != TileColumns(checkpoint.width) * TileRows(checkpoint.height)) {
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(checkpoint.width) * 4;
    std::uint8_t* pixels = layer->Scan0();
    ForEachTile(checkpoint.width, checkpoint.height, [&](const TileSpan& span) {
        const CheckpointTile* tile = checkpoint.tiles[span.slot].get();
        for (int y = 0; y < span.height; ++y) {
            std::uint8_t* row = pixels + span.offset + static_cast<std::size_t>(y) * stride;
            if (tile != nullptr) {
                std::memcpy(row, tile->Pixels() + static_cast<std::size_t>(y) * span.rowBytes, span.rowBytes);
            } else {
                for (std::size_t i = 0; i < span.rowBytes; i += 4) {
                    std::memcpy(row + i, kClearPixel, 4);
                }
            }
        }
    });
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
