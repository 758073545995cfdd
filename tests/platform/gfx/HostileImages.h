#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelm::gfx::test {

// Image files under 1 MB built to cost a decoder much: headers that promise
// 16384 x 16384 pixels followed by a few bytes of data (no whole image), a
// small GIF frame on a 16384 x 16384 screen with the same, a 16384 x 16384 GIF
// frame whose 200 KB of data are noise, a 1 x 1 PNG whose compressed data
// inflate to 900 MiB, progressive JPEGs that repeat one scan thousands of
// times, and JPEGs of 100 to 151 scans that each pass over the picture's
// blocks again, some of them hidden from a reader that trusts segment lengths.
struct HostileImage {
    std::string name;
    std::vector<std::uint8_t> bytes;
};
const std::vector<HostileImage>& HostileImages();

// A PNG of pseudo-random rows in any depth, colour type and interlacing, its
// compressed data split into IDAT chunks of splitBytes, optionally followed by
// junkBytes more compressed data after the image's last row.
struct PngSpec {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint8_t depth = 8;
    std::uint8_t colorType = 6;
    bool interlaced = false;
    std::size_t splitBytes = 8192;
    std::size_t junkBytes = 0;
    bool gamma = false;  // a gAMA chunk of 1/1.8
    unsigned seed = 1;
};
std::vector<std::uint8_t> MakePng(const PngSpec& spec);

// A GIF of one or more frames on a logical screen. The image data is coded
// without compression: a clear code comes before the code width would grow.
struct GifFrame {
    int left = 0, top = 0, width = 1, height = 1;
    bool interlaced = false;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB, padded to a power of two; empty: none
    int transparent = -1;                // from a graphic control extension; -1: none
    int codeSize = 0;                    // the LZW minimum code size; 0: the least the indices need
    std::vector<std::uint8_t> indices;   // width x height, rows top-down
    std::vector<std::uint8_t> codes;     // when not empty, the LZW codes' bytes in place of the indices'
};
struct GifSpec {
    int screenWidth = 1, screenHeight = 1;
    std::vector<std::uint32_t> palette;  // the global palette; empty: none
    std::vector<GifFrame> frames;
};
std::vector<std::uint8_t> MakeGif(const GifSpec& spec);

// One scan of a JPEG: a component (or all of them), its coefficients from
// first to last, and the bit they stop at (0: all bits).
struct JpegScan {
    int component = -1;  // -1: every component, interleaved
    int first = 0, last = 63;
    int lowBit = 0;
};

// A JPEG of the rows `row` gives for each y, 3 bytes a pixel (R, G, B), or 4
// (B, G, R, A) with bgra, or `components` bytes (grey, RGB, CMYK); baseline,
// progressive as libjpeg orders it, or the scans given.
struct JpegSpec {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    bool bgra = false;
    bool progressive = false;
    int components = 3;  // 1, 3 or 4; bgra reads 4 bytes for 3 components
    int lumaH = 0, lumaV = 0;  // the first component's sampling; 0: libjpeg's
    int quality = 75;
    bool arithmetic = false;  // arithmetic coding in place of Huffman codes
    int restartInterval = 0;  // MCUs between restart markers; 0: none
    std::vector<JpegScan> scans;
};
std::vector<std::uint8_t> MakeJpeg(const JpegSpec& spec, const std::function<const std::uint8_t*(std::uint32_t y)>& row);

// A JPEG from MakeJpeg with `copies` more of its scan `scan` (counted from 0)
// right after it: libjpeg warns of the repeats and decodes each of them.
std::vector<std::uint8_t> RepeatJpegScan(const std::vector<std::uint8_t>& jpeg, int scan, int copies);

