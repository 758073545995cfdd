#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/gfx/Codecs.h"

namespace kelm::gfx::codec {

namespace {

struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<Reader*>(gif->UserData);
    if (length <= 0) return 0;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), reader->bytes.size() - reader->position);
    std::memcpy(buffer, reader->bytes.data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

int WriteBytes(GifFileType* gif, const GifByteType* buffer, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), buffer, buffer + length);
    return length;
}

struct FreeIndices {
    void operator()(GifPixelType* indices) const { std::free(indices); }
};
using Indices = std::unique_ptr<GifPixelType, FreeIndices>;

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Calls visit(row) for a frame's rows in the order its data holds them (an
// interlaced frame's every eighth row from 0, every eighth from 4, every
// fourth from 2, every second from 1) while visit returns true.
template <typename Visit>
bool ForEachStoredRow(int height, bool interlaced, Visit&& visit) {
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    const int passes = interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = interlaced ? kStart[pass] : 0, step = interlaced ? kStep[pass] : 1;
        for (int row = start; row < height; row += step) {
            if (!visit(row)) return false;
        }
    }
    return true;
}

// The indices of the rows of a frame that lie on the screen, a row of the
// visible width each, in the order the data holds them. They are kept in
// blocks of about 1 MiB made as rows come, so a frame whose data fail costs
// what they decoded whatever size it claims, and growing copies nothing.
class StoredRows {
public:
    StoredRows(std::size_t width, std::size_t count)
        : m_width(width), m_count(count),
          m_rowsPerBlock(std::max<std::size_t>(kBlockBytes / std::max<std::size_t>(width, 1), 1)) {}

    // Room for the next row; null when out of memory.
    GifPixelType* Append() {
        const std::size_t inBlock = m_written % m_rowsPerBlock;
        if (inBlock == 0) {
            const std::size_t rows = std::min(m_rowsPerBlock, m_count - m_written);
            Indices block(static_cast<GifPixelType*>(std::malloc(rows * m_width)));
            if (!block) return nullptr;
            m_blocks.push_back(std::move(block));
        }
        ++m_written;
        return m_blocks.back().get() + inBlock * m_width;
    }

    // The rows in the order they were appended; each block is freed once
    // the row after its last is asked for.
    const GifPixelType* Next() {
        const std::size_t block = m_read / m_rowsPerBlock;
        if (block > 0) m_blocks[block - 1].reset();
        return m_blocks[block].get() + (m_read++ % m_rowsPerBlock) * m_width;
    }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
    std::size_t m_width, m_count, m_rowsPerBlock;
    std::size_t m_written = 0, m_read = 0;
    std::vector<Indices> m_blocks;
};

// The frame whose descriptor was just read, on a screen of its own: the frame
// is decoded whole into indices first, and the screen's bitmap made only
// then, so a frame that fails never costs its screen. At its peak the decode
// holds the bitmap and the indices of the visible part of the frame, a byte a
// pixel (at most 1.25 times the bitmap), each block of indices freed once
// its rows are pixels.
std::unique_ptr<Bitmap> DecodeFrame(GifFileType* gif, int screenW, int screenH, int transparent, Status* status) {
    const GifImageDesc& desc = gif->Image;
    const int frameW = desc.Width, frameH = desc.Height;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return nullptr;
    // The frame's part on the screen is its top left corner: a frame lies at
    // offsets from 0 to 65535.
    const int visibleW = std::clamp(screenW - desc.Left, 0, frameW);
    const int visibleH = visibleW > 0 ? std::clamp(screenH - desc.Top, 0, frameH) : 0;
    StoredRows rows(static_cast<std::size_t>(visibleW), static_cast<std::size_t>(visibleH));
    Indices line(static_cast<GifPixelType*>(std::malloc(static_cast<std::size_t>(frameW))));
    if (!line) {
        *status = Status::OutOfMemory;
        return nullptr;
    }
    const bool decoded = ForEachStoredRow(frameH, desc.Interlace, [&](int row) {
        if (DGifGetLine(gif, line.get(), frameW) == GIF_ERROR) return false;
        if (row >= visibleH) return true;
        GifPixelType* stored = rows.Append();
        if (!stored) {
            *status = Status::OutOfMemory;
            return false;
        }
        std::memcpy(stored, line.get(), static_cast<std::size_t>(visibleW));
        return true;
    });
    if (!decoded) return nullptr;
    line.reset();

    auto bitmap = Bitmap::Create(screenW, screenH);
    if (!bitmap) {
        *status = Status::OutOfMemory;
        return nullptr;
    }
    ARGB colors[256] = {};
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
        const GifColorType& c = map->Colors[i];
        if (i != transparent) colors[i] = MakeARGB(255, c.Red, c.Green, c.Blue);
    }
    ForEachStoredRow(frameH, desc.Interlace, [&](int row) {
        if (row >= visibleH) return true;
        const GifPixelType* in = rows.Next();
        ARGB* out = bitmap->Row(desc.Top + row) + desc.Left;
        for (int i = 0; i < visibleW; ++i) out[i] = colors[in[i]];
        return true;
    });
    *status = Status::Ok;
    return bitmap;
}

}  // namespace

