#include <algorithm>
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
    bool tooManyScans = false;
};

void OnError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    // Data that end early, with the file or at a marker within a scan, leave
    // libjpeg to make the rest of the picture up from zeros: the picture is
    // incomplete, and decoding stops at once.
    const int code = cinfo->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) (*cinfo->err->error_exit)(cinfo);
}

void Silence(j_common_ptr) {}

struct ScanCount {
    int scans;
    std::uint64_t dataBytes;  // of the scans' entropy-coded data
};

// The scans libjpeg will read from `at`, the start of the data of the scan
// numbered `scans`, counted no further than past `limit`. Markers are found
// as libjpeg finds them, between segments and at the end of a scan's data,
// after any FF fill bytes. FF 00 (a data byte) and the restarts RST0 to RST7
// (D0 to D7) belong to a scan's data; TEM (01) and SOI (D8) stand alone, EOI
// (D9) ends the image, and every other marker heads a segment of the length
// it gives: SOS (DA), for one, ahead of its scan's data.
ScanCount CountScans(std::span<const std::uint8_t> bytes, std::size_t at, int scans, int limit) {
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    std::uint64_t dataBytes = 0;
    std::size_t scanData = at;  // where the data of the scan being read began
    bool inScan = true;
    auto endScanData = [&](std::size_t end) {
        if (inScan) dataBytes += end - scanData;
        inScan = false;
    };
    while (scans <= limit && at < size) {
        const void* ff = std::memchr(data + at, 0xFF, size - at);
        if (ff == nullptr) {
            at = size;
            break;
        }
        const std::size_t marked = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - data);
        at = marked + 1;
        while (at < size && data[at] == 0xFF) ++at;
        if (at == size) break;
        const std::uint8_t marker = data[at++];
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        endScanData(marked);
        if (marker == 0x01 || marker == 0xD8) continue;
        if (marker == 0xD9 || size - at < 2) break;
        const std::size_t length = (std::size_t{data[at]} << 8) | data[at + 1];
        at += std::max<std::size_t>(length, 2);
        if (marker == 0xDA) {
            ++scans;
            scanData = std::min(at, size);
            inScan = true;
        }
    }
    endScanData(std::min(at, size));
    return {scans, dataBytes};
}

// Keeps the count of the scans libjpeg works through, and stops it past the
// limit should it find a scan the count before decoding did not.
struct ScanMonitor {
    jpeg_progress_mgr base;
    int* scans;
};

void OnProgress(j_common_ptr cinfo) {
    auto* monitor = reinterpret_cast<ScanMonitor*>(cinfo->progress);
    const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
    if (scan > kMaxJpegScans) {
        reinterpret_cast<ErrorManager*>(cinfo->err)->tooManyScans = true;
        (*cinfo->err->error_exit)(cinfo);
    }
    *monitor->scans = std::max(*monitor->scans, scan);
}

}  // namespace

std::unique_ptr<Bitmap> DecodeJpeg(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status,
                                   int* scansDecoded) {
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<std::uint8_t[]> row;
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    JpegCoefficientStore store;
    int scansUnreported = 0;
    ScanMonitor monitor{};
    monitor.base.progress_monitor = OnProgress;
    monitor.scans = scansDecoded != nullptr ? scansDecoded : &scansUnreported;
    *monitor.scans = 0;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.emit_message = OnMessage;
    err.base.output_message = Silence;
    *status = Status::GenericError;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        bitmap.reset();
        if (err.tooManyScans) *status = Status::ValueOverflow;
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &monitor.base;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (!WithinLimit(cinfo.image_width, cinfo.image_height, pixelLimit)) {
        jpeg_destroy_decompress(&cinfo);
        *status = Status::ValueOverflow;
        return nullptr;
    }
    // The header has been read up to the first scan's data.
    const std::size_t position = bytes.size() - cinfo.src->bytes_in_buffer;
    const ScanCount count = CountScans(bytes, position, cinfo.input_scan_number, kMaxJpegScans);
    if (count.scans > kMaxJpegScans) {
        jpeg_destroy_decompress(&cinfo);
        *status = Status::ValueOverflow;
        return nullptr;
    }
    // Huffman codes are at least a bit long, and the first scan of a component
    // codes every block: scan data shorter than a bit per block of the first
    // component are cut short, and are refused before the decoder allocates
    // for the whole image. Other segments, and bytes past the image's end,
    // vouch for no pixels.
    if (!cinfo.arith_code && cinfo.num_components > 0) {
        const std::uint64_t blocks = std::uint64_t{cinfo.comp_info[0].width_in_blocks} *
                                     cinfo.comp_info[0].height_in_blocks;
        if (count.dataBytes * 8 < blocks) {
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
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW target = cmyk ? row.get() : reinterpret_cast<JSAMPROW>(bitmap->Row(y));
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) break;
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
    const bool complete = cinfo.output_scanline == cinfo.output_height;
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
