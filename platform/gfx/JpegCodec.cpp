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
    bool overBound = false;  // the scans would pass the work bound or the scan limit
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

// The work of a scan of `count` components and the band first to last (see
// kJpegPassWork), as libjpeg decodes it: a scan of one component covers that
// component's blocks, an interleaved scan whole MCUs, and a sequential scan
// every coefficient whatever band its header names.
std::uint64_t ScanWork(const jpeg_decompress_struct& cinfo, jpeg_component_info* const* components, int count,
                       int first, int last) {
    std::uint64_t blocks = 0;
    if (count == 1) {
        blocks = std::uint64_t{components[0]->width_in_blocks} * components[0]->height_in_blocks;
    } else if (cinfo.max_h_samp_factor > 0 && cinfo.max_v_samp_factor > 0) {
        const std::uint64_t mcuWidth = std::uint64_t{DCTSIZE} * static_cast<unsigned>(cinfo.max_h_samp_factor);
        const std::uint64_t mcuHeight = std::uint64_t{DCTSIZE} * static_cast<unsigned>(cinfo.max_v_samp_factor);
        const std::uint64_t mcus =
            ((cinfo.image_width + mcuWidth - 1) / mcuWidth) * ((cinfo.image_height + mcuHeight - 1) / mcuHeight);
        for (int i = 0; i < count; ++i) {
            blocks += mcus * static_cast<unsigned>(components[i]->h_samp_factor * components[i]->v_samp_factor);
        }
    }
    const int band = cinfo.progressive_mode ? std::clamp(last - first + 1, 0, DCTSIZE2) : DCTSIZE2;
    return blocks * (kJpegPassWork + static_cast<std::uint64_t>(band));
}

// The work of the picture decoded in one sequential scan.
std::uint64_t PictureWork(const jpeg_decompress_struct& cinfo) {
    jpeg_component_info* components[MAX_COMPONENTS];
    const int count = std::clamp(cinfo.num_components, 0, MAX_COMPONENTS);
    for (int i = 0; i < count; ++i) components[i] = &cinfo.comp_info[i];
    return count > 0 ? ScanWork(cinfo, components, count, 0, DCTSIZE2 - 1) : 0;
}

// The work of the scan whose header (an SOS segment's payload) is `header`,
// as far as the header is whole and names the frame's components.
std::uint64_t ScanHeaderWork(const jpeg_decompress_struct& cinfo, const std::uint8_t* header, std::size_t size) {
    if (size < 1) return 0;
    const int count = header[0];
    if (count < 1 || count > MAX_COMPS_IN_SCAN || size < 1 + 2 * std::size_t(count) + 3) return 0;
    jpeg_component_info* components[MAX_COMPS_IN_SCAN];
    for (int i = 0; i < count; ++i) {
        components[i] = nullptr;
        for (int c = 0; c < cinfo.num_components && !components[i]; ++c) {
            jpeg_component_info* candidate = &cinfo.comp_info[c];
            if (candidate->component_id == header[1 + 2 * i] &&
                std::find(components, components + i, candidate) == components + i) {
                components[i] = candidate;
            }
        }
        if (!components[i]) return 0;  // libjpeg stops at this header
    }
    return ScanWork(cinfo, components, count, header[1 + 2 * count], header[2 + 2 * count]);
}

struct ScanSurvey {
    int scans;                // the number of the last scan found
    std::uint64_t work;       // of the scans found
    std::uint64_t dataBytes;  // of their entropy-coded data
};