// A JPEG written marker by marker, for layouts no encoder writes: a frame of
// `components` components, the first sampled lumaH x lumaV and the others
// 1 x 1, one quantisation table of ones, a restart interval if given, and
// the scans in order. Huffman-coded (sequential, C0, or progressive, C2),
// each scan's data code blocks whose every coefficient is zero, each code a
// bit long, or with `data` false there are none; arithmetic-coded (C9 or
// CA), no scan has data.
struct JpegMarkerScan {
    std::vector<int> components;  // indexes into the frame's components
    int first = 0, last = 63;     // the band
    int highBit = 0, lowBit = 0;  // successive approximation: Ah and Al
};
struct JpegMarkerSpec {
    std::uint8_t frame = 0xC0;
    std::uint16_t width = 1, height = 1;
    int components = 3;
    int lumaH = 1, lumaV = 1;
    int restartInterval = 0;  // MCUs between restarts; 0: none
    bool data = true;
    std::vector<JpegMarkerScan> scans;
};
std::vector<std::uint8_t> WriteJpegMarkers(const JpegMarkerSpec& spec);

// A sequential CMYK JPEG of side x side whose first scan holds one component,
// so that the decoder keeps the whole image's coefficients, and whose
// `rescans` further scans hold all four again: every one a pass over every
// block of the picture, at two bits a block of each component, or with no
// data at all.
std::vector<std::uint8_t> MakeJpegRescans(std::uint16_t side, int rescans, bool data = true);

// A progressive JPEG of three components of side x side: a DC scan, an AC scan
// of each component that leaves the lowest bit out, then `refinements` AC
// refinement scans, component after component: past the first three,
// refinements of bits already refined. A bit a block each, or no data.
std::vector<std::uint8_t> MakeJpegRefinementFlood(std::uint16_t side, int refinements, bool data = true);

// MakeJpegRescans' layout with a restart after every row of MCUs and its
// rescans hidden behind the first scan's last restart, in reserved segments
// (FF 02) each of which begins at a restart marker. A reader that trusts
// segment lengths sees one scan; libjpeg, resynchronising at each restart,
// skips a reserved marker alone, resumes at the restart marker behind it and
// finds every scan.
std::vector<std::uint8_t> MakeJpegHiddenScans(std::uint16_t side, int hidden);

// A grey progressive JPEG of one flat shade whose first AC scan comes again
// `copies` times. A flat picture's scans are runs of empty blocks, a few
// bytes each: with Huffman codes in a picture of width x height; with
// arithmetic coding, whose data may stop short of the picture's blocks (the
// decoder reads on in zeros), as a 16 x 16 picture labelled width x height.
std::vector<std::uint8_t> MakeJpegScanFlood(std::uint16_t width, std::uint16_t height, bool arithmetic, int copies);

// A square JPEG that libjpeg writes from coefficients, every coefficient of
// every block `value` over quantisation tables of ones, in a layout that
// costs a decoder much: sequential, a first scan of firstComponents
// components and then fullScans scans of all of them; or progressive, a DC
// scan and then acScans scans of the band 1 to 63 of the first component.
// Huffman codes take coefficients up to 1023; arithmetic coding takes any,
// and its data may stop short, the decoder reading on in zeros: each scan's
// data may be cut after scanBytes bytes.
struct CoefficientJpegSpec {
    std::uint16_t side = 64;
    int components = 4;  // 3: colour 4:4:4, 4: CMYK
    bool progressive = false;
    int firstComponents = 4;
    int fullScans = 0;
    int acScans = 1;
    bool arithmetic = true;
    std::int16_t value = 16385;
    std::size_t scanBytes = 0;  // 0: whole
};
std::vector<std::uint8_t> MakeCoefficientJpeg(const CoefficientJpegSpec& spec);

// Those layouts as hostile files wrote them, arithmetic-coded, side x side:
// CMYK in one scan; CMYK, a scan of three components and 7 of all four;
// colour 4:4:4, a scan of two components and 7 of all three; progressive
// CMYK, a DC scan and 30 of the first component's AC band. Each works about
// as much as the work bound lets through, or less.
struct CoefficientJpegLayout {
    const char* name;
    CoefficientJpegSpec spec;
};
std::vector<CoefficientJpegLayout> CostlyCoefficientLayouts(std::uint16_t side);

}  // namespace kelm::gfx::test
