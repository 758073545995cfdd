#pragma once

#include <cstdint>

namespace kelm::gfx {

// 0xAARRGGBB, straight (not premultiplied) alpha.
using ARGB = std::uint32_t;

constexpr std::uint8_t AlphaOf(ARGB c) { return static_cast<std::uint8_t>(c >> 24); }
constexpr std::uint8_t RedOf(ARGB c) { return static_cast<std::uint8_t>(c >> 16); }
constexpr std::uint8_t GreenOf(ARGB c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t BlueOf(ARGB c) { return static_cast<std::uint8_t>(c); }
constexpr ARGB MakeARGB(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (ARGB{a} << 24) | (ARGB{r} << 16) | (ARGB{g} << 8) | ARGB{b};
}

// Results of the graphics layer. Numbering follows the platform this layer stands in for.
enum class Status : int {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,  // an operating-system call failed (file I/O)
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
};

struct Point {
    int X = 0;
    int Y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct PointF {
    float X = 0.0f;
    float Y = 0.0f;
    friend bool operator==(const PointF&, const PointF&) = default;
};

// x, y, width, height in pixels.
struct Rect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct RectF {
    float X = 0.0f;
    float Y = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;
    friend bool operator==(const RectF&, const RectF&) = default;
};

// Values as the platform numbers them, so that integer pixel formats crossing
// interfaces keep their meaning.
enum class PixelFormat : int {
    Format24bppRGB = 0x00021808,
    Format32bppARGB = 0x0026200A,
};

enum ImageLockMode : unsigned {
    ImageLockModeRead = 0x0001,
    ImageLockModeWrite = 0x0002,
    ImageLockModeUserInputBuf = 0x0004,
};

enum class FillMode { Alternate, Winding };
enum class MatrixOrder { Prepend, Append };

// Default and HighSpeed/None draw aliased; HighQuality and AntiAlias antialias.
enum class SmoothingMode { Default, HighSpeed, HighQuality, None, AntiAlias };

// HighQuality and Half put pixel centres at half-integers; the other modes at integers.
enum class PixelOffsetMode { Default, HighSpeed, HighQuality, None, Half };

enum class CompositingMode { SourceOver, SourceCopy };

// Kept for callers that set it; the compositor has one quality.
enum class CompositingQuality { Default, HighSpeed, HighQuality, GammaCorrected, AssumeLinear };

// Scaled images are always sampled bilinearly; the mode is kept for callers that set it.
enum class InterpolationMode { Default, Bilinear, HighQualityBilinear, NearestNeighbor };

}  // namespace kelm::gfx
