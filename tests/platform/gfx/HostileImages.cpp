#include "tests/platform/gfx/HostileImages.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include <jpeglib.h>

namespace kelm::gfx::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutU32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(Bytes& out, const char* type, const Bytes& data) {
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

Bytes PngHeader(std::uint32_t width, std::uint32_t height, std::uint8_t interlace) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutU32(ihdr, width);
    PutU32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, interlace});  // 8-bit RGBA
    PutChunk(out, "IHDR", ihdr);
    return out;
}

// Zero rows compressed, then cut after 40 bytes of the stream.
Bytes TruncatedPng(std::uint8_t interlace) {
    Bytes out = PngHeader(16384, 16384, interlace);
    Bytes zeros(1 << 20);
    Bytes compressed(compressBound(static_cast<uLong>(zeros.size())));
    uLongf length = static_cast<uLongf>(compressed.size());
    compress2(compressed.data(), &length, zeros.data(), static_cast<uLong>(zeros.size()), 9);
    compressed.resize(40);
    PutChunk(out, "IDAT", compressed);
    return out;
}

// A 1 x 1 PNG whose one IDAT inflates to 900 MiB of zeros: the same 1 MiB block,
// fully flushed, repeated, then an empty final block and the checksum.
Bytes InflatingPng() {
    z_stream z{};
    deflateInit(&z, 9);
    Bytes zeros(1 << 20);
    Bytes block(compressBound(static_cast<uLong>(zeros.size())) + 64);
    auto deflateBlock = [&](Bytes& out) {
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(zeros.size());
        z.next_out = block.data();
        z.avail_out = static_cast<uInt>(block.size());
        deflate(&z, Z_FULL_FLUSH);
        out.assign(block.data(), block.data() + (block.size() - z.avail_out));
    };
    Bytes first, repeated;
    deflateBlock(first);     // with the stream's header
    deflateBlock(repeated);  // what every later block compresses to
    deflateEnd(&z);
    const std::uint64_t blocks = 900;
    Bytes stream = first;
    for (std::uint64_t i = 1; i < blocks; ++i) stream.insert(stream.end(), repeated.begin(), repeated.end());
    stream.insert(stream.end(), {0x03, 0x00});  // final fixed-code block, no data
    const std::uint64_t total = blocks * zeros.size();
    PutU32(stream, static_cast<std::uint32_t>((total % 65521) << 16 | 1));  // Adler-32 of zeros
    Bytes out = PngHeader(1, 1, 0);
    PutChunk(out, "IDAT", stream);
    PutChunk(out, "IEND", {});
    return out;
}

Bytes TruncatedGif() {
    return Bytes{'G', 'I', 'F', '8', '9', 'a', 0x00, 0x40, 0x00, 0x40, 0x80, 0, 0,  // 16384 x 16384, 2 colours
                 0, 0, 0, 255, 255, 255,
                 0x2C, 0, 0, 0, 0, 0x00, 0x40, 0x00, 0x40, 0x00,  // the frame fills the screen
                 2, 8, 0x84, 0x8F, 0xA9, 0xCB, 0xED, 0x0F, 0xA3, 0x9C};
}

// A 255 x 264 frame on a 16384 x 16384 screen, its data a few codes long.
Bytes GifFrameDataEndsEarly() {
    return Bytes{'G', 'I', 'F', '8', '9', 'a', 0x00, 0x40, 0x00, 0x40, 0x80, 0x00, 0x60,  // 2 colours
                 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                 0x2C, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x08, 0x01, 0x01, 0x00,
                 0x01, 0x05, 0x02, 0x43, 0xFF, 0xDA, 0x00};
}

// Gives a JPEG's frame header another size.
void Relabel(Bytes& jpeg, std::uint16_t width, std::uint16_t height) {
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
        const std::uint8_t marker = jpeg[i + 1];
        if (jpeg[i] == 0xFF && (marker == 0xC0 || marker == 0xC2 || marker == 0xCA)) {
            jpeg[i + 5] = std::uint8_t(height >> 8), jpeg[i + 6] = std::uint8_t(height);
            jpeg[i + 7] = std::uint8_t(width >> 8), jpeg[i + 8] = std::uint8_t(width);
            return;
        }
    }
}

