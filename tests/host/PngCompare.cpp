/*
 * Helpers for picture tests. ReadPng loads a PNG file into a bitmap, DifferingShare gives the
 * fraction of same-place pixels that differ beyond a tolerance, and InkedShare gives the fraction
 * of dark pixels.
 */
#include "tests/host/PngCompare.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gfx/Codecs.h"

namespace kelm::host::testing {

std::unique_ptr<gfx::Bitmap> ReadPng(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // The whole file is read as bytes, and a file that cannot be opened yields none. The decode
    // status is not looked at.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    gfx::Status status = gfx::Status::Ok;
    return gfx::codec::DecodePng(bytes, 1u << 26, &status);
}

namespace {

int Channel(gfx::ARGB color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

}  // namespace

double DifferingShare(const gfx::Bitmap& a, const gfx::Bitmap& b, int threshold) {
    // Pictures of different sizes count as wholly different.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return 1.0;
    std::size_t differing = 0;
    for (int y = 0; y < a.GetHeight(); ++y) {
        for (int x = 0; x < a.GetWidth(); ++x) {
            gfx::ARGB p = 0, q = 0;
            a.GetPixel(x, y, &p);
            b.GetPixel(x, y, &q);
            // Alpha at shift 24 counts too. One channel past the threshold marks the pixel: with
            // threshold 10, blue 100 against 115 does.
            for (int shift : {0, 8, 16, 24}) {
                if (std::abs(Channel(p, shift) - Channel(q, shift)) > threshold) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return static_cast<double>(differing) / (static_cast<double>(a.GetWidth()) * a.GetHeight());
}

double InkedShare(const gfx::Bitmap& picture) {
    std::size_t inked = 0;
    for (int y = 0; y < picture.GetHeight(); ++y) {
        for (int x = 0; x < picture.GetWidth(); ++x) {
            gfx::ARGB p = 0;
            picture.GetPixel(x, y, &p);
            // Alpha is ignored. Grey 128,128,128 sums to 384 and is not inked, while 127 in each
            // channel is.
            if (Channel(p, 0) + Channel(p, 8) + Channel(p, 16) < 3 * 128) ++inked;
        }
    }
    return static_cast<double>(inked) / (static_cast<double>(picture.GetWidth()) * picture.GetHeight());
}

}  // namespace kelm::host::testing