std::unique_ptr<Bitmap> DecodeGif(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status) {
    *status = Status::GenericError;
    Reader reader{bytes, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadBytes, &error));
    if (!gif) return nullptr;
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return nullptr;
        if (record == TERMINATE_RECORD_TYPE) return nullptr;  // no image at all
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return nullptr;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return nullptr;
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return nullptr;
        const int frameW = gif->Image.Width, frameH = gif->Image.Height;
        const int screenW = gif->SWidth > 0 ? gif->SWidth : frameW;
        const int screenH = gif->SHeight > 0 ? gif->SHeight : frameH;
        if (!WithinLimit(std::uint64_t(std::max(frameW, 0)), std::uint64_t(std::max(frameH, 0)), pixelLimit) ||
            !WithinLimit(std::uint64_t(std::max(screenW, 0)), std::uint64_t(std::max(screenH, 0)), pixelLimit)) {
            *status = Status::ValueOverflow;
            return nullptr;
        }
        // A code of at least 3 bits stands for at most 4096 pixels: data too
        // short for the frame's pixels is refused without decoding.
        const std::uint64_t dataBytes = bytes.size() - reader.position;
        if (dataBytes * 8 / 3 * 4096 < std::uint64_t(frameW) * std::uint64_t(frameH)) return nullptr;
        return DecodeFrame(gif.get(), screenW, screenH, transparent, status);
    }
}