// A 16 x 16 JPEG re-labelled 16384 x 16384 and cut 20 bytes into its scan data.
Bytes TruncatedJpeg(bool progressive) {
    std::uint8_t row[16 * 3];
    for (int i = 0; i < 48; ++i) row[i] = static_cast<std::uint8_t>(i * 5);
    JpegSpec spec;
    spec.width = spec.height = 16;
    spec.progressive = progressive;
    Bytes out = MakeJpeg(spec, [&](std::uint32_t) { return row; });
    Relabel(out, 16384, 16384);
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == 0xFF && out[i + 1] == 0xDA) {
            const std::size_t header = (std::size_t{out[i + 2]} << 8) | out[i + 3];
            out.resize(i + 2 + header + 20);
            break;
        }
    }
    return out;
}

std::uint64_t RowBytes(std::uint64_t columns, const PngSpec& spec) {
    const unsigned channels = spec.colorType == 2 ? 3 : spec.colorType == 4 ? 2 : spec.colorType == 6 ? 4 : 1;
    return (columns * spec.depth * channels + 7) / 8;
}

}  // namespace

namespace {

void PutU16(Bytes& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A palette's size field and its entries, padded with black to a power of two.
std::uint8_t PutPalette(Bytes& out, const std::vector<std::uint32_t>& palette) {
    std::uint8_t bits = 0;
    while ((std::size_t{2} << bits) < palette.size()) ++bits;
    for (std::size_t i = 0; i < (std::size_t{2} << bits); ++i) {
        const std::uint32_t rgb = i < palette.size() ? palette[i] : 0;
        out.insert(out.end(), {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)});
    }
    return bits;
}

// Codes of `width` bits each, least significant bit first.
struct BitWriter {
    Bytes bytes;
    std::uint32_t pending = 0;
    int pendingBits = 0;
    void Put(int code, int width) {
        pending |= std::uint32_t(code) << pendingBits;
        for (pendingBits += width; pendingBits >= 8; pendingBits -= 8, pending >>= 8) {
            bytes.push_back(static_cast<std::uint8_t>(pending));
        }
    }
    Bytes Finish() {
        if (pendingBits > 0) bytes.push_back(static_cast<std::uint8_t>(pending));
        return std::move(bytes);
    }
};

// Every index a code of its own. A decoder's table grows by one entry a code,
// and the codes widen once it reaches 2^(codeSize + 1): a clear code first
// empties it.
Bytes UncompressedCodes(const std::vector<std::uint8_t>& indices, int codeSize) {
    const int clear = 1 << codeSize, width = codeSize + 1, run = clear - 2;
    BitWriter writer;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i % std::size_t(run) == 0) writer.Put(clear, width);
        writer.Put(indices[i], width);
    }
    writer.Put(clear + 1, width);  // end of information
    return writer.Finish();
}

// The frame's rows in the order a GIF stores them: an interlaced frame's
// every eighth row from 0, every eighth from 4, every fourth from 2, every
// second from 1.
std::vector<int> StoredRowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
    }
    return rows;
}

}  // namespace

std::vector<std::uint8_t> MakeGif(const GifSpec& spec) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    PutU16(out, spec.screenWidth);
    PutU16(out, spec.screenHeight);
    out.insert(out.end(), {0, 0, 0});
    if (!spec.palette.empty()) out[10] = 0xF0 | PutPalette(out, spec.palette);
    for (const GifFrame& frame : spec.frames) {
        if (frame.transparent >= 0) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, std::uint8_t(frame.transparent), 0});
        out.push_back(0x2C);
        for (int v : {frame.left, frame.top, frame.width, frame.height}) PutU16(out, v);
        const std::size_t flags = out.size();
        out.push_back(frame.interlaced ? 0x40 : 0);
        if (!frame.palette.empty()) out[flags] |= 0x80 | PutPalette(out, frame.palette);
        int codeSize = frame.codeSize;
        if (codeSize == 0) {
            codeSize = 2;
            for (std::uint8_t index : frame.indices) {
                while ((1 << codeSize) <= index) ++codeSize;
            }
        }
        Bytes codes = frame.codes;
        if (codes.empty()) {
            Bytes stored;
            for (int y : StoredRowOrder(frame.height, frame.interlaced)) {
                const auto row = frame.indices.begin() + std::ptrdiff_t(y) * frame.width;
                stored.insert(stored.end(), row, row + frame.width);
            }
            codes = UncompressedCodes(stored, codeSize);
        }
        out.push_back(static_cast<std::uint8_t>(codeSize));
        for (std::size_t at = 0; at < codes.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), codes.begin() + std::ptrdiff_t(at), codes.begin() + std::ptrdiff_t(at + n));
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

