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
// back to Decode() or Encode(), which keep no state of their own. A local
// changed after setjmp is indeterminate once the jump lands (C 7.13.2.1), so
// what the error path frees lives in a Decoder or Encoder in their caller's
// frame. Between the setjmp and the jump only trivially destructible objects
// are made, so no destructor is skipped.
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
    int scans;
};

void OnProgress(j_common_ptr cinfo) {
    auto* monitor = reinterpret_cast<ScanMonitor*>(cinfo->progress);
    const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
    if (scan > kMaxJpegScans) {
        reinterpret_cast<ErrorManager*>(cinfo->err)->tooManyScans = true;
        (*cinfo->err->error_exit)(cinfo);
    }
    monitor->scans = std::max(monitor->scans, scan);
}

}  // namespace

namespace {

// One decode's state, made by DecodeJpeg and handed to Decode(). The
// decompressor is destroyed first: its pools may lie in the bitmap.
struct Decoder {
    ErrorManager err;
    jpeg_decompress_struct cinfo{};  // mem stays null until created: destroying it is then a no-op
    ScanMonitor monitor{};
    JpegCoefficientStore store;
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<std::uint8_t[]> row;
    Status status = Status::GenericError;

    ~Decoder() { jpeg_destroy_decompress(&cinfo); }
};

// True with the picture in d->bitmap; false with the reason in d->status, or
// after an error of libjpeg's.
bool Decode(Decoder* d, std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit) {
    if (setjmp(d->err.jump)) return false;
    jpeg_decompress_struct& cinfo = d->cinfo;
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &d->monitor.base;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (!WithinLimit(cinfo.image_width, cinfo.image_height, pixelLimit)) {
        d->status = Status::ValueOverflow;
        return false;
    }
    // The header has been read up to the first scan's data.
    const std::size_t position = bytes.size() - cinfo.src->bytes_in_buffer;
    const ScanCount count = CountScans(bytes, position, cinfo.input_scan_number, kMaxJpegScans);
    if (count.scans > kMaxJpegScans) {
        d->status = Status::ValueOverflow;
        return false;
    }
    // Huffman codes are at least a bit long, and the first scan of a component
    // codes every block: scan data shorter than a bit per block of the first
    // component are cut short, and are refused before the decoder allocates
    // for the whole image. Other segments, and bytes past the image's end,
    // vouch for no pixels.
    if (!cinfo.arith_code && cinfo.num_components > 0) {
        const std::uint64_t blocks = std::uint64_t{cinfo.comp_info[0].width_in_blocks} *
                                     cinfo.comp_info[0].height_in_blocks;
        if (count.dataBytes * 8 < blocks) return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&cinfo);
    const int width = static_cast<int>(cinfo.output_width), height = static_cast<int>(cinfo.output_height);
    // The bitmap comes first: a progressive image's coefficients wait in it for
    // the last scan.
    d->bitmap = Bitmap::Create(width, height);
    d->row.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(width) * 4]);
    if (!d->bitmap || !d->row) {
        d->status = Status::OutOfMemory;
        return false;
    }
    KeepCoefficientsInBitmap(&cinfo, &d->store, reinterpret_cast<std::uint8_t*>(d->bitmap->Row(0)),
                             static_cast<std::size_t>(d->bitmap->Stride()), height);
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW target = cmyk ? d->row.get() : reinterpret_cast<JSAMPROW>(d->bitmap->Row(y));
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) return false;
        if (cmyk) {
            // Adobe writes CMYK inverted: each channel already holds 255 - ink.
            const std::uint8_t* in = d->row.get();
            ARGB* out = d->bitmap->Row(y);
            for (int x = 0; x < width; ++x) {
                const std::uint32_t c = in[4 * x], m = in[4 * x + 1], yy = in[4 * x + 2], k = in[4 * x + 3];
                out[x] = MakeARGB(255, static_cast<std::uint8_t>(c * k / 255), static_cast<std::uint8_t>(m * k / 255),
                                  static_cast<std::uint8_t>(yy * k / 255));
            }
        }
    }
    jpeg_abort_decompress(&cinfo);
    return true;
}

}  // namespace

std::unique_ptr<Bitmap> DecodeJpeg(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit, Status* status,
                                   int* scansDecoded) {
    Decoder d;
    d.monitor.base.progress_monitor = OnProgress;
    d.monitor.scans = 0;
    d.cinfo.err = jpeg_std_error(&d.err.base);
    d.err.base.error_exit = OnError;
    d.err.base.emit_message = OnMessage;
    d.err.base.output_message = Silence;
    const bool decoded = Decode(&d, bytes, pixelLimit);
    if (scansDecoded != nullptr) *scansDecoded = d.monitor.scans;
    if (!decoded) {
        *status = d.err.tooManyScans ? Status::ValueOverflow : d.status;
        return nullptr;
    }
    *status = Status::Ok;
    return std::move(d.bitmap);
}

namespace {

// One encode's state; libjpeg's memory destination grows `buffer` as it
// writes.
struct Encoder {
    ErrorManager err;
    jpeg_compress_struct cinfo{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    ~Encoder() {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

bool Encode(Encoder* e, const Bitmap& bitmap, int quality) {
    if (setjmp(e->err.jump)) return false;
    jpeg_compress_struct& cinfo = e->cinfo;
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &e->buffer, &e->size);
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
    return true;
}

}  // namespace

Status EncodeJpeg(const Bitmap& bitmap, int quality, std::vector<std::uint8_t>* out) {
    Encoder e;
    e.cinfo.err = jpeg_std_error(&e.err.base);
    e.err.base.error_exit = OnError;
    e.err.base.output_message = Silence;
    if (!Encode(&e, bitmap, quality)) return Status::GenericError;
    out->assign(e.buffer, e.buffer + e.size);
    return Status::Ok;
}

}  // namespace kelm::gfx::codec
