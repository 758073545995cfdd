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

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

}  // namespace

std::unique_ptr<Bitmap> DecodeGif(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status) {
    *status = Status::GenericError;
    Reader reader{bytes, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadBytes, &error));
    if (!gif) return nullptr;
    int transparent = NO_TRANSPARENT_COLOR;
    std::unique_ptr<Bitmap> bitmap;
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
        const GifImageDesc& desc = gif->Image;
        const int frameW = desc.Width, frameH = desc.Height;
        const int screenW = gif->SWidth > 0 ? gif->SWidth : frameW;
        const int screenH = gif->SHeight > 0 ? gif->SHeight : frameH;
        if (!WithinLimit(std::uint64_t(std::max(frameW, 0)), std::uint64_t(std::max(frameH, 0)), pixelLimit) ||
            !WithinLimit(std::uint64_t(std::max(screenW, 0)), std::uint64_t(std::max(screenH, 0)), pixelLimit)) {
            *status = Status::ValueOverflow;
            return nullptr;
        }
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || !map->Colors) return nullptr;
        // A code of at least 3 bits stands for at most 4096 pixels: data too short
        // for the frame's pixels is cut short, and is refused before allocating.
        const std::uint64_t dataBytes = bytes.size() - reader.position;
        if (dataBytes * 8 / 3 * 4096 < std::uint64_t(frameW) * std::uint64_t(frameH)) return nullptr;
        // Each line of indices becomes pixels as soon as it is decoded, so the
        // picture costs the bitmap and one line. A frame that fails frees the
        // bitmap; pixels it never wrote cost nothing (zeroed pages).
        bitmap = Bitmap::Create(screenW, screenH);
        std::unique_ptr<GifPixelType, FreeIndices> line(
            static_cast<GifPixelType*>(std::malloc(static_cast<std::size_t>(frameW) * sizeof(GifPixelType))));
        if (!bitmap || !line) {
            *status = Status::OutOfMemory;
            return nullptr;
        }
        auto decodeRow = [&](int row) {
            if (DGifGetLine(gif.get(), line.get(), frameW) == GIF_ERROR) return false;
            const int y = desc.Top + row;
            if (y < 0 || y >= screenH) return true;
            ARGB* out = bitmap->Row(y);
            for (int i = 0; i < frameW; ++i) {
                const int x = desc.Left + i;
                if (x < 0 || x >= screenW) continue;
                const int index = line.get()[i];
                if (index == transparent || index >= map->ColorCount) {
                    out[x] = 0;
                } else {
                    const GifColorType& c = map->Colors[index];
                    out[x] = MakeARGB(255, c.Red, c.Green, c.Blue);
                }
            }
            return true;
        };
        if (desc.Interlace) {
            static constexpr int kOffsets[4] = {0, 4, 2, 1};
            static constexpr int kSteps[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int row = kOffsets[pass]; row < frameH; row += kSteps[pass]) {
                    if (!decodeRow(row)) return nullptr;
                }
            }
        } else {
            for (int row = 0; row < frameH; ++row) {
                if (!decodeRow(row)) return nullptr;
            }
        }
        *status = Status::Ok;
        return bitmap;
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