namespace {

// What libjpeg's compressor writes into memory once `write` has set it up and
// handed it the picture. It reads the scan script and the list of
// coefficient arrays it was given until it finishes: they must outlive
// `write`.
Bytes Compress(const std::function<void(jpeg_compress_struct& cinfo)>& write) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    write(cinfo);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace

std::vector<std::uint8_t> MakeJpeg(const JpegSpec& spec, const std::function<const std::uint8_t*(std::uint32_t y)>& row) {
    std::vector<jpeg_scan_info> scans;
    return Compress([&](jpeg_compress_struct& cinfo) {
        cinfo.image_width = spec.width;
        cinfo.image_height = spec.height;
        cinfo.input_components = spec.bgra ? 4 : spec.components;
        cinfo.in_color_space = spec.bgra                ? JCS_EXT_BGRA
                               : spec.components == 1 ? JCS_GRAYSCALE
                               : spec.components == 4 ? JCS_CMYK
                                                      : JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, spec.quality, TRUE);
        if (spec.lumaH > 0) {
            cinfo.comp_info[0].h_samp_factor = spec.lumaH;
            cinfo.comp_info[0].v_samp_factor = spec.lumaV;
            for (int c = 1; c < cinfo.num_components; ++c) {
                cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
            }
        }
        cinfo.arith_code = spec.arithmetic ? TRUE : FALSE;
        cinfo.restart_interval = static_cast<unsigned>(spec.restartInterval);
        if (spec.progressive) jpeg_simple_progression(&cinfo);
        for (const JpegScan& scan : spec.scans) {
            jpeg_scan_info info{};
            info.comps_in_scan = scan.component < 0 ? cinfo.num_components : 1;
            for (int c = 0; c < info.comps_in_scan; ++c) {
                info.component_index[c] = scan.component < 0 ? c : scan.component;
            }
            info.Ss = scan.first;
            info.Se = scan.last;
            info.Al = scan.lowBit;
            scans.push_back(info);
        }
        if (!scans.empty()) {
            cinfo.scan_info = scans.data();
            cinfo.num_scans = static_cast<int>(scans.size());
        }
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW rows[1] = {const_cast<JSAMPROW>(row(cinfo.next_scanline))};
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
    });
}

namespace {

// Where each scan of a JPEG that libjpeg wrote begins (its SOS marker) and
// where its data end. libjpeg writes segments back to back, its scans' data
// up to the next marker (neither a stuffed zero nor a restart).
std::vector<std::pair<std::size_t, std::size_t>> ScanExtents(const Bytes& jpeg) {
    std::vector<std::pair<std::size_t, std::size_t>> scans;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at + 1] != 0xD9) {
        std::size_t end = at + 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
        if (jpeg[at + 1] == 0xDA) {
            while (end + 1 < jpeg.size() &&
                   !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7))) {
                ++end;
            }
            scans.emplace_back(at, end);
        }
        at = end;
    }
    return scans;
}

Bytes Slice(const Bytes& bytes, std::size_t begin, std::size_t end) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(begin), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

std::vector<std::uint8_t> RepeatJpegScan(const std::vector<std::uint8_t>& jpeg, int scan, int copies) {
    const auto scans = ScanExtents(jpeg);
    if (scan < 0 || std::size_t(scan) >= scans.size()) std::abort();  // no such scan
    const auto [at, end] = scans[std::size_t(scan)];
    Bytes out = Slice(jpeg, 0, end);
    const Bytes repeated = Slice(jpeg, at, end);
    for (int i = 0; i < copies; ++i) out.insert(out.end(), repeated.begin(), repeated.end());
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
    return out;
}

std::vector<std::uint8_t> MakeJpegScanFlood(std::uint16_t width, std::uint16_t height, bool arithmetic, int copies) {
    JpegSpec spec;
    spec.width = arithmetic ? 16 : width;
    spec.height = arithmetic ? 16 : height;
    spec.components = 1;
    spec.progressive = true;
    spec.arithmetic = arithmetic;
    const std::vector<std::uint8_t> row(spec.width, 128);
    Bytes out = RepeatJpegScan(MakeJpeg(spec, [&](std::uint32_t) { return row.data(); }), 1, copies);
    if (arithmetic) Relabel(out, width, height);
    return out;
}