// The scans libjpeg will read from `at`, the start of the first scan's data,
// followed no further than past kMaxJpegScans scans or `bound` work. Markers
// are found as libjpeg finds them, between segments and at the end of a
// scan's data, after any FF fill bytes. FF 00 (a data byte) and the restarts
// RST0 to RST7 (D0 to D7) belong to a scan's data; TEM (01) and SOI (D8)
// stand alone, EOI (D9) ends the image, and every other marker heads a
// segment of the length it gives: SOS (DA), for one, ahead of its scan's
// data. What a reader that trusts those lengths cannot see (libjpeg skips a
// marker it does not know when it looks for a restart) is left to the
// decoder's own count of its scans.
ScanSurvey SurveyScans(const jpeg_decompress_struct& cinfo, std::span<const std::uint8_t> bytes, std::size_t at,
                       std::uint64_t bound) {
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    ScanSurvey survey{cinfo.input_scan_number,
                      ScanWork(cinfo, cinfo.cur_comp_info, cinfo.comps_in_scan, cinfo.Ss, cinfo.Se), 0};
    // A sequential JPEG whose first scan holds every component is decoded from
    // that scan alone: libjpeg reads no further.
    const bool decodedInFirstScan = !cinfo.progressive_mode && cinfo.comps_in_scan == cinfo.num_components;
    std::size_t scanData = at;  // where the data of the scan being read began
    bool inScan = true;
    auto endScanData = [&](std::size_t end) {
        if (inScan) survey.dataBytes += end - scanData;
        inScan = false;
    };
    while (survey.scans <= kMaxJpegScans && survey.work <= bound && at < size) {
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
        const std::size_t end = at + std::max<std::size_t>(length, 2);
        if (marker == 0xDA) {
            ++survey.scans;
            if (!decodedInFirstScan) survey.work += ScanHeaderWork(cinfo, data + at + 2, std::min(end, size) - at - 2);
            scanData = std::min(end, size);
            inScan = true;
        }
        at = end;
    }
    endScanData(std::min(at, size));
    return survey;
}

// Weighs each scan as libjpeg reaches it, however it came to be found, and
// stops the decode before a scan that would pass the bound or the scan
// limit. libjpeg calls the monitor before each step of its input: the first
// call that shows a new scan number comes once that scan's header is read
// and before any of its data is decoded.
struct ScanMonitor {
    jpeg_progress_mgr base;
    int scans;           // the scans weighed
    std::uint64_t work;  // theirs
    std::uint64_t bound;
};

void OnProgress(j_common_ptr common) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* monitor = reinterpret_cast<ScanMonitor*>(cinfo->progress);
    if (cinfo->input_scan_number == monitor->scans) return;
    const std::uint64_t work =
        monitor->work + ScanWork(*cinfo, cinfo->cur_comp_info, cinfo->comps_in_scan, cinfo->Ss, cinfo->Se);
    if (cinfo->input_scan_number > kMaxJpegScans || work > monitor->bound) {
        reinterpret_cast<ErrorManager*>(cinfo->err)->overBound = true;
        (*cinfo->err->error_exit)(common);
    }
    monitor->scans = cinfo->input_scan_number;
    monitor->work = work;
}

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
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Arithmetic decoding spends up to some 30 decisions on a coefficient,
    // and reads on in zeros without a warning where a scan's data stop short:
    // its cost cannot be told from the bytes. Few files and few readers use it.
    if (cinfo.arith_code) {
        d->status = Status::NotImplemented;
        return false;
    }
    if (!WithinLimit(cinfo.image_width, cinfo.image_height, pixelLimit)) {
        d->status = Status::ValueOverflow;
        return false;
    }
    d->monitor.bound = kMaxJpegWorkRatio * PictureWork(cinfo);
    // The header has been read up to the first scan's data.
    const std::size_t position = bytes.size() - cinfo.src->bytes_in_buffer;
    const ScanSurvey survey = SurveyScans(cinfo, bytes, position, d->monitor.bound);
    if (survey.scans > kMaxJpegScans || survey.work > d->monitor.bound) {
        d->status = Status::ValueOverflow;
        return false;
    }
    // Huffman codes are at least a bit long, and the first scan of a component
    // codes every block: scan data shorter than a bit per block of the first
    // component are cut short, and are refused before the decoder allocates
    // for the whole image. Other segments, and bytes past the image's end,
    // vouch for no pixels.
    if (cinfo.num_components > 0) {
        const std::uint64_t blocks = std::uint64_t{cinfo.comp_info[0].width_in_blocks} *
                                     cinfo.comp_info[0].height_in_blocks;
        if (survey.dataBytes * 8 < blocks) return false;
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
    cinfo.progress = &d->monitor.base;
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
                                   JpegDecodeWork* work) {
    Decoder d;
    d.monitor.base.progress_monitor = OnProgress;
    d.cinfo.err = jpeg_std_error(&d.err.base);
    d.err.base.error_exit = OnError;
    d.err.base.emit_message = OnMessage;
    d.err.base.output_message = Silence;
    const bool decoded = Decode(&d, bytes, pixelLimit);
    if (work != nullptr) *work = {d.monitor.scans, d.monitor.work, d.monitor.bound, d.store.blocksBuffered};
    if (!decoded) {
        *status = d.err.overBound ? Status::ValueOverflow : d.status;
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