namespace {

// A palette for the image: its own colours when there are few enough, else
// a median cut. Pixels with alpha below one half take the transparent index.
struct Palette {
    std::vector<GifColorType> colors;
    std::vector<GifPixelType> indices;
    int transparent = NO_TRANSPARENT_COLOR;
};

constexpr int kMaxOpaqueColors = 255;  // one index stays free for transparency

bool BuildPalette(const Bitmap& image, Palette* palette) {
    const int width = image.GetWidth(), height = image.GetHeight();
    const std::size_t count = static_cast<std::size_t>(width) * height;
    palette->indices.assign(count, 0);
    bool anyTransparent = false;
    std::map<std::uint32_t, int> exact;
    bool fits = true;
    for (int y = 0; y < height && fits; ++y) {
        const ARGB* row = image.Row(y);
        for (int x = 0; x < width; ++x) {
            if (AlphaOf(row[x]) < 128) {
                anyTransparent = true;
                continue;
            }
            const std::uint32_t rgb = row[x] & 0xFFFFFF;
            if (exact.count(rgb)) continue;
            if (static_cast<int>(exact.size()) == kMaxOpaqueColors) {
                fits = false;
                break;
            }
            exact.emplace(rgb, 0);
        }
    }
    if (fits) {
        int next = 0;
        for (auto& [rgb, index] : exact) {
            index = next++;
            palette->colors.push_back({static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                                       static_cast<GifByteType>(rgb)});
        }
        for (int y = 0; y < height; ++y) {
            const ARGB* row = image.Row(y);
            for (int x = 0; x < width; ++x) {
                if (AlphaOf(row[x]) >= 128) palette->indices[std::size_t(y) * width + x] = GifPixelType(exact[row[x] & 0xFFFFFF]);
            }
        }
    } else {
        std::vector<GifByteType> r(count), g(count), b(count);
        for (int y = 0; y < height; ++y) {
            const ARGB* row = image.Row(y);
            for (int x = 0; x < width; ++x) {
                const std::size_t i = std::size_t(y) * width + x;
                r[i] = RedOf(row[x]);
                g[i] = GreenOf(row[x]);
                b[i] = BlueOf(row[x]);
            }
        }
        int size = kMaxOpaqueColors;
        std::vector<GifColorType> colors(256);
        if (GifQuantizeBuffer(unsigned(width), unsigned(height), &size, r.data(), g.data(), b.data(),
                              palette->indices.data(), colors.data()) == GIF_ERROR) {
            return false;
        }
        size = std::clamp(size, 1, kMaxOpaqueColors);
        // The quantiser may hand out the last index; fold it onto its neighbour.
        for (auto& index : palette->indices) index = std::min<GifPixelType>(index, GifPixelType(size - 1));
        colors.resize(static_cast<std::size_t>(size));
        palette->colors = std::move(colors);
    }
    if (palette->colors.empty()) palette->colors.push_back({0, 0, 0});
    if (anyTransparent) {
        palette->transparent = static_cast<int>(palette->colors.size());
        palette->colors.push_back({255, 255, 255});
        for (int y = 0; y < height; ++y) {
            const ARGB* row = image.Row(y);
            for (int x = 0; x < width; ++x) {
                if (AlphaOf(row[x]) < 128) palette->indices[std::size_t(y) * width + x] = GifPixelType(palette->transparent);
            }
        }
    }
    return true;
}

struct EncoderCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

}  // namespace

Status EncodeGif(const Bitmap& image, std::vector<std::uint8_t>* out) {
    if (image.GetWidth() > 65535 || image.GetHeight() > 65535) return Status::InvalidParameter;
    Palette palette;
    if (!BuildPalette(image, &palette)) return Status::GenericError;
    int mapSize = 2;
    while (mapSize < static_cast<int>(palette.colors.size())) mapSize *= 2;
    palette.colors.resize(static_cast<std::size_t>(mapSize), GifColorType{0, 0, 0});

    std::vector<std::uint8_t> bytes;
    int error = 0;
    GifFileType* raw = EGifOpen(&bytes, WriteBytes, &error);
    if (!raw) return Status::GenericError;
    std::unique_ptr<GifFileType, EncoderCloser> gif(raw);
    ColorMapObject* map = GifMakeMapObject(mapSize, palette.colors.data());
    if (!map) return Status::OutOfMemory;
    EGifSetGifVersion(gif.get(), true);
    const bool ok = EGifPutScreenDesc(gif.get(), image.GetWidth(), image.GetHeight(), 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok) return Status::GenericError;
    if (palette.transparent != NO_TRANSPARENT_COLOR) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        gcb.DelayTime = 0;
        gcb.TransparentColor = palette.transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&gcb, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR) {
            return Status::GenericError;
        }
    }
    if (EGifPutImageDesc(gif.get(), 0, 0, image.GetWidth(), image.GetHeight(), false, nullptr) == GIF_ERROR) {
        return Status::GenericError;
    }
    for (int y = 0; y < image.GetHeight(); ++y) {
        GifPixelType* row = palette.indices.data() + std::size_t(y) * image.GetWidth();
        if (EGifPutLine(gif.get(), row, image.GetWidth()) == GIF_ERROR) return Status::GenericError;
    }
    if (EGifCloseFile(gif.release(), &error) == GIF_ERROR) return Status::GenericError;
    *out = std::move(bytes);
    return Status::Ok;
}

}  // namespace kelm::gfx::codec
