#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/gfx/Codecs.h"
#include "platform/gfx/JpegCoefficientStore.h"

namespace kelm::gfx::codec {

namespace {

// libjpeg reports errors through a callback that must not return: we jump
// back to the call that started the work. Only trivially destructible objects
// live between the setjmp and the longjmp.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated = false;
};

void OnError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    // A warning about data that ends early means the picture is incomplete.
    if (level < 0 && err->base.msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

void Silence(j_common_ptr) {}

}  // namespace

std::unique_ptr<Bitmap> DecodeJpeg(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status) {
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<std::uint8_t[]> row;
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    JpegCoefficientStore store;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.emit_message = OnMessage;
    err.base.output_message = Silence;
    *status = Status::GenericError;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        bitmap.reset();
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (!WithinLimit(cinfo.image_width, cinfo.image_height, pixelLimit)) {
        jpeg_destroy_decompress(&cinfo);
        *status = Status::ValueOverflow;
        return nullptr;
    }
    // Huffman codes are at least a bit long, and the first scan of a component
    // codes every block: data shorter than a bit per block of the first
    // component is cut short, and is refused before the decoder allocates for
    // the whole image.
    if (!cinfo.arith_code && cinfo.num_components > 0) {
        const std::uint64_t blocks = std::uint64_t{cinfo.comp_info[0].width_in_blocks} *
                                     cinfo.comp_info[0].height_in_blocks;
        if (std::uint64_t{bytes.size()} * 8 < blocks) {
            jpeg_destroy_decompress(&cinfo);
            return nullptr;
        }
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&cinfo);
    const int width = static_cast<int>(cinfo.output_width), height = static_cast<int>(cinfo.output_height);
    // The bitmap comes first: a progressive image's coefficients wait in it for
    // the last scan.
    bitmap = Bitmap::Create(width, height);
    row.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(width) * 4]);
    if (!bitmap || !row) {
        jpeg_destroy_decompress(&cinfo);
        bitmap.reset();
        *status = Status::OutOfMemory;
        return nullptr;
    }
    KeepCoefficientsInBitmap(&cinfo, &store, reinterpret_cast<std::uint8_t*>(bitmap->Row(0)),
                             static_cast<std::size_t>(bitmap->Stride()), height);
    jpeg_start_decompress(&cinfo);
    // A progressive image is read whole here: one that ended early goes no further.
    if (err.truncated) {
        jpeg_destroy_decompress(&cinfo);
        bitmap.reset();
        return nullptr;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW target = cmyk ? row.get() : reinterpret_cast<JSAMPROW>(bitmap->Row(y));
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1 || err.truncated) break;
        if (cmyk) {
            // Adobe writes CMYK inverted: each channel already holds 255 - ink.
            ARGB* out = bitmap->Row(y);
            for (int x = 0; x < width; ++x) {
                const std::uint32_t c = row[4 * x], m = row[4 * x + 1], yy = row[4 * x + 2], k = row[4 * x + 3];
                out[x] = MakeARGB(255, static_cast<std::uint8_t>(c * k / 255), static_cast<std::uint8_t>(m * k / 255),
                                  static_cast<std::uint8_t>(yy * k / 255));
            }
        }
    }
    const bool complete = cinfo.output_scanline == cinfo.output_height && !err.truncated;
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (!complete) {
        bitmap.reset();
        return nullptr;
    }
    *status = Status::Ok;
    return bitmap;
}

Status EncodeJpeg(const Bitmap& bitmap, int quality, std::vector<std::uint8_t>* out) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.output_message = Silence;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return Status::GenericError;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(bitmap.GetWidth());
    cinfo.image_height = static_cast<JDIMENSION>(bitmap.GetHeight());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRA;  // the alpha byte is ignored
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality < 0 ? 0 : (quality > 100 ? 100 : quality), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(bitmap.Row(int(cinfo.next_scanline))));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    out->assign(buffer, buffer + size);
    std::free(buffer);
    return Status::Ok;
}

}  // namespace kelm::gfx::codec
