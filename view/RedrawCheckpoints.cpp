#include "view/RedrawCheckpoints.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/gfx/Bitmap.h"

namespace kelm {

// A tile's pixels, row after row, run-length coded: a word per op (bit 31
// set: a run, then the one pixel repeated; clear: that many literal pixels
// follow), its count in the low 16 bits. The coding is a function of the
// pixels, so equal tiles have equal codes. Ink on a plain canvas codes to a
// fraction of its pixels, and new memory is what a checkpoint costs most.
class CheckpointTile {
public:
    CheckpointTile(const std::uint32_t* code, std::size_t words, std::shared_ptr<std::atomic<std::int64_t>> counter)
        : m_code(new std::uint32_t[words]), m_words(words), m_counter(std::move(counter)) {
        std::memcpy(m_code.get(), code, words * sizeof(std::uint32_t));
        m_counter->fetch_add(static_cast<std::int64_t>(Bytes()));
    }
    ~CheckpointTile() { m_counter->fetch_sub(static_cast<std::int64_t>(Bytes())); }
    CheckpointTile(const CheckpointTile&) = delete;
    CheckpointTile& operator=(const CheckpointTile&) = delete;

    const std::uint32_t* Code() const { return m_code.get(); }
    std::size_t Words() const { return m_words; }

private:
    std::size_t Bytes() const { return m_words * sizeof(std::uint32_t); }

    std::unique_ptr<std::uint32_t[]> m_code;
    std::size_t m_words;
    std::shared_ptr<std::atomic<std::int64_t>> m_counter;
};

namespace {

// The cleared canvas colour, B G R A in memory.
constexpr std::uint8_t kClearPixel[4] = {0xFF, 0xFF, 0xFF, 0x00};

constexpr std::uint32_t kRunBit = 0x80000000u;
constexpr std::size_t kTilePixels = static_cast<std::size_t>(RedrawCheckpoints::kTileSize) * RedrawCheckpoints::kTileSize;
// Worst case: a one-pixel literal after every run of three, two words each.
constexpr std::size_t kMaxCodeWords = kTilePixels * 2 + 2;

std::uint32_t ClearWord() {
    std::uint32_t word;
    std::memcpy(&word, kClearPixel, 4);
    return word;
}

// The tile's pixels, row after row, into a packed buffer of words.
void GatherTile(const std::uint8_t* origin, std::size_t stride, std::size_t rowBytes, int height,
                std::uint32_t* packed) {
    for (int y = 0; y < height; ++y) {
        std::memcpy(packed + static_cast<std::size_t>(y) * (rowBytes / 4), origin + static_cast<std::size_t>(y) * stride,
                    rowBytes);
    }
}

// Codes count packed pixels; returns the number of words written.
std::size_t Encode(const std::uint32_t* pixels, std::size_t count, std::uint32_t* code) {
    std::size_t words = 0;
    std::size_t literalAt = SIZE_MAX;  // the open literal's op word
    std::size_t i = 0;
    while (i < count) {
        std::size_t run = 1;
        while (i + run < count && pixels[i + run] == pixels[i]) {
            ++run;
        }
        if (run >= 3) {
            code[words++] = kRunBit | static_cast<std::uint32_t>(run);
            code[words++] = pixels[i];
            literalAt = SIZE_MAX;
            i += run;
            continue;
        }
        if (literalAt == SIZE_MAX) {
            literalAt = words;
            code[words++] = 0;
        }
        for (std::size_t k = 0; k < run; ++k) {
            code[words++] = pixels[i + k];
        }
        code[literalAt] += static_cast<std::uint32_t>(run);
        i += run;
    }
    return words;
}

// Decodes into count packed pixels; false when the code does not fill exactly that many.
bool Decode(const std::uint32_t* code, std::size_t words, std::uint32_t* pixels, std::size_t count) {
    std::size_t at = 0;
    std::size_t w = 0;
    while (w < words) {
        const std::uint32_t op = code[w++];
        const std::size_t n = op & 0xFFFFu;
        if (n > count - at) {
            return false;
        }
        if ((op & kRunBit) != 0) {
            if (w >= words) {
                return false;
            }
            std::fill_n(pixels + at, n, code[w++]);
        } else {
            if (n > words - w) {
                return false;
            }
            std::memcpy(pixels + at, code + w, n * sizeof(std::uint32_t));
            w += n;
        }
        at += n;
    }
    return at == count;
}

bool IsClearCode(const std::uint32_t* code, std::size_t words, std::size_t count) {
    return words == 2 && code[0] == (kRunBit | static_cast<std::uint32_t>(count)) && code[1] == ClearWord();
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
    std::vector<std::uint32_t> packed(kTilePixels);
    std::vector<std::uint32_t> code(kMaxCodeWords);
    ForEachTile(width, height, [&](const TileSpan& span) {
        if (written != nullptr && (*written)[span.slot] == 0) {
            checkpoint->tiles[span.slot] = previous->tiles[span.slot];
            return;
        }
        const std::size_t tilePixels = span.rowBytes / 4 * static_cast<std::size_t>(span.height);
        GatherTile(pixels + span.offset, stride, span.rowBytes, span.height, packed.data());
        const std::size_t words = Encode(packed.data(), tilePixels, code.data());
        if (IsClearCode(code.data(), words, tilePixels)) {
            return;  // null: as cleared
        }
        const CheckpointTile* before = previous != nullptr ? previous->tiles[span.slot].get() : nullptr;
        if (before != nullptr && before->Words() == words &&
            std::memcmp(before->Code(), code.data(), words * sizeof(std::uint32_t)) == 0) {
            checkpoint->tiles[span.slot] = previous->tiles[span.slot];
            return;
        }
        checkpoint->tiles[span.slot] = std::make_shared<CheckpointTile>(code.data(), words, m_bytes);
    });
}

bool RedrawCheckpoints::PastePixels(const RedrawCheckpoint& checkpoint, gfx::Bitmap* layer) {
    if (layer == nullptr || layer->GetWidth() != checkpoint.width || layer->GetHeight() != checkpoint.height ||
        checkpoint.tiles.size() != TileColumns(checkpoint.width) * TileRows(checkpoint.height)) {
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(checkpoint.width) * 4;
    std::uint8_t* pixels = layer->Scan0();
    std::vector<std::uint32_t> packed(kTilePixels);
    const std::uint32_t clear = ClearWord();
    ForEachTile(checkpoint.width, checkpoint.height, [&](const TileSpan& span) {
        const CheckpointTile* tile = checkpoint.tiles[span.slot].get();
        const std::size_t tilePixels = span.rowBytes / 4 * static_cast<std::size_t>(span.height);
        if (tile == nullptr || !Decode(tile->Code(), tile->Words(), packed.data(), tilePixels)) {
            std::fill_n(packed.data(), tilePixels, clear);
        }
        for (int y = 0; y < span.height; ++y) {
            std::memcpy(pixels + span.offset + static_cast<std::size_t>(y) * stride,
                        packed.data() + static_cast<std::size_t>(y) * (span.rowBytes / 4), span.rowBytes);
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
