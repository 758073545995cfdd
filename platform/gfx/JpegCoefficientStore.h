#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace kelm::gfx::codec {

struct JpegCoefficientArray;

// Where the JPEG decoder keeps the coefficients of a multi-scan (progressive)
// image until its last scan. libjpeg keeps them beside the picture, which
// costs up to 1.5 times the decoded bitmap again; here each row of blocks goes
// into the end of the bitmap the picture is decoded into wherever the decoded
// rows reach it only once it is no longer read, and into the decoder's own
// memory where they would reach it sooner. Every access checks that its rows
// are still intact, so a decoder that read in another order fails the decode
// instead of reading pixels as coefficients.
//
// Plain data: it lives beside the decompressor, between a setjmp and a
// longjmp, and everything it allocates belongs to the decompressor's pools.
struct JpegCoefficientStore {
    std::uint8_t* pixels = nullptr;  // the bitmap's first byte, zeroed and not yet written
    std::size_t stride = 0;
    int height = 0;
    JpegCoefficientArray* arrays = nullptr;
    JpegCoefficientArray** last = &arrays;
    void (*realizeOthers)(j_common_ptr) = nullptr;
    std::uint64_t blocksBuffered = 0;  // handed to the decoder to decode scans' data into
};

// Makes `cinfo` keep its coefficient arrays in `store`'s bitmap where it can:
// `pixels` is a zeroed bitmap of output_width x output_height pixels with
// rows `stride` bytes apart, into which the decoder's rows are read in order.
// Call after jpeg_calc_output_dimensions and before jpeg_start_decompress;
// `store` and the bitmap outlive the decompressor's image pool.
void KeepCoefficientsInBitmap(j_decompress_ptr cinfo, JpegCoefficientStore* store, std::uint8_t* pixels,
                              std::size_t stride, int height);

}  // namespace kelm::gfx::codec