namespace {

void PutSegment(Bytes& out, std::uint8_t marker, const Bytes& payload) {
    const std::size_t length = payload.size() + 2;
    out.insert(out.end(), {0xFF, marker, std::uint8_t(length >> 8), std::uint8_t(length)});
    out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace

namespace {

Bytes JpegScanHeader(const JpegMarkerScan& scan) {
    Bytes payload = {std::uint8_t(scan.components.size())};
    for (int c : scan.components) payload.insert(payload.end(), {std::uint8_t(c + 1), 0x00});
    payload.insert(payload.end(), {std::uint8_t(scan.first), std::uint8_t(scan.last),
                                   std::uint8_t(scan.highBit << 4 | scan.lowBit)});
    Bytes out;
    PutSegment(out, 0xDA, payload);
    return out;
}

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// The data of a scan over blocks whose every coefficient is zero, with the
// tables WriteJpegMarkers gives a Huffman frame: a sequential block is a DC
// code and an end of block, two bits; a progressive scan's block one code
// (a DC difference, an end of band) or one bit (a DC refinement). Every code
// is a zero bit, and ones fill out the byte at each restart and at the end.
Bytes ZeroBlockData(const JpegMarkerSpec& spec, const JpegMarkerScan& scan) {
    const bool progressive = spec.frame == 0xC2;
    auto blocksPerMcu = [&](int c) { return c == 0 ? std::uint64_t(spec.lumaH * spec.lumaV) : 1; };
    std::uint64_t mcus = 0, blocks = 0;
    if (scan.components.size() == 1) {
        // A scan of one component goes over its own blocks, one an MCU.
        const int c = scan.components[0];
        const int h = c == 0 ? spec.lumaH : 1, v = c == 0 ? spec.lumaV : 1;
        mcus = CeilDiv(std::uint64_t(spec.width) * h, 8 * std::uint64_t(spec.lumaH)) *
               CeilDiv(std::uint64_t(spec.height) * v, 8 * std::uint64_t(spec.lumaV));
        blocks = 1;
    } else {
        mcus = CeilDiv(spec.width, 8 * std::uint64_t(spec.lumaH)) * CeilDiv(spec.height, 8 * std::uint64_t(spec.lumaV));
        for (int c : scan.components) blocks += blocksPerMcu(c);
    }
    const std::uint64_t bitsPerMcu = blocks * (progressive ? 1 : 2);
    const std::uint64_t interval = spec.restartInterval > 0 ? std::uint64_t(spec.restartInterval) : mcus;
    Bytes out;
    for (std::uint64_t done = 0; done < mcus; done += interval) {
        if (done > 0) out.insert(out.end(), {0xFF, std::uint8_t(0xD0 + (done / interval - 1) % 8)});
        const std::uint64_t bits = std::min(interval, mcus - done) * bitsPerMcu;
        out.insert(out.end(), bits / 8, 0);
        if (bits % 8 != 0) out.push_back(std::uint8_t(0xFF >> (bits % 8)));
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> WriteJpegMarkers(const JpegMarkerSpec& spec) {
    const bool arithmetic = spec.frame >= 0xC9;
    Bytes out = {0xFF, 0xD8};
    Bytes quantisation(65, 1);
    quantisation[0] = 0;  // table 0, 8-bit entries
    PutSegment(out, 0xDB, quantisation);
    Bytes frame = {8, std::uint8_t(spec.height >> 8), std::uint8_t(spec.height), std::uint8_t(spec.width >> 8),
                   std::uint8_t(spec.width), std::uint8_t(spec.components)};
    for (int c = 0; c < spec.components; ++c) {
        const std::uint8_t sampling = c == 0 ? std::uint8_t(spec.lumaH << 4 | spec.lumaV) : 0x11;
        frame.insert(frame.end(), {std::uint8_t(c + 1), sampling, 0});
    }
    PutSegment(out, spec.frame, frame);
    if (!arithmetic) {
        // DC table 0 codes only a difference of 0, AC table 0 only an end of
        // block (a band's end, in a progressive scan): each as the bit 0.
        Bytes tables;
        for (std::uint8_t tableClass : {0x00, 0x10}) {
            tables.push_back(tableClass);
            tables.push_back(1);
            tables.insert(tables.end(), 15, 0);
            tables.push_back(0x00);
        }
        PutSegment(out, 0xC4, tables);
    }
    if (spec.restartInterval > 0) {
        PutSegment(out, 0xDD, {std::uint8_t(spec.restartInterval >> 8), std::uint8_t(spec.restartInterval)});
    }
    for (const JpegMarkerScan& scan : spec.scans) {
        const Bytes header = JpegScanHeader(scan);
        out.insert(out.end(), header.begin(), header.end());
        if (!arithmetic && spec.data) {
            const Bytes data = ZeroBlockData(spec, scan);
            out.insert(out.end(), data.begin(), data.end());
        }
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

std::vector<std::uint8_t> MakeJpegRescans(std::uint16_t side, int rescans, bool data) {
    JpegMarkerSpec spec;
    spec.width = spec.height = side;
    spec.components = 4;
    spec.data = data;
    spec.scans.push_back({{0}});
    for (int i = 0; i < rescans; ++i) spec.scans.push_back({{0, 1, 2, 3}});
    return WriteJpegMarkers(spec);
}

std::vector<std::uint8_t> MakeJpegRefinementFlood(std::uint16_t side, int refinements, bool data) {
    JpegMarkerSpec spec;
    spec.frame = 0xC2;
    spec.width = spec.height = side;
    spec.data = data;
    spec.scans.push_back({{0, 1, 2}, 0, 0});
    for (int c = 0; c < 3; ++c) spec.scans.push_back({{c}, 1, 63, 0, 1});
    for (int i = 0; i < refinements; ++i) spec.scans.push_back({{i % 3}, 1, 63, 1, 0});
    return WriteJpegMarkers(spec);
}

std::vector<std::uint8_t> MakeJpegHiddenScans(std::uint16_t side, int hidden) {
    JpegMarkerSpec spec;
    spec.width = spec.height = side;
    spec.components = 4;
    spec.restartInterval = std::max(1, side / 8);
    spec.scans.push_back({{0}});
    for (int i = 0; i < hidden; ++i) spec.scans.push_back({{0, 1, 2, 3}});
    const Bytes whole = WriteJpegMarkers(spec);
    const auto [first, firstEnd] = ScanExtents(whole)[0];
    const std::size_t end = whole.size() - 2;  // ahead of the image's end
    std::vector<std::size_t> restarts;
    for (std::size_t i = first; i + 1 < end; ++i) {
        if (whole[i] == 0xFF && whole[i + 1] >= 0xD0 && whole[i + 1] <= 0xD7) restarts.push_back(i);
    }
    // The hiding begins where libjpeg looks for the first scan's last restart.
    const auto firstScanRestarts = std::lower_bound(restarts.begin(), restarts.end(), firstEnd);
    if (firstScanRestarts == restarts.begin()) std::abort();  // nothing to hide behind
    const std::size_t hideFrom = *std::prev(firstScanRestarts);
    // Segments short enough that neither length byte is FF: libjpeg, skipping
    // the reserved marker, would take FF and the byte after it for a marker.
    constexpr std::size_t kMostPerSegment = 60000;
    Bytes out = Slice(whole, 0, hideFrom);
    std::size_t at = hideFrom;
    while (at < end) {
        std::size_t cut = end;
        if (cut - at > kMostPerSegment) {
            auto next = std::upper_bound(restarts.begin(), restarts.end(), at + kMostPerSegment);
            cut = *std::prev(next);
            if (cut <= at) std::abort();  // restarts too far apart
        }
        PutSegment(out, 0x02, Slice(whole, at, cut));
        at = cut;
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

std::vector<std::uint8_t> MakePng(const PngSpec& spec) {
    // Rows of each pass with a filter byte (0 to 4) ahead of each.
    static constexpr unsigned kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static constexpr unsigned kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    std::uint32_t state = spec.seed * 2654435761u + 1;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    };
    Bytes raw;
    for (int pass = 0; pass < (spec.interlaced ? 7 : 1); ++pass) {
        const std::uint64_t x0 = spec.interlaced ? kStart[pass][0] : 0, dx = spec.interlaced ? kStep[pass][0] : 1;
        const std::uint64_t y0 = spec.interlaced ? kStart[pass][1] : 0, dy = spec.interlaced ? kStep[pass][1] : 1;
        const std::uint64_t columns = spec.width > x0 ? (spec.width - x0 + dx - 1) / dx : 0;
        const std::uint64_t rows = spec.height > y0 ? (spec.height - y0 + dy - 1) / dy : 0;
        if (columns == 0) continue;
        for (std::uint64_t row = 0; row < rows; ++row) {
            raw.push_back(next() % 5);
            for (std::uint64_t i = 0; i < RowBytes(columns, spec); ++i) {
                // Palette indices stay within the two-entry palette.
                raw.push_back(spec.colorType == 3 ? 0 : next());
            }
        }
    }
    Bytes stream(compressBound(static_cast<uLong>(raw.size())));
    uLongf length = static_cast<uLongf>(stream.size());
    compress2(stream.data(), &length, raw.data(), static_cast<uLong>(raw.size()), 6);
    stream.resize(length);
    for (std::size_t i = 0; i < spec.junkBytes; ++i) stream.push_back(next());

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutU32(ihdr, spec.width);
    PutU32(ihdr, spec.height);
    ihdr.insert(ihdr.end(), {spec.depth, spec.colorType, 0, 0, static_cast<std::uint8_t>(spec.interlaced ? 1 : 0)});
    PutChunk(out, "IHDR", ihdr);
    if (spec.gamma) {
        Bytes gamma;
        PutU32(gamma, 55556);
        PutChunk(out, "gAMA", gamma);
    }
    if (spec.colorType == 3) PutChunk(out, "PLTE", {10, 20, 30, 200, 100, 50});
    for (std::size_t at = 0; at < stream.size(); at += spec.splitBytes) {
        const std::size_t n = std::min(spec.splitBytes, stream.size() - at);
        PutChunk(out, "IDAT", Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                    stream.begin() + static_cast<std::ptrdiff_t>(at + n)));
    }
    PutChunk(out, "IEND", {});
    return out;
}

namespace {

// libjpeg's encoding of blocks whose every coefficient is spec.value, in the
// scans given or its own single scan.
Bytes WriteCoefficients(const CoefficientJpegSpec& spec, const std::vector<JpegMarkerScan>& scans) {
    std::vector<jpeg_scan_info> script;
    for (const JpegMarkerScan& scan : scans) {
        jpeg_scan_info info{};
        info.comps_in_scan = int(scan.components.size());
        std::copy(scan.components.begin(), scan.components.end(), info.component_index);
        info.Ss = scan.first, info.Se = scan.last, info.Ah = scan.highBit, info.Al = scan.lowBit;
        script.push_back(info);
    }
    jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
    return Compress([&](jpeg_compress_struct& cinfo) {
        cinfo.image_width = cinfo.image_height = spec.side;
        cinfo.input_components = spec.components;
        cinfo.in_color_space = spec.components == 4 ? JCS_CMYK : JCS_YCbCr;
        jpeg_set_defaults(&cinfo);
        for (int c = 0; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
        }
        unsigned int ones[DCTSIZE2];
        std::fill(std::begin(ones), std::end(ones), 1u);
        for (int table = 0; table < 2; ++table) jpeg_add_quant_table(&cinfo, table, ones, 100, TRUE);
        cinfo.arith_code = spec.arithmetic ? TRUE : FALSE;
        if (!script.empty()) {
            cinfo.scan_info = script.data();
            cinfo.num_scans = int(script.size());
        }
        const JDIMENSION blocks = (spec.side + DCTSIZE - 1) / DCTSIZE;
        const auto common = reinterpret_cast<j_common_ptr>(&cinfo);
        for (int c = 0; c < spec.components; ++c) {
            arrays[c] = cinfo.mem->request_virt_barray(common, JPOOL_IMAGE, FALSE, blocks, blocks, 1);
        }
        cinfo.mem->realize_virt_arrays(common);
        for (int c = 0; c < spec.components; ++c) {
            for (JDIMENSION row = 0; row < blocks; ++row) {
                JBLOCKROW blockRow = cinfo.mem->access_virt_barray(common, arrays[c], row, 1, TRUE)[0];
                for (JDIMENSION x = 0; x < blocks; ++x) {
                    std::fill(std::begin(blockRow[x]), std::end(blockRow[x]), spec.value);
                }
            }
        }
        jpeg_write_coefficients(&cinfo, arrays);
    });
}

// Every scan's data after their first `keep` bytes taken out, with an FF
// that would be left ahead of the next marker.
Bytes CutScans(const Bytes& jpeg, std::size_t keep) {
    Bytes out = jpeg;
    const auto scans = ScanExtents(jpeg);
    for (auto scan = scans.rbegin(); scan != scans.rend(); ++scan) {
        const auto [at, end] = *scan;
        std::size_t begin = at + 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
        if (end - begin <= keep) continue;
        std::size_t kept = begin + keep;
        if (out[kept - 1] == 0xFF) --kept;
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(kept), out.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> MakeCoefficientJpeg(const CoefficientJpegSpec& spec) {
    std::vector<int> all(std::size_t(spec.components));
    for (int c = 0; c < spec.components; ++c) all[std::size_t(c)] = c;
    Bytes out;
    if (spec.progressive) {
        // libjpeg writes a band once; the copies follow the first.
        out = RepeatJpegScan(WriteCoefficients(spec, {{all, 0, 0}, {{0}, 1, 63}}), 1, spec.acScans - 1);
    } else {
        // libjpeg writes each component in one scan: the first scan comes
        // from one JPEG, the full ones from another that has one scan only.
        const std::vector<int> firsts(all.begin(), all.begin() + spec.firstComponents);
        const std::vector<int> rest(all.begin() + spec.firstComponents, all.end());
        const std::vector<JpegMarkerScan> script =
            rest.empty() ? std::vector<JpegMarkerScan>{} : std::vector<JpegMarkerScan>{{firsts}, {rest}};
        const Bytes split = WriteCoefficients(spec, script);
        out = Slice(split, 0, ScanExtents(split)[0].second);
        const Bytes whole = WriteCoefficients(spec, {});
        const auto [at, end] = ScanExtents(whole)[0];
        const Bytes fullScan = Slice(whole, at, end);
        for (int i = 0; i < spec.fullScans; ++i) out.insert(out.end(), fullScan.begin(), fullScan.end());
        out.insert(out.end(), {0xFF, 0xD9});
    }
    return spec.scanBytes > 0 ? CutScans(out, spec.scanBytes) : out;
}

std::vector<CoefficientJpegLayout> CostlyCoefficientLayouts(std::uint16_t side) {
    return {
        {"cmyk_one_scan", {.side = side, .components = 4}},
        {"cmyk_three_components_then_7_full_scans",
         {.side = side, .components = 4, .firstComponents = 3, .fullScans = 7}},
        {"colour_444_two_components_then_7_full_scans",
         {.side = side, .components = 3, .firstComponents = 2, .fullScans = 7}},
        {"cmyk_progressive_dc_then_30_ac_scans", {.side = side, .components = 4, .progressive = true, .acScans = 30}},
    };
}

namespace {

// A 16384 x 16384 frame whose 200 KB of codes are noise: enough bytes for
// the frame's pixels, were they codes of long runs.
Bytes GifGarbageData() {
    GifSpec spec;
    spec.screenWidth = spec.screenHeight = 16384;
    spec.palette = {0x000000, 0xFFFFFF};
    GifFrame frame;
    frame.width = frame.height = 16384;
    frame.codeSize = 8;
    std::uint32_t state = 12345;
    for (int i = 0; i < 200 * 1024; ++i) {
        state = state * 1664525u + 1013904223u;
        frame.codes.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    spec.frames.push_back(std::move(frame));
    return MakeGif(spec);
}

}  // namespace

const std::vector<HostileImage>& HostileImages() {
    static const std::vector<HostileImage> images = {
        {"png_truncated", TruncatedPng(0)},
        {"png_interlaced_truncated", TruncatedPng(1)},
        {"png_inflating", InflatingPng()},
        {"gif_truncated", TruncatedGif()},
        {"gif_frame_data_ends_early", GifFrameDataEndsEarly()},
        {"gif_garbage_data", GifGarbageData()},
        {"jpeg_truncated", TruncatedJpeg(false)},
        {"jpeg_progressive_truncated", TruncatedJpeg(true)},
        {"jpeg_scan_flood", MakeJpegScanFlood(4096, 4096, false, 10000)},
        {"jpeg_arithmetic_scan_flood", MakeJpegScanFlood(16384, 16384, true, 300)},
        {"jpeg_rescan_flood", MakeJpegRescans(16384, 99, false)},
        {"jpeg_refinement_scan_flood", MakeJpegRefinementFlood(16384, 96, false)},
        {"jpeg_hidden_scan_flood", MakeJpegHiddenScans(512, 150)},
    };
    return images;
}

}  // namespace kelm::gfx::test
